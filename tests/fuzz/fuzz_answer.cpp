// The two dialog answers on any text: the speed reader gives back the speed it is shown as
// the dialog's default, and the name cut keeps at most three characters that the score file
// can hold and the text renderer can draw.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include "platform/draw/draw.h"
#include "platform/text/text.h"
#include "screens/screens.h"
#include "storage/numbertext.h"

namespace {
Surface Canvas;
bool Drawing = false;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  SurfaceResize(Canvas, 384, 384);
  std::string why;
  Drawing = TextInit("IPAPGothic", why);
  // The font cache lives as long as the program; closed before exit, it reads as no leak.
  std::atexit(TextShutdown);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string answer(reinterpret_cast<const char*>(data), size);

  int16_t speed = SpeedFromAnswer(answer);
  if (SpeedFromAnswer(NumberText(speed)) != speed) std::abort();

  std::string name = NameFromAnswer(answer);
  if (name.empty() || name.front() == ' ' || name.back() == ' ') std::abort();
  if (name.find_first_of(",\"\r\n") != std::string::npos) std::abort();
  if (Utf8Decode(name).size() > 3 || name.size() > 12) std::abort();
  if (NameFromAnswer(name) != name) std::abort();
  if (Drawing) {
    DrawText(Canvas, name, 0, 0, 25, 0xFFFFFF);
    if (size <= 64) DrawText(Canvas, answer, 0, 40, 15, 0xFF0000);
  }
  return 0;
}
