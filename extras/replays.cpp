// The replays screen's list, its keys, pad and mouse, and the yes or no before a deletion. A
// game's file is read only once its row is shown: the names alone give the order.
#include "extras/replays.h"
#include <algorithm>
#include <cstdio>
#include "extras/look.h"
#include "extras/page.h"
#include "platform/input/input.h"
#include "platform/language/language.h"
#include "platform/text/text.h"
#include "platform/video/video.h"
#include "storage/folders.h"
#include "storage/replays.h"

namespace {
// Shows the kept games as a page of the menu, with all of its state in the single List. Keys go
// through PageKey, and so do clicks that answer the question or start a game. It passes them to
// the question or the list, then reads newly shown files, redraws and prints a report. Watching
// swaps this page for one that draws nothing and takes no key, until WatchEnded puts the list
// back. ReplaysOpen has to fill List before the page is shown.
constexpr int VK_PRIOR = 33, VK_NEXT = 34, VK_END = 35, VK_HOME = 36, VK_DELETE = 46;
constexpr int VK_N = 'N', VK_Y = 'Y';
constexpr int PanelW = 376, PanelH = 242;
// The columns' left edges inside the panel: date, score, stage, length, marks; each as wide as
// its widest text in the font, set once it is open.
int Columns[5] = {};

ReplaysList List;
void Watch();
// Measured from the panel's left edge. DrawFoot sets them only while the question is up, so it
// must have been drawn before Pointer can judge a click.
int YesLeft = 0, NoLeft = 0, AnswersRight = 0;  // where the yes and no were drawn, for the mouse

int Width(const std::string& text) {
  int w, h;
  MeasureText(text, PanelPt, w, h);
  return w;
}

// Runs at each Draw. A column starts 8 pixels after the widest sample of the one before: a date
// sample 96 pixels wide puts the score 104 right of the date. The marks have no sample, as they
// are cut to the panel's edge.
void SetColumns() {
  const char* widest[] = {"0000-00-00 00:00", "0000000", "st", "00:00"};
  Columns[0] = PanelPad + 12;
  for (int c = 1; c < 5; ++c) Columns[c] = Columns[c - 1] + Width(widest[c - 1]) + 8;
}

int TitleY() { return PanelPad; }
int HeadY() { return PanelPad + RowHeight() + 2; }
int FirstRowY() { return HeadY() + RowHeight() + 2; }
int FootY() { return PanelH - PanelPad - RowHeight(); }
int Count() { return static_cast<int>(List.games.size()); }

// The chosen row is always among those shown.
void Follow() {
  const int shown = ReplaysRowsShown();
  // The inner max keeps the range valid for an empty list, where chosen becomes 0.
  List.chosen = std::clamp(List.chosen, 0, std::max(Count() - 1, 0));
  if (List.chosen < List.first) List.first = List.chosen;
  // With 10 rows shown from row 0, choosing row 12 gives first = 12 - 10 + 1 = 3, so rows 3 to 12
  // show.
  if (List.chosen >= List.first + shown) List.first = List.chosen - shown + 1;
  // After a deletion near the end this pulls the window back, so no blank row shows while games
  // lie above it.
  List.first = std::clamp(List.first, 0, std::max(Count() - shown, 0));
}

// Each change is one line on standard output, which tests wait on.
void Say(const std::string& line) {
  std::printf("replays: %s\n", line.c_str());
  // Without the flush, a line written to a pipe could stay in the buffer while a test waits for
  // it.
  std::fflush(stdout);
}

void Report() {
  std::string line = std::to_string(Count()) + " games";
  if (Count()) {
    const KeptGame& g = List.games[static_cast<size_t>(List.chosen)];
    line += ", row " + std::to_string(List.chosen + 1) + " chosen: " + g.stamp;
  }
  if (List.asking) line += List.yes ? ", asking: yes" : ", asking: no";
  Say(line);
}

// The shown rows' files, each read once.
void ReadShown() {
  const int last = std::min(Count(), List.first + ReplaysRowsShown());
  for (int i = List.first; i < last; ++i) {
    if (List.read[static_cast<size_t>(i)]) continue;
    KeptGame& g = List.games[static_cast<size_t>(i)];
    // The path goes in as a copy, because g, which holds it, is also what the call fills.
    ReadKeptGame(std::string(g.path), g);
    // Set for a damaged game too, so its file is not read and reported again at each redraw.
    List.read[static_cast<size_t>(i)] = true;
    if (g.damaged) Say("damaged " + g.path + ": " + g.why);
  }
}

// Text cut to fit width pixels, its end marked.
std::string Fit(const std::string& text, int width) {
  int w, h;
  MeasureText(text, PanelPt, w, h);
  if (w <= width) return text;
  // Cutting whole code points rather than bytes keeps a multi-byte character from being split.
  std::u32string cut = Utf8Decode(text);
  while (!cut.empty()) {
    cut.pop_back();
    std::string t = Utf8Encode(cut) + "...";
    MeasureText(t, PanelPt, w, h);
    if (w <= width) return t;
  }
  // Reached when even the three dots alone are too wide.
  return "";
}

void DrawCells(Surface& layer, const ReplaysRow& r, int y, bool chosen, bool damaged) {
  DrawRow(layer, r.date, PanelPad, y, chosen);
  const uint32_t colour = chosen ? ChosenColour : RowColour;
  // A damaged game has no figures, so its reason takes the whole width from the score column on.
  if (damaged) {
    DrawText(layer, Fit(r.marks, PanelW - PanelPad - Columns[1]), Columns[1], y, PanelPt,
             MarkColour);
    return;
  }
  DrawText(layer, r.score, Columns[1], y, PanelPt, colour);
  DrawText(layer, r.stage, Columns[2], y, PanelPt, colour);
  DrawText(layer, r.length, Columns[3], y, PanelPt, colour);
  DrawText(layer, Fit(r.marks, PanelW - PanelPad - Columns[4]), Columns[4], y, PanelPt, MarkColour);
}

// A small triangle at the panel's right edge where more rows lie above or below.
void DrawMore(Surface& layer, int y, bool up) {
  const int x = PanelW - PanelPad - 8, mid = y + RowHeight() / 2;
  for (int i = 0; i < 5; ++i) {
    // Pointing up, i = 0 is the tip two pixels above mid and i = 4 the nine-pixel base two below;
    // pointing down mirrors this.
    int dy = up ? -2 + i : 2 - i;
    Line(layer, x + 4 - i, mid + dy, x + 4 + i, mid + dy, PanelFrame);
  }
}

// Returns the right edge of the text, not of the box, which reaches 3 pixels further left and 2
// further right. Pointer uses the same margins.
int DrawAnswer(Surface& layer, const char* text, int x, int y, bool chosen) {
  int w, h;
  MeasureText(text, PanelPt, w, h);
  if (chosen) FramedBox(layer, x - 3, y, x + w + 2, y + RowHeight() - 1, ChosenColour);
  DrawText(layer, text, x, y, PanelPt, chosen ? ChosenColour : RowColour);
  return x + w;
}

void DrawFoot(Surface& layer) {
  const int y = FootY();
  if (List.asking) {
    // The index is valid because the question opens only when there is a game, and no key moves
    // the choice while it is up.
    const KeptGame& g = List.games[static_cast<size_t>(List.chosen)];
    std::string ask = TrFill("Delete the game of {1}?", {ReplaysRowOf(g).date});
    int w, h;
    MeasureText(ask, PanelPt, w, h);
    DrawText(layer, ask, PanelPad, y, PanelPt, MarkColour);
    YesLeft = PanelPad + w + 14;
    NoLeft = DrawAnswer(layer, Tr("Yes"), YesLeft, y, List.yes) + 14;
    AnswersRight = DrawAnswer(layer, Tr("No"), NoLeft, y, !List.yes);
    return;
  }
  if (!List.said.empty()) {
    DrawText(layer, Fit(List.said, PanelW - 2 * PanelPad), PanelPad, y, PanelPt, MarkColour);
    return;
  }
  DrawText(layer, Count() ? Tr("Enter: watch   Delete: remove   Esc: back") : Tr("Esc: back"),
           PanelPad, y, PanelPt, PanelFrame);
}

void Draw(Surface& layer) {
  // Must come before the rows are built, since ReplaysRowOf takes its figures from what the file
  // gave.
  ReadShown();
  SetColumns();
  BeginPanel(layer, PanelW, PanelH);
  DrawText(layer, Tr("REPLAYS"), PanelPad, TitleY(), PanelPt, TitleColour);
  const std::string n = std::to_string(Count());
  std::string count = Count() == 1 ? TrFill("{1} game kept", {n}) : TrFill("{1} games kept", {n});
  int w, h;
  MeasureText(count, PanelPt, w, h);
  DrawText(layer, count, PanelW - PanelPad - w, TitleY(), PanelPt, TitleColour);
  const char* heads[] = {Tr("date"), Tr("score"), Tr("st"), Tr("time")};
  for (size_t c = 0; c < std::size(heads); ++c)
    DrawText(layer, heads[c], Columns[c], HeadY(), PanelPt, PanelFrame);
  if (!Count())
    DrawText(layer, Tr("No games kept yet: every game played is kept here."), PanelPad + 12,
             FirstRowY(), PanelPt, RowColour);
  const int last = std::min(Count(), List.first + ReplaysRowsShown());
  for (int i = List.first; i < last; ++i) {
    const KeptGame& g = List.games[static_cast<size_t>(i)];
    DrawCells(layer, ReplaysRowOf(g), FirstRowY() + (i - List.first) * RowHeight(),
              i == List.chosen, g.damaged);
  }
  if (List.first > 0) DrawMore(layer, FirstRowY(), true);
  if (last < Count()) DrawMore(layer, FirstRowY() + (ReplaysRowsShown() - 1) * RowHeight(), false);
  DrawFoot(layer);
}

// Takes a target outside the list as well: Follow clamps it, so a page up from row 3 lands on row
// 0.
void Move(int to) {
  if (!Count()) return;
  List.chosen = to;
  Follow();
}

void Delete() {
  List.asking = false;
  const size_t at = static_cast<size_t>(List.chosen);
  std::string why;
  if (!DeleteKeptGame(List.games[at], why)) {
    List.said = TrFill("Not deleted: {1}", {why});
    Say("not deleted: " + why);
    return;
  }
  // Said before the erase, while the path is still in the list.
  Say("deleted " + List.games[at].path);
  List.games.erase(List.games.begin() + static_cast<std::ptrdiff_t>(at));
  // games and read run in parallel. Erasing from one alone would shift the flags, and an unread
  // game could pass for a read one.
  List.read.erase(List.read.begin() + static_cast<std::ptrdiff_t>(at));
  // Deleting the last row leaves chosen one past the end until this clamps it. Elsewhere the next
  // game moves up under the choice.
  Follow();
}

// The yes or no takes every key while it is up; Esc and the pad's B answer no.
bool AskKey(int vk) {
  switch (vk) {
    case VK_LEFT:
    case VK_RIGHT: List.yes = !List.yes; break;
    case VK_Y: List.yes = true; return AskKey(VK_RETURN);
    case VK_N: List.yes = false; return AskKey(VK_RETURN);
    case VK_RETURN:
    case VK_SPACE:
    case VK_X:
      if (List.yes) Delete();
      else List.asking = false;
      break;
    case VK_ESCAPE:
    case VK_C: List.asking = false; break;
    default: break;
  }
  return true;
}

bool ListKey(int vk, bool repeat) {
  const int shown = ReplaysRowsShown();
  switch (vk) {
    case VK_UP: Move(List.chosen - 1); return true;
    case VK_DOWN: Move(List.chosen + 1); return true;
    case VK_PRIOR: Move(List.chosen - shown); return true;
    case VK_NEXT: Move(List.chosen + shown); return true;
    case VK_HOME: Move(0); return true;
    case VK_END: Move(Count() - 1); return true;
    default: break;
  }
  // Only the moves above follow a held key. Other repeats are taken without effect, so holding
  // Enter or Delete acts once.
  if (repeat) return true;
  switch (vk) {
    case VK_RETURN:
    case VK_SPACE:
    case VK_X:  // the pad's A
      Watch();
      return true;
    case VK_DELETE:
    case VK_F3:  // the pad's Y
      // The mark starts on No, so Enter straight after Delete removes nothing.
      if (Count()) List.asking = true, List.yes = false;
      return true;
    default: return false;
  }
}

bool PageKey(int vk, bool repeat) {
  bool had = !List.said.empty();
  // Cleared before the key is handled, so that a message set by this very key stays up until the
  // next one.
  List.said.clear();
  bool taken = List.asking ? (repeat || AskKey(vk)) : ListKey(vk, repeat);
  // A key the list doesn't take still needs a redraw if it wiped a message.
  if (taken || had) {
    ReadShown();
    RedrawPage();
    Report();
  }
  return taken;
}

void Pointer(int x, int y, int button) {
  if (List.asking) {
    if (button != 1) return;
    int lx = x - (ClientWidth - PanelW) / 2, ly = y - (ClientHeight - PanelH) / 2;
    if (ly < FootY() || ly >= FootY() + RowHeight() || lx < YesLeft - 3 || lx > AnswersRight + 2)
      return;
    // The answers are 14 pixels apart and the gap is split in the middle: with Yes ending at 200,
    // NoLeft is 214, so 206 means Yes and 207 means No.
    List.yes = lx < NoLeft - 7;
    PageKey(VK_RETURN, false);
    return;
  }
  int lx = x - (ClientWidth - PanelW) / 2, ly = y - (ClientHeight - PanelH) / 2 - FirstRowY();
  // Division rounds towards zero, so without the ly test a point just above the first row would
  // count as that row.
  if (lx < 0 || lx >= PanelW || ly < 0) return;
  int row = List.first + ly / RowHeight();
  if (ly / RowHeight() >= ReplaysRowsShown() || row >= Count()) return;
  // A row not yet chosen is only chosen, whatever the button; button 1 on the chosen row acts as
  // Enter.
  if (row != List.chosen) {
    List.chosen = row;
    RedrawPage();
    Report();
  } else if (button == 1) {
    PageKey(VK_RETURN, false);
  }
}

// Keeps the chosen row and the scroll position, so WatchEnded, which shows the page without
// ReplaysOpen, finds the same place.
void Left() {
  List.asking = false;
  List.said.clear();
}

const MenuPage Page = {Draw, PageKey, Pointer, Left};

// Watching: the picture is the watched game's, and every event the watcher's.
void DrawNothing(Surface&) {}
bool NoKey(int, bool) { return false; }
// Not const, because Watch sets its events before showing it.
MenuPage Watching = {DrawNothing, NoKey};

// The window's close while watching closes it for the game put back, as it would have.
void WatchEnded(bool closing) {
  if (closing) return HandlersBehindMenu().close();
  ShowPage(Page);
  Report();
}

void Watch() {
  if (!Count()) return;
  const KeptGame& g = List.games[static_cast<size_t>(List.chosen)];
  std::string why;
  Watching.events = &WatchingHere();
  // A damaged game is never handed on to be watched; the reason found when it was read becomes the
  // message.
  if (g.damaged) why = g.why;
  else if (WatchKeptGameHere(g, WatchEnded, why)) return ShowPage(Watching);
  List.said = TrFill("Cannot watch it: {1}", {why});
  Say("cannot watch " + g.path + ": " + why);
}
}  // namespace

void ReplaysDraw(Surface& layer) { Draw(layer); }

// Whole rows between the headings and the foot. With a row height of 14 and a pad of 8, that is
// (220 - 2 - 40) / 14 = 12.
int ReplaysRowsShown() { return (FootY() - 2 - FirstRowY()) / RowHeight(); }

const ReplaysList& ReplaysShown() { return List; }

void ReplaysOpen(const std::string& folder) {
  // A fresh list also drops the old choice, scroll position, question and message.
  List = ReplaysList{};
  List.folder = folder.empty() ? ReplaysFolder(DataFolder()) : folder;
  List.games = ListKeptNames(List.folder);
  List.read.assign(List.games.size(), false);
  ReadShown();
}

bool ReplaysKey(int vk, bool repeat) { return PageKey(vk, repeat); }

void ShowReplays() {
  ReplaysOpen();
  ShowPage(Page);
  Report();
}

void OpenReplaysScreen() {
  ReplaysOpen();
  OpenMenuOnPage(Page);
  Report();
}

ReplaysRow ReplaysRowOf(const KeptGame& g) {
  ReplaysRow r;
  std::string stamp = g.stamp;
  // The stamp 0000-00-00-12-34 becomes 0000-00-00 12:34: index 10 turns into a space and a colon
  // replaces index 13. A shorter stamp falls back to the file's name, or the whole path if it has
  // no slash.
  if (stamp.size() >= 16) {
    stamp[10] = ' ';
    r.date = stamp.substr(0, 13) + ":" + stamp.substr(14, 2);
  } else {
    r.date = g.path.substr(g.path.find_last_of('/') + 1);
  }
  if (g.damaged) {
    r.marks = TrFill("damaged: {1}", {g.why});
    return r;
  }
  char b[32];
  std::snprintf(b, sizeof b, "%07lld", static_cast<long long>(g.score));
  r.score = b;
  r.stage = g.stage > 0 ? std::to_string(g.stage) : "-";
  // Part seconds are dropped and minutes run past an hour: 125900 ms gives 2:05, and 3700 s gives
  // 61:40.
  const long long s = static_cast<long long>(g.ms / 1000);
  std::snprintf(b, sizeof b, "%lld:%02lld", s / 60, s % 60);
  r.length = b;
  if (g.row > 0) r.marks = TrFill("table {1}", {std::to_string(g.row)});
  if (g.unfinished) r.marks += std::string(r.marks.empty() ? "" : " ") + Tr("unfinished");
  if (!g.practice.empty()) {
    // Keeps the text before the first comma, or all of it when there is none, as find then returns
    // npos.
    std::string point = g.practice.substr(0, g.practice.find(','));
    r.marks += std::string(r.marks.empty() ? "" : " ") + TrFill("practice {1}", {point});
  }
  return r;
}
