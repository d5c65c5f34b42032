// The replays screen: the kept games newest first, with their date, score, stage, length and
// marks; one chosen to watch (in this window, the game held behind the menu) or to delete after
// a yes or no. A page of the game's menu, or the window's first screen with --replays.
#pragma once
#include <string>
#include <vector>
#include "platform/draw/draw.h"
#include "replay/kept.h"

// The menu's "Replays" row is ShowReplays (extras/page.h).
// --replays: the window opens on the screen, and leaving it goes on to the title.
void OpenReplaysScreen();

// What the screen holds, for the tests: the games in their order, whether each has been read
// past its name, the chosen one and the first shown.
struct ReplaysList {
  std::string folder;
  std::vector<KeptGame> games;
  std::vector<bool> read;
  int chosen = 0, first = 0;
  bool asking = false;  // the yes or no of a deletion is up
  bool yes = false;     // the answer it marks
  std::string said;     // a line for the player (a failed deletion), until the next key
};
const ReplaysList& ReplaysShown();
// The screen on folder's kept games (the data folder's replays/ when empty), as the menu's row
// shows it, and a key given to it as the menu gives it; true when the screen took the key.
void ReplaysOpen(const std::string& folder = "");
bool ReplaysKey(int vk, bool repeat = false);
// The screen drawn on layer as the menu draws its page.
void ReplaysDraw(Surface& layer);
// How many rows the panel shows at once.
int ReplaysRowsShown();
// A kept game's row as the list writes it, column by column; a damaged one says why in place of
// the figures.
struct ReplaysRow {
  std::string date, score, stage, length, marks;
};
ReplaysRow ReplaysRowOf(const KeptGame& g);
