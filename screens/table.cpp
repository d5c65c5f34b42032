// The high-score table screen: five rows of rank, score, name and best combo.
#include "game/state.h"
#include "platform/input/input.h"
#include "platform/video/video.h"
#include "screens/reactions.h"
#include "screens/screens.h"
#include "storage/numbertext.h"

namespace {
constexpr uint32_t Green = RGB(0, 255, 0), White = RGB(255, 255, 255), Red = RGB(255, 0, 0);

// A stored score as a number with at least six digits; text that is no number shows as zero.
std::string SixDigits(const std::string& stored) {
  bool negative = false;
  std::string digits = RoundedDigits(ScanNumber(stored), negative);
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), '0');
  return (negative ? "-" : "") + digits;
}

std::string ScoreLine(int i) {
  return NumberText(i + 1) + "." + "     " + SixDigits(HiScore[i]) + "0" + "   " + HiName[i];
}
}  // namespace

std::vector<PrintLine> TableLines() {
  std::vector<PrintLine> lines{{"    High Score", 0, 10, 40, Green}};
  for (int i = 0; i < 5; ++i) {
    lines.push_back({ScoreLine(i), 0, static_cast<int16_t>(60 + 40 * i), 25, White});
    lines.push_back({HiCombo[i] + "Combo", 300, static_cast<int16_t>(65 + 40 * i), 15, Red});
  }
  return lines;
}

void ShowHighScores() {
  AttractPage = 1;
  IdleTicks = 0;
  Main_p.persistent = true;
  ScreenMode = 2;
  ClearSurface(Main_p);
  PrintLines(TableLines());
  KeyLog[9] = 0;
}

void TableState() {
  int16_t key = KeyLog[9];
  if (key == VK_SPACE || key == VK_RETURN || key == VK_ESCAPE) ShowTitle();
}
