// The controls screen: two columns of actions, each with its key and the pad buttons that give
// its key, then "restore defaults". Enter on an action waits for a key or a pad button; while it
// waits the keys come as the keyboard gives them (no binding in between) and Esc cancels.
#include "extras/controls.h"
#include <iterator>
#include <string>
#include "app/settings.h"
#include "extras/look.h"
#include "extras/page.h"
#include "platform/input/input.h"
#include "platform/language/language.h"
#include "platform/text/text.h"

namespace {
constexpr int Actions = static_cast<int>(std::size(KeyActions));
constexpr int PerColumn = (Actions + 1) / 2;
constexpr int RestoreRow = Actions, BackRow = Actions + 1;
constexpr int PanelWidth = 380, ColumnWidth = 184, KeyX = 64, PadX = 112, SmallPt = PanelPt - 2;

int Chosen = 0;
int Waiting = -1;  // the action waiting for its key or button, or -1
const Surface* Drawn = nullptr;

// The pad's buttons as the screen names them, short enough for a column.
// clang-format off
constexpr const char* ButtonLabels[] = {
  "A", "B", "X", "Y", "Back", "Guide", "Start", "LS", "RS", "LB", "RB", "Up", "Down", "Left", "Right",
};
// clang-format on
static_assert(std::size(ButtonLabels) == std::size(PadButtons), "a label for every button");

// The keys the window keeps for itself, which no binding takes.
// clang-format off
constexpr const char* WindowKeys[] = {
  N_("F11, Alt+Enter: fullscreen  F12: screenshot  Tab, Guide: menu"),
  N_("- =: music  [ ]: effects  Backspace: mute  (the window's own)"),
};
// clang-format on

std::string PadText(const Settings& s, int action) {
  std::string text;
  for (size_t b = 0; b < std::size(PadButtons); ++b)
    if (s.pad[b] == KeyActions[action].vk)
      text += (text.empty() ? "" : "/") + std::string(ButtonLabels[b]);
  return text.empty() ? "-" : text;
}

int FirstRowY() { return PanelPad + RowHeight() + 4; }

// Where each choice stands: the actions down two columns, then restore and back side by side.
int ColumnOf(int i) { return i < Actions ? i / PerColumn : i - RestoreRow; }
int LineOf(int i) { return i < Actions ? i % PerColumn : PerColumn; }
int ChoiceAt(int column, int line) {
  if (line >= PerColumn) return RestoreRow + column;
  int i = column * PerColumn + line;
  return i < Actions ? i : RestoreRow + column;
}

void Draw(Surface& layer) {
  Drawn = &layer;
  int skip = RowHeight();
  int foot = FirstRowY() + (PerColumn + 1) * skip + 4;
  BeginPanel(layer, PanelWidth, foot + skip + 2 * TextLineSkip(SmallPt) + PanelPad);
  DrawText(layer, Tr("CONTROLS"), PanelPad, PanelPad, PanelPt, TitleColour);
  DrawText(layer, Tr("each action, its key and its pad buttons"), PanelPad + 100, PanelPad + 2,
           SmallPt, PanelFrame);
  Settings s = SettingsNow();
  for (int i = 0; i < BackRow + 1; ++i) {
    int x = PanelPad + ColumnOf(i) * ColumnWidth, y = FirstRowY() + LineOf(i) * skip;
    bool chosen = i == Chosen;
    uint32_t colour = chosen ? ChosenColour : RowColour;
    if (i == RestoreRow) DrawRow(layer, Tr("Restore defaults"), x, y, chosen);
    if (i == BackRow) DrawRow(layer, Tr("Back"), x, y, chosen);
    if (i >= Actions) continue;
    DrawRow(layer, KeyActions[i].name, x, y, chosen);
    if (i == Waiting) {
      DrawText(layer, Tr("press..."), x + 12 + KeyX, y, PanelPt, MarkColour);
      continue;
    }
    DrawText(layer, KeyText(s.keys[static_cast<size_t>(i)]), x + 12 + KeyX, y, PanelPt, colour);
    DrawText(layer, PadText(s, i), x + 12 + PadX, y, PanelPt, colour);
  }
  std::string hint = Waiting >= 0 ? TrFill("Press a key or a pad button for {1}; Esc cancels",
                                           {KeyActions[Waiting].name})
                                  : Tr("Enter: bind a key or button    Esc: back");
  DrawText(layer, hint, PanelPad, foot, SmallPt, Waiting >= 0 ? MarkColour : PanelFrame);
  for (size_t i = 0; i < std::size(WindowKeys); ++i)
    DrawText(layer, Tr(WindowKeys[i]), PanelPad,
             foot + skip + static_cast<int>(i) * TextLineSkip(SmallPt), SmallPt, RowColour);
}

void ButtonHeard(const std::string& button);

// The wait ends with the bindings back as the settings hold them.
void StopWaiting() {
  if (Waiting < 0) return;
  Waiting = -1;
  PadListen(nullptr);
  BindKeys(SettingsNow());
}

void StartWaiting() {
  Waiting = Chosen;
  KeyRemapClear();
  PadListen(ButtonHeard);
  RedrawPage();
}

void Bound(const Settings& s) {
  StopWaiting();
  ChangeSettings(s);
  RedrawPage();
}

void ButtonHeard(const std::string& button) {
  if (Waiting < 0) return;
  for (size_t b = 0; b < std::size(PadButtons); ++b) {
    if (button != PadButtons[b]) continue;
    Settings s = SettingsNow();
    BindPadButton(s, b, static_cast<size_t>(Waiting));
    return Bound(s);
  }
}

void Choose() {
  if (Chosen == BackRow) return BackToMenu();
  if (Chosen == RestoreRow) {
    Settings s = SettingsNow();
    RestoreDefaultBindings(s);
    ChangeSettings(s);
    return RedrawPage();
  }
  StartWaiting();
}

void Move(int columns, int lines) {
  int column = (ColumnOf(Chosen) + columns + 2) % 2;
  int line = (LineOf(Chosen) + lines + PerColumn + 1) % (PerColumn + 1);
  Chosen = ChoiceAt(column, line);
  RedrawPage();
}

// While waiting, the key as the keyboard gives it: Esc cancels, any other is the action's.
bool WaitingKey(int vk, bool repeat) {
  if (repeat) return true;
  if (vk == VK_ESCAPE) {
    StopWaiting();
    RedrawPage();
    return true;
  }
  Settings s = SettingsNow();
  BindActionKey(s, static_cast<size_t>(Waiting), vk);
  Bound(s);
  return true;
}

bool Key(int vk, bool repeat) {
  if (Waiting >= 0) return WaitingKey(vk, repeat);
  switch (vk) {
    case VK_UP: Move(0, -1); return true;
    case VK_DOWN: Move(0, 1); return true;
    case VK_LEFT: Move(-1, 0); return true;
    case VK_RIGHT: Move(1, 0); return true;
    case VK_RETURN:
    case VK_SPACE:
    case VK_X:
      if (!repeat) Choose();
      return true;
    default: return false;
  }
}

// A move chooses the choice under the pointer, a click takes it as Enter does.
void Pointer(int x, int y, int button) {
  if (!Drawn || Waiting >= 0) return;
  int line = RowUnder(*Drawn, x, y, FirstRowY(), PerColumn + 1);
  if (line < 0) return;
  int column = x - Drawn->left >= PanelPad + ColumnWidth ? 1 : 0;
  int at = ChoiceAt(column, line);
  if (at != Chosen) {
    Chosen = at;
    RedrawPage();
  }
  if (button == 1) Choose();
}

void Left() { StopWaiting(); }

const MenuPage Page = {Draw, Key, Pointer, Left};
}  // namespace

void ShowControls() {
  Chosen = 0;
  Waiting = -1;
  ShowPage(Page);
}

void BindActionKey(Settings& s, size_t action, int vk) {
  int old = s.keys[action];
  for (size_t i = 0; i < s.keys.size(); ++i)
    if (i != action && s.keys[i] == vk) s.keys[i] = old;
  s.keys[action] = vk;
}

void BindPadButton(Settings& s, size_t button, size_t action) {
  int key = KeyActions[action].vk, old = s.pad[button];
  if (old == key) return;
  for (size_t b = 0; b < s.pad.size(); ++b)
    if (b != button && s.pad[b] == key) s.pad[b] = old;
  s.pad[button] = key;
}

void RestoreDefaultBindings(Settings& s) {
  Settings d = DefaultSettings();
  s.keys = d.keys;
  s.pad = d.pad;
}
