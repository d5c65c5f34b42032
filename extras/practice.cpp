// The Practice page: one row per point, the two choices, Start; and R, which the rules never
// read in play, restarting a practice. A practice starts through the recorder, as the event it
// is for a record and a kept game.
#include "extras/practice.h"
#include <iterator>
#include "extras/look.h"
#include "extras/menu.h"
#include "extras/page.h"
#include "game/beam.h"
#include "game/practice.h"
#include "platform/dialogs/dialog.h"
#include "platform/input/input.h"
#include "platform/language/language.h"
#include "platform/text/text.h"
#include "replay/record.h"
#include "screens/screens.h"

namespace {
constexpr int KeyR = 'R';
constexpr int PanelWidth = 200;
constexpr int ValueX = 120;   // the choices' values, inside the panel
constexpr int GaugeStep = 5;  // Enter and the pad's A step the gauge by this much
constexpr uint32_t Grey = RGB(128, 128, 128);

EventHandlers Game;
const Surface* Shown = nullptr;  // the layer the page was last drawn on, for the mouse
PracticeChoice Choice;
int Cursor = 0;      // the row under the mark
bool TookR = false;  // R's release is the page's, not the game's

int PointRows() { return static_cast<int>(PracticePoints().size()); }
int ShipsRow() { return PointRows(); }
int GaugeRow() { return PointRows() + 1; }
int StartRow() { return PointRows() + 2; }
int RowCount() { return PointRows() + 3; }
int FirstRowY() { return PanelPad + RowHeight() + 4; }
int RowY(int row) { return FirstRowY() + row * RowHeight() + (row >= ShipsRow() ? 4 : 0); }

// A game's result and its name entry come first: a practice would take the table's place.
bool CanStart() { return CurrentScreen() != Screen::Result && !InputBoxIsOpen(); }

// The page's look: the chosen point in red beside its name, the choices' values at the right.
void Draw(Surface& layer) {
  BeginPanel(layer, PanelWidth, RowY(RowCount()) + PanelPad);
  Shown = &layer;
  DrawText(layer, Tr("PRACTICE"), PanelPad, PanelPad, PanelPt, TitleColour);
  for (int i = 0; i < PointRows(); ++i) {
    uint32_t colour = i == Choice.point ? MarkColour : RowColour;
    DrawRow(layer, Tr(PracticePoints()[static_cast<size_t>(i)].label), PanelPad, RowY(i),
            i == Cursor, colour);
  }
  DrawRow(layer, Tr("Spare ships"), PanelPad, RowY(ShipsRow()), Cursor == ShipsRow());
  DrawText(layer, "< " + std::to_string(Choice.ships) + " >", ValueX, RowY(ShipsRow()), PanelPt,
           RowColour);
  DrawRow(layer, Tr("Gauge"), PanelPad, RowY(GaugeRow()), Cursor == GaugeRow());
  DrawText(layer, "< " + std::to_string(Choice.gauge) + " / " + std::to_string(ChargeCap) + " >",
           ValueX, RowY(GaugeRow()), PanelPt, RowColour);
  DrawRow(layer, CanStart() ? Tr("Start") : Tr("Start (after the result)"), PanelPad,
          RowY(StartRow()), Cursor == StartRow(), CanStart() ? TitleColour : Grey);
}

void Start() {
  if (!CanStart()) return;
  CloseMenu();
  RecordedPractice(Choice);
}

int16_t Stepped(int16_t value, int by, int top, bool wrap) {
  int v = value + by;
  if (wrap) v = v > top ? 0 : v;
  return static_cast<int16_t>(v < 0 ? 0 : v > top ? top : v);
}

void Change(int by, bool wrap) {
  if (Cursor == ShipsRow()) Choice.ships = Stepped(Choice.ships, by, MaxSpareShips, wrap);
  if (Cursor == GaugeRow())
    Choice.gauge = Stepped(Choice.gauge, wrap ? GaugeStep : by, ChargeCap, wrap);
}

// Enter on a point takes it and goes to Start; on a choice it steps the value round.
void Choose() {
  if (Cursor < PointRows()) {
    Choice.point = Cursor;
    Cursor = StartRow();
  } else if (Cursor == StartRow()) {
    return Start();
  } else {
    Change(1, true);
  }
  RedrawPage();
}

bool Key(int vk, bool repeat) {
  switch (vk) {
    case VK_UP: Cursor = (Cursor + RowCount() - 1) % RowCount(); break;
    case VK_DOWN: Cursor = (Cursor + 1) % RowCount(); break;
    case VK_LEFT: Change(-1, false); break;
    case VK_RIGHT: Change(1, false); break;
    case VK_RETURN:
    case VK_SPACE:
    case VK_X:
      if (!repeat) Choose();
      return true;
    default: return false;
  }
  RedrawPage();
  return true;
}

int RowAt(int x, int y) {
  if (!Shown) return -1;
  for (int row = 0; row < RowCount(); ++row)
    if (RowUnder(*Shown, x, y, RowY(row), 1) == 0) return row;
  return -1;
}

void Pointer(int x, int y, int button) {
  int row = RowAt(x, y);
  if (row < 0) return;
  if (row != Cursor) {
    Cursor = row;
    RedrawPage();
  }
  if (button == 1) Choose();
}

const MenuPage Page = {Draw, Key, Pointer};

// A practice ends only while the game runs, the menu closed: one that ends with the menu open is
// a kept game watched in its place.
void ShowAgain() {
  if (!MenuIsOpen()) OpenMenuOnPage(Page);
}

bool Restarts(int vk) { return vk == KeyR && InPractice() && CurrentScreen() == Screen::Play; }

void OnKeyDown(int vk, bool repeat) {
  if (!Restarts(vk)) return Game.keyDown(vk, repeat);
  TookR = true;
  if (!repeat) RecordedPractice(Choice);
}

void OnKeyUp(int vk) {
  if (vk == KeyR && TookR) {
    TookR = false;
    return;
  }
  Game.keyUp(vk);
}
}  // namespace

void ShowPracticePage() { ShowPage(Page); }

EventHandlers PracticeAround(const EventHandlers& game) {
  Game = game;
  PracticeEndSeam = ShowAgain;
  EventHandlers h = game;
  h.keyDown = OnKeyDown;
  h.keyUp = OnKeyUp;
  return h;
}

void PracticeFromCommandLine(const std::string& choice) {
  std::string why;
  ParsePracticeChoice(choice, Choice, why);  // read by the command line
  Cursor = StartRow();
  RecordedPractice(Choice);
}
