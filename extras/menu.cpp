// The menu's rows, its keys, pad and mouse, and the hold it puts on the game while it is open.
#include "extras/menu.h"
#include <bitset>
#include <iterator>
#include <vector>
#include "app/options.h"
#include "extras/look.h"
#include "extras/page.h"
#include "platform/audio/audio.h"
#include "platform/input/input.h"
#include "platform/text/text.h"
#include "platform/time/time.h"
#include "platform/video/video.h"

namespace {
EventHandlers Game;  // the handlers behind the menu
bool Open = false;
int Chosen = 0;
Surface Layer;
std::bitset<256> Swallowed;      // pressed while the menu had the keys: their releases are its own
std::vector<int> LetGo;          // keys the game held, let go while the menu was open
const MenuPage* Page = nullptr;  // the page shown in the menu's place, if any
bool PageOnly = false;           // opened on a page: leaving it closes the menu
bool LostUnderPage = false;      // the focus went while a page took the events: the game hears it

void Close();
// The program ends as a close of the window ends it, the table saved; a record notes the close.
void QuitNow() { Game.close(); }

struct MenuRow {
  const char* label;
  void (*choose)();
};
// clang-format off
constexpr MenuRow Rows[] = {
    {"Resume",   Close},
    {"Replays",  ShowReplays},
    {"Practice", ShowPracticePage},
    {"Options",  ShowOptions},
    {"Controls", ShowControls},
    {"Quit",     QuitNow},
};
// clang-format on
constexpr int RowCount = static_cast<int>(std::size(Rows));
constexpr int PanelWidth = 120;

int FirstRowY() { return PanelPad + RowHeight() + 4; }

void DrawMenu() {
  BeginPanel(Layer, PanelWidth, FirstRowY() + RowCount * RowHeight() + PanelPad);
  DrawText(Layer, "MENU", PanelPad, PanelPad, PanelPt, TitleColour);
  for (int i = 0; i < RowCount; ++i)
    DrawRow(Layer, Rows[i].label, PanelPad, FirstRowY() + i * RowHeight(), i == Chosen);
}

// The events of the window, when the page shown takes them all.
const EventHandlers* Taking() { return Open && Page ? Page->events : nullptr; }

void Draw() {
  if (Page) Page->draw(Layer);
  else DrawMenu();
  WindowSetLayer(Taking() ? nullptr : &Layer, true);
  WindowPresent(Main_p);
}

void OpenMenu() {
  Open = true;
  Chosen = 0;
  HoldTimers(true);
  AudioHold(true);
  Draw();
}

void GameLostFocus();

void LeavePage() {
  const MenuPage* page = Page;
  Page = nullptr;
  if (page && page->left) page->left();
  if (LostUnderPage) GameLostFocus();
}

// The game gets the releases it missed, then its sound and its timers, their deadlines moved on
// by the time the menu was open.
void Close() {
  LeavePage();
  PageOnly = false;
  Open = false;
  WindowSetLayer(nullptr, false);
  std::vector<int> letGo;
  letGo.swap(LetGo);
  for (int vk : letGo) Game.keyUp(vk);
  AudioHold(false);
  HoldTimers(false);
  WindowPresent(Main_p);
}

void Move(int by) {
  Chosen = (Chosen + by + RowCount) % RowCount;
  Draw();
}

// The pad's A presses X and its B presses C: they choose and go back, as Enter and Esc.
void MenuKey(int vk) {
  switch (vk) {
    case VK_UP: Move(-1); break;
    case VK_DOWN: Move(1); break;
    case VK_RETURN:
    case VK_SPACE:
    case VK_X: Rows[Chosen].choose(); break;
    case VK_ESCAPE:
    case VK_C: Close(); break;
    default: break;
  }
}

// A page hears its keys first; what it leaves, Esc and the pad's B, takes it back.
void PageKey(int vk, bool repeat) {
  if (Page->key(vk, repeat) || repeat) return;
  if (vk == VK_ESCAPE || vk == VK_C) BackToMenu();
}

// Tab never reaches the game: the rules neither read nor log it.
void OnKeyDown(int vk, bool repeat) {
  if (const EventHandlers* h = Taking()) {
    if (repeat && !Swallowed[vk]) return;
    Swallowed[vk] = true;
    return h->keyDown(vk, repeat);
  }
  if (vk == VK_TAB) {
    Swallowed[vk] = true;
    if (repeat) return;
    if (Open) Close();
    else OpenMenu();
    return;
  }
  if (!Open) return Game.keyDown(vk, repeat);
  if (repeat && !Swallowed[vk]) return;  // a key the game holds goes on repeating
  Swallowed[vk] = true;
  if (Page) return PageKey(vk, repeat);
  MenuKey(vk);
}

void OnKeyUp(int vk) {
  if (vk >= 0 && vk < 256 && Swallowed[vk]) {
    Swallowed[vk] = false;
    if (const EventHandlers* h = Taking()) h->keyUp(vk);
    return;
  }
  if (Open) LetGo.push_back(vk);
  else Game.keyUp(vk);
}

// The platform has let every key go: nothing held is left to release, by the menu or the game.
void OnFocusLost() {
  Swallowed.reset();
  LetGo.clear();
  LostUnderPage = Taking() != nullptr;
  if (LostUnderPage) return Taking()->focusLost();
  GameLostFocus();
}

// The player's choice (the settings, the options screen) is made before the record sees it.
void GameLostFocus() {
  LostUnderPage = false;
  if (Game.focusLost && Opts.pauseOnFocusLoss) Game.focusLost();
}

void OnPointer(int x, int y, int button) {
  if (!Open) return;
  if (Taking()) {
    if (Page->pointer) Page->pointer(x, y, button);
    return;
  }
  if (Page) {
    if (button == 3) return BackToMenu();
    if (Page->pointer) Page->pointer(x, y, button);
    return;
  }
  if (button == 3) return Close();
  int row = RowUnder(Layer, x, y, FirstRowY(), RowCount);
  if (row < 0) return;
  if (row != Chosen) {
    Chosen = row;
    Draw();
  }
  if (button == 1) Rows[row].choose();
}

// A page that takes the events has them all; otherwise they are the game's.
const EventHandlers& Handlers() { return Taking() ? *Taking() : Game; }
void OnMinimize() { Handlers().minimize(); }
void OnRestore() { Handlers().restore(); }
void OnClose() { Handlers().close(); }
void OnTimer(Timer& t, int64_t now) { Handlers().timer(t, now); }
void OnIdle() {
  if (Page && Page->idle) Page->idle();
  Handlers().idle();
}
void OnAnswer(bool ok, const std::string& text) { Handlers().answer(ok, text); }
}  // namespace

EventHandlers MenuAround(const EventHandlers& game) {
  Game = game;
  SetPointerHandler(OnPointer);
  return {OnKeyDown, OnKeyUp, OnMinimize, OnRestore,  OnClose,
          OnTimer,   OnIdle,  OnAnswer,   OnFocusLost};
}

bool MenuIsOpen() { return Open; }

void ShowPage(const MenuPage& page) {
  LeavePage();
  Page = &page;
  Draw();
}

void BackToMenu() {
  if (PageOnly) return Close();
  LeavePage();
  Draw();
}

void CloseMenu() {
  if (Open) Close();
}

void RedrawPage() {
  if (Open) Draw();
}

void OpenMenuOnPage(const MenuPage& page) {
  if (!Open) OpenMenu();
  PageOnly = true;
  ShowPage(page);
}

const EventHandlers& HandlersBehindMenu() { return Game; }
