// Stand-in until the menus are built: a bare title that starts a game and quits.
#include "screens/screens.h"
#include "app/startup.h"
#include "app/window.h"
#include "game/state.h"
#include "platform/timers.h"
#include "sound/sound.h"

Screen CurrentScreen = Screen::Title;

const char* ScreenName() {
  switch (CurrentScreen) {
    case Screen::Title: return "title";
    case Screen::Table: return "table";
    case Screen::Play: return "play";
    case Screen::Result: return "result";
  }
  return "title";
}

void ShowTitle() {
  SetCaption("TYPE-5806");
  KeyPreview = True;
  ScreenMode = 0;
  KeyLog[9] = 0;
  CurrentScreen = Screen::Title;
}

void ScreensAfterEvent() {
  if (CurrentScreen != Screen::Title) return;
  if (KeyLog[9] == 32 || KeyLog[9] == 113 || KeyLog[9] == 13) {
    if (Speed < 1) Speed = 1;
    StartGame();
    CurrentScreen = Screen::Play;
  } else if (KeyLog[9] == 27) {
    QuitGame();
  }
}

void AttractTick() {
  if (MusicStopped()) RestartMusic();
}

void ShowHighScores() {}
void EndGame() {
  TimerEnable(Timer1, false);
  ScreenMode = 0;
  ResetGame();
  ShowTitle();
}
void ShowResult() {}
void EnterHighScore() {}
