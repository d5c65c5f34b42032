// The end of a game: the result screen after the accounts are closed (game/gameend.h), the name
// entry for a score that makes the table, and the hand-over to the table.
#include "game/gameend.h"
#include "game/state.h"
#include "platform/dialogs/dialog.h"
#include "platform/input/input.h"
#include "platform/language/language.h"
#include "platform/text/text.h"
#include "platform/time/time.h"
#include "platform/video/video.h"
#include "screens/reactions.h"
#include "screens/screens.h"
#include "sound/sound.h"
#include "storage/numbertext.h"

namespace {
constexpr uint32_t Blue = RGB(0, 0, 255), White = RGB(255, 255, 255), Red = RGB(255, 0, 0);
constexpr uint32_t Cyan = RGB(0, 255, 255);
const char* const Times = "\xC3\x97";  // the multiplication sign

int NameRow = -1;           // the row the open name dialog fills
bool NameAnswered = false;  // the name dialog has closed; the hand-over is due

bool LeavesResult(int16_t key) {
  return key == VK_RETURN || key == VK_Z || key == VK_ESCAPE || key == VK_SPACE;
}

int16_t LivesShown() { return Phase == 3 ? Ship.hp : 0; }

// BossEscaped counts only for a finished stage: before that the flag may be left from an
// earlier game, or belong to a boss still falling, and would make the count one too low.
int BossesBeaten() { return StageNo + (Phase == 3 ? 1 + BossEscaped : 0); }

std::string Total() {
  std::string text = NumberText(Score);
  if (text.size() < 11) text.insert(0, 11 - text.size(), ' ');
  return text + "0";
}

// The first row the score beats outright; a stored score that is no number counts as 0.
int Rank() {
  for (int a = 0; a < 5; ++a)
    if (Score > NumberValue(ScanNumber(HiScore[a]))) return a;
  return -1;
}

void NameDone(const std::string& answer) {
  if (NameRow >= 0) HiName[NameRow] = NameFromAnswer(answer);
  NameRow = -1;
  NameAnswered = true;
}

void ToTable() {
  ResetGame();
  OpenMusic("op");
  ShowHighScores();
}
}  // namespace

std::vector<PrintLine> ResultLines() {
  // clang-format off
  return {
    {"Result",                                            102,  12, 35, Blue},
    {"Result",                                            100,  10, 35, White},
    {"Life:",                                               2,  50, 20, Blue},
    {"Life:",                                               0,  48, 20, Red},
    {NumberText(LivesShown()) + Times + "10,000",         130,  50, 20, White},
    {"MaxCombo:",                                           2,  70, 20, Blue},
    {"MaxCombo:",                                           0,  68, 20, Red},
    {NumberText(MaxCombo),                                130,  70, 20, White},
    {"Boss:",                                               2,  90, 20, Blue},
    {"Boss:",                                               0,  88, 20, Red},
    {NumberText(BossesBeaten()) + Times + "50,000",       130,  90, 20, White},
    {"Secret:",                                             2, 110, 20, Blue},
    {"Secret:",                                             0, 108, 20, Red},
    {NumberText(Secret) + "0",                            130, 110, 20, White},
    {"TOTAL",                                             102, 132, 30, Blue},  // shadow right only
    {"TOTAL",                                             100, 132, 30, White},
    {Total(),                                              72, 162, 45, Cyan},
    {Total(),                                              70, 160, 45, White},
  };
  // clang-format on
}

void EndGame() {
  if (PracticeStage >= 0) return EndPractice();
  Main_p.persistent = true;
  StopMusic();
  TimerEnable(Timer1, false);
  CloseAccounts();
  ShowResult();
  ScreenMode = 0;
  KeyLog[9] = 0;
  KeyPreview = True;
  NameAnswered = false;
  ResultShowing = true;
  // The key that leaves the result screen arrives later, through the machine.
}

void ShowResult() { PrintLines(ResultLines()); }

void EnterHighScore() {
  int a = Rank();
  if (a < 0) return;
  for (int b = 4; b > a; --b) {
    HiName[b] = HiName[b - 1];
    HiScore[b] = HiScore[b - 1];
    HiCombo[b] = HiCombo[b - 1];
  }
  HiCombo[a] = NumberText(MaxCombo);
  HiScore[a] = std::to_string(Score);
  NameRow = a;
  // TRANSLATORS: {1} is the place in the table, {2} the score, each after a space.
  const char* prompt = N_("ハイスコア{1}位。{2}\r\n\r\n３文字以内で名前をいれて下さい。");
  std::vector<std::string> values = {NumberText(a + 1), NumberText(int64_t{Score} * 10)};
  InputBoxOpen({Fill(prompt, values), TrFill(prompt, values)}, N_("ハイスコア！"), "***", NameDone);
  InputBoxReject(",\"");
}

void ScreensAtQuit() {
  if (NameRow >= 0) NameDone("");
}

void ResultState() {
  if (NameAnswered) {
    NameAnswered = false;
    ToTable();
    return;
  }
  if (!LeavesResult(KeyLog[9])) return;
  EnterHighScore();
  if (!InputBoxIsOpen()) ToTable();
}

std::string NameFromAnswer(const std::string& answer) {
  // Commas, quotes and line ends would shift the fields of the score file.
  std::string kept;
  for (char c : answer) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == ',' || c == '"' || u < 0x20 || u == 0x7F) continue;
    kept += c;
  }
  // Characters as the field and the renderer count them: a byte that is not UTF-8 is one
  // character, kept as U+FFFD, so stray continuation bytes cannot stretch the name.
  std::string name = Utf8Encode(Utf8Decode(kept).substr(0, 3));
  size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return "666";
  return name.substr(first, name.find_last_not_of(' ') - first + 1);
}
