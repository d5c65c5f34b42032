// The title screen, its speed dialog, and the attract timer that loops the title music and
// swaps title and table every ten idle seconds.
#include "app/exit.h"
#include "game/state.h"
#include "platform/dialogs/dialog.h"
#include "platform/input/input.h"
#include "platform/language/language.h"
#include "platform/time/time.h"
#include "platform/video/video.h"
#include "screens/reactions.h"
#include "screens/screens.h"
#include "sound/sound.h"
#include "storage/numbertext.h"

namespace {
constexpr uint32_t Cyan = RGB(0, 255, 255), Green = RGB(0, 255, 0), Red = RGB(255, 0, 0);
constexpr uint32_t Yellow = RGB(255, 255, 0), White = RGB(255, 255, 255);

constexpr int16_t AttractPeriod = 100;  // ticks of TimerDemo, ten seconds

void SpeedAnswered(const std::string& answer) { Speed = SpeedFromAnswer(answer); }

void OpenSpeedDialog() {
  InputBoxOpen(N_("数字で速さを入れて下さい\r\n1（速い）・・・"), N_("Speed"), NumberText(Speed),
               SpeedAnswered);
}

bool StartsGame(int16_t key) { return key == VK_SPACE || key == VK_F2 || key == VK_RETURN; }
}  // namespace

std::vector<PrintLine> TitleLines() {
  // clang-format off
  return {
    {"Vornhal",                             90,  30, 20, Cyan},
    {"Type-",                               40,  40, 50, Green},
    {"5806",                               220,  40, 50, Red},
    {"VERSION 1.00",                       160, 130, 10, Yellow},
    {"push (SPACE_KEY) to start!",          80, 180, 15, White},
    {"F5:(Speed Change)  F8:(High Score)", 100, 210, 10, Yellow},
  };
  // clang-format on
}

void ShowTitle() {
  if (!TimerDemo.enabled) TimerEnable(TimerDemo, true);
  Main_p.persistent = true;
  AttractPage = 0;
  IdleTicks = 0;
  SetCaption("TYPE-5806");
  ClearSurface(Main_p);
  KeyPreview = True;
  ScreenMode = 0;
  PrintLines(TitleLines());
  KeyLog[9] = 0;
  ResultShowing = false;
}

void TitleState() {
  int16_t key = KeyLog[9];
  if (StartsGame(key)) {
    if (Speed < 1) Speed = 1;
    StartGame();
  } else if (key == VK_F8) {
    ShowHighScores();
  } else if (key == VK_F5) {
    KeyLog[9] = 0;
    OpenSpeedDialog();
  } else if (key == VK_ESCAPE) {
    ScreensAtQuit();
    QuitGame();
  }
}

void AttractTick() {
  if (MusicStopped()) RestartMusic();
  if (++IdleTicks != AttractPeriod) return;
  IdleTicks = 0;
  // As if the player had asked for the other menu page; the machine reacts after this event.
  KeyLog[9] = AttractPage == 0 ? VK_F8 : VK_SPACE;
}

int16_t SpeedFromAnswer(const std::string& answer) {
  int64_t v = RoundedValue(ScanNumber(answer));
  if (v < INT16_MIN) return INT16_MIN;
  if (v > INT16_MAX) return INT16_MAX;
  return static_cast<int16_t>(v);
}
