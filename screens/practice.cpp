// A practice game as the screen machine sees it: started at a point of the timeline, marked
// in the caption, and ended where its stage ends, by its last ship or by Esc, straight back
// to the title (and whatever the window puts over it) with no result, name entry or table.
#include <string>
#include "game/gameend.h"
#include "game/state.h"
#include "platform/time/time.h"
#include "platform/video/video.h"
#include "screens/reactions.h"
#include "screens/screens.h"
#include "sound/sound.h"

int16_t PracticeStage = -1;
void (*PracticeEndSeam)() = nullptr;
int32_t PracticeEndScore = 0;
int16_t PracticeEndStage = 0;

namespace {
const char* const Mark = "Practice";
const char* const Caption = "TYPE-5806 Practice";  // the title's, as a new game is unpaused

// After the title's word, so that the pause's mark stays at the end.
void MarkCaption() {
  std::string caption = WindowCaption();
  if (caption.find(Mark) != std::string::npos) return;
  size_t at = std::min(caption.find(' '), caption.size());
  SetCaption(caption.insert(at, std::string(" ") + Mark));
}
}  // namespace

bool InPractice() { return PracticeStage >= 0; }

void PracticeBegun() {
  PracticeStage = StageNo;
  ResultShowing = false;
  SetCaption(Caption);
}

void EndPractice() {
  PracticeStage = -1;
  Main_p.persistent = true;
  StopMusic();
  TimerEnable(Timer1, false);
  CloseAccounts();  // stops the combo's count as every end does; the score goes nowhere
  PracticeEndScore = Score;
  PracticeEndStage = StageNo;
  ResetGame();
  OpenMusic("op");
  ShowTitle();
  if (PracticeEndSeam) PracticeEndSeam();
}

// The stage clear that would lead on to the extra stage ends a practice instead.
void PracticeState() {
  if (!InPractice()) return;
  if (StageNo != PracticeStage) return EndPractice();
  MarkCaption();
}
