// The options screen: one row a setting, Left and Right (or Enter, the pad's A, a click) stepping
// through its values. Every change goes through ChangeSettings, so the file holds what the
// screen shows; the game's speed is answered through the speed box, as the player answers it.
#include "extras/options.h"
#include <algorithm>
#include <iterator>
#include "app/settings.h"
#include "extras/look.h"
#include "extras/page.h"
#include "game/state.h"
#include "platform/dialogs/dialog.h"
#include "platform/input/input.h"
#include "platform/language/language.h"
#include "platform/text/text.h"
#include "screens/screens.h"
#include "storage/settingsfile.h"

namespace {
int Chosen = 0;
int SpeedShown = 0;              // the speed when the page came up: offered while the page is up
const Surface* Drawn = nullptr;  // the layer the page was drawn on, for the pointer
std::string Shown;               // the values drawn last

// The speed as the F5 box sets it: the box opened by the game's own F5 and answered at once,
// through the handlers behind the menu, so that a record holds the key and the answer and its
// replay sets the same speed. Only the title opens that box.
bool SpeedCanChange() { return CurrentScreen() == Screen::Title && !InputBoxIsOpen(); }

void AnswerSpeed(int ms) {
  if (!SpeedCanChange()) return;
  const EventHandlers& game = HandlersBehindMenu();
  InputBoxShowWindows(false);
  game.keyDown(VK_F5, false);
  game.keyUp(VK_F5);
  if (InputBoxIsOpen()) game.answer(true, std::to_string(ms));
  InputBoxShowWindows(true);
}

std::string Percent(int v) { return std::to_string(v) + "%"; }
std::string YesNo(int v) { return v ? Tr("yes") : Tr("no"); }
std::string Times(int v) { return "x" + std::to_string(v); }
std::string NextRun(int v) { return TrFill("{1} (next start)", {std::to_string(v)}); }
std::string Word(int v) { return LanguageWords[v]; }

std::vector<int> Range(int from, int to, int step) {
  std::vector<int> v;
  for (int i = from; i <= to; i += step) v.push_back(i);
  return v;
}

std::vector<int> Volumes() { return Range(0, 100, 10); }
std::vector<int> Flag() { return {0, 1}; }
std::vector<int> Scales() { return Range(1, 16, 1); }
std::vector<int> Buffers() { return {256, 512, 1024, 2048, 4096, 8192}; }
std::vector<int> Kept() { return {0, 5, 10, 20, 50, 100, 200, 500, 1000}; }
std::vector<int> Languages() { return Range(0, static_cast<int>(std::size(LanguageWords)) - 1, 1); }

int LanguageOf(const Settings& s) {
  for (size_t i = 0; i < std::size(LanguageWords); ++i)
    if (s.language == LanguageWords[i]) return static_cast<int>(i);
  return 0;
}

struct OptionRow {
  const char* label;
  std::vector<int> (*stops)();
  int (*get)(const Settings&);
  void (*set)(Settings&, int);
  std::string (*text)(int);
};

// clang-format off
const OptionRow Rows[] = {
  {N_("Music volume"),        Volumes, [](const Settings& s) { return s.music; },            [](Settings& s, int v) { s.music = v; },                Percent},
  {N_("Effects volume"),      Volumes, [](const Settings& s) { return s.effects; },          [](Settings& s, int v) { s.effects = v; },              Percent},
  {N_("Mute"),                Flag,    [](const Settings& s) { return int(s.muted); },       [](Settings& s, int v) { s.muted = v != 0; },           YesNo},
  {N_("Window scale"),        Scales,  [](const Settings& s) { return s.scale; },            [](Settings& s, int v) { s.scale = v; },                Times},
  {N_("Fit to the window"),   Flag,    [](const Settings& s) { return int(s.fit); },         [](Settings& s, int v) { s.fit = v != 0; },             YesNo},
  {N_("Fullscreen"),          Flag,    [](const Settings& s) { return int(s.fullscreen); },  [](Settings& s, int v) { s.fullscreen = v != 0; },      YesNo},
  {N_("Pause on focus loss"), Flag,    [](const Settings& s) { return int(s.pauseOnFocusLoss); }, [](Settings& s, int v) { s.pauseOnFocusLoss = v != 0; }, YesNo},
  {N_("Sound buffer"),        Buffers, [](const Settings& s) { return s.buffer; },           [](Settings& s, int v) { s.buffer = v; },               NextRun},
  {N_("Replays kept"),        Kept,    [](const Settings& s) { return s.keep; },             [](Settings& s, int v) { s.keep = v; },                 NextRun},
  {N_("Language"),        Languages, LanguageOf,                                  [](Settings& s, int v) { s.language = LanguageWords[v]; }, Word},
};
// clang-format on
constexpr int SettingRows = static_cast<int>(std::size(Rows));
constexpr int SpeedRow = SettingRows, BackRow = SettingRows + 1, RowCount = SettingRows + 2;

constexpr int PanelWidth = 360, ValueX = 180;

int FirstRowY() { return PanelPad + RowHeight() + 4; }

std::string ValueText(int row) {
  if (row == SpeedRow) return SpeedText(Speed);
  if (row == BackRow) return "";
  const OptionRow& r = Rows[row];
  return r.text(r.get(SettingsNow()));
}

const char* Label(int row) {
  if (row == SpeedRow) return Tr("Game speed");
  if (row == BackRow) return Tr("Back");
  return Tr(Rows[row].label);
}

// The values as the page shows them: the window's own keys (F11, the volumes) change some
// while it is up.
std::string Values() {
  std::string v;
  for (int i = 0; i < RowCount; ++i) v += ValueText(i) + "\n";
  return v;
}

void Draw(Surface& layer) {
  Drawn = &layer;
  Shown = Values();
  int skip = RowHeight();
  BeginPanel(layer, PanelWidth, FirstRowY() + (RowCount + 1) * skip + PanelPad);
  DrawText(layer, Tr("OPTIONS"), PanelPad, PanelPad, PanelPt, TitleColour);
  for (int i = 0; i < RowCount; ++i) {
    int y = FirstRowY() + i * skip;
    bool dim = i == SpeedRow && !SpeedCanChange();
    uint32_t colour = dim ? MarkColour : RowColour;
    DrawRow(layer, Label(i), PanelPad, y, i == Chosen, colour);
    DrawText(layer, ValueText(i), ValueX, y, PanelPt, i == Chosen ? ChosenColour : colour);
  }
  // Elsewhere than on the title the speed is shown in red, and the foot says why.
  const char* foot = Chosen == SpeedRow && !SpeedCanChange()
                         ? Tr("The game's speed is changed on the title only")
                         : Tr("Left, Right: change    Esc: back");
  DrawText(layer, foot, PanelPad, FirstRowY() + RowCount * skip, PanelPt - 2, PanelFrame);
}

void Step(int by, bool wrap) {
  if (Chosen == BackRow) return BackToMenu();
  if (Chosen == SpeedRow) {
    std::vector<int> choices = SpeedChoices(SpeedShown);
    if (std::find(choices.begin(), choices.end(), int(Speed)) == choices.end())
      choices.push_back(Speed);
    AnswerSpeed(StepValue(choices, Speed, by, wrap));
    return RedrawPage();
  }
  const OptionRow& r = Rows[Chosen];
  Settings s = SettingsNow();
  int now = r.get(s);
  r.set(s, StepValue(WithValue(r.stops(), now), now, by, wrap));
  ChangeSettings(s);
  RedrawPage();
}

void Move(int by) {
  Chosen = (Chosen + by + RowCount) % RowCount;
  RedrawPage();
}

bool Key(int vk, bool) {
  switch (vk) {
    case VK_UP: Move(-1); return true;
    case VK_DOWN: Move(1); return true;
    case VK_LEFT: Step(-1, false); return true;
    case VK_RIGHT: Step(1, false); return true;
    case VK_RETURN:
    case VK_SPACE:
    case VK_X: Step(1, true); return true;
    default: return false;
  }
}

// A move chooses the row under the pointer, a click steps it on as Enter does.
void Pointer(int x, int y, int button) {
  if (!Drawn) return;
  int row = RowUnder(*Drawn, x, y, FirstRowY(), RowCount);
  if (row < 0) return;
  if (row != Chosen) Move(row - Chosen);
  if (button == 1) Step(1, true);
}

void Idle() {
  if (Values() != Shown) RedrawPage();
}

const MenuPage Page = {.draw = Draw, .key = Key, .pointer = Pointer, .idle = Idle};
}  // namespace

void ShowOptions() {
  Chosen = 0;
  SpeedShown = Speed;
  ShowPage(Page);
}

std::vector<int> SpeedChoices(int now) {
  std::vector<int> v = {20, 10, 5};
  if (std::find(v.begin(), v.end(), now) == v.end()) v.push_back(now);
  return v;
}

std::string SpeedText(int ms) {
  switch (ms) {
    case 20: return TrFill("Slow ({1} ms)", {"20"});
    case 10: return TrFill("Normal ({1} ms)", {"10"});
    case 5: return TrFill("Fast ({1} ms)", {"5"});
    default: return std::to_string(ms) + " ms";
  }
}

std::vector<int> WithValue(std::vector<int> stops, int now) {
  if (std::find(stops.begin(), stops.end(), now) == stops.end())
    stops.insert(std::upper_bound(stops.begin(), stops.end(), now), now);
  return stops;
}

int StepValue(const std::vector<int>& choices, int now, int by, bool wrap) {
  auto at = std::find(choices.begin(), choices.end(), now);
  if (at == choices.end() || choices.empty()) return now;
  int n = static_cast<int>(choices.size());
  int i = static_cast<int>(at - choices.begin()) + by;
  i = wrap ? ((i % n) + n) % n : std::clamp(i, 0, n - 1);
  return choices[static_cast<size_t>(i)];
}
