// The screen machine: after every event, the current menu screen looks at the key log.
#include "screens/screens.h"
#include "game/state.h"
#include "platform/dialogs/dialog.h"
#include "platform/video/video.h"
#include "screens/reactions.h"

bool ResultShowing = false;

Screen CurrentScreen() {
  if (ScreenMode == 1) return Screen::Play;
  if (ScreenMode == 2) return Screen::Table;
  return ResultShowing ? Screen::Result : Screen::Title;
}

const char* ScreenName() {
  switch (CurrentScreen()) {
    case Screen::Title: return "title";
    case Screen::Table: return "table";
    case Screen::Play: return "play";
    case Screen::Result: return "result";
  }
  return "title";
}

void ScreensAfterEvent() {
  // The dialog owns the moment: a switch that fell due meanwhile acts once it has closed.
  if (InputBoxIsOpen()) return;
  switch (CurrentScreen()) {
    case Screen::Title: TitleState(); break;
    case Screen::Table: TableState(); break;
    case Screen::Result: ResultState(); break;
    case Screen::Play: PracticeState(); break;
  }
}

void PrintLines(const std::vector<PrintLine>& lines) {
  for (const auto& l : lines) PrintAt(l.text, l.x, l.y, l.size, l.colour);
}
