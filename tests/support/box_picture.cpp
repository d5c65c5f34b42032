// Draws the message box with the given text as its window shows it, focus on OK, to a BMP:
// the picture the end-to-end suite holds a screenshot of the box against.
// Usage: box_picture TEXT OUT.bmp
#include <cstdio>
#include <string>
#include "platform/dialogs/messagebox.h"
#include "platform/draw/draw.h"
#include "platform/text/text.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: box_picture TEXT OUT.bmp\n", stderr);
    return 2;
  }
  std::string error;
  if (!TextInit("ＭＳ　Ｐゴシック", error)) {
    std::fprintf(stderr, "box_picture: %s\n", error.c_str());
    return 1;
  }
  MessageBoxState box;
  box.text = argv[1];
  Surface s;
  MessageBoxDraw(s, box);
  return SaveBmp(s, argv[2]) ? 0 : 1;
}
