// The kept games as a menu or a replays screen shows them: listed from their names and the
// last lines of each file, never played; one opened for watching as --replay plays it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "platform/loop/loop.h"

struct KeptGame {
  std::string path;         // the file
  std::string stamp;        // the game's start, local time: "2027-01-03_21-40-12"
  int64_t score = 0;        // as the game shows it (ten times the state's Score)
  int stage = 0;            // the stage reached, 1 or 2; 0 when the file does not say
  int64_t ticks = 0;        // its length: ticks of play
  int64_t ms = 0;           // and from its start to its last summary, in ms
  int row = 0;              // the table row it took, 1 to 5; 0 for none
  bool unfinished = false;  // cut short (a crash, a kill): it verifies as far as it went
  bool damaged = false;     // its summary cannot be read: listed by name, why says why
  std::string practice;     // a practice game: its point and choices (POINT,ships=N,gauge=N)
  std::string why;
};

// The kept games of a replays folder, newest first; the data folder's without one.
std::vector<KeptGame> ListKeptGames(const std::string& replaysFolder);
std::vector<KeptGame> ListKeptGames();
// The same list from the files' names alone (path, stamp, score, the unfinished mark), none of
// them opened: a screen reads the rest of a game with ReadKeptGame once it shows its row.
std::vector<KeptGame> ListKeptNames(const std::string& replaysFolder);
// Removes a kept game's file, the link itself where one stands at its name; false with why.
bool DeleteKeptGame(const KeptGame& g, std::string& why);
// What the list shows of one file, from its name, its first lines (a practice's mark) and its
// last summary line (the start and the end of the file are read, nothing is played). False,
// with g.damaged and g.why, when that cannot be read.
bool ReadKeptGame(const std::string& path, KeptGame& g);
// Plays the game in the window at its recorded pace, as type5806 --replay FILE does, and ends
// the program when it is over (Esc ends it sooner).
[[noreturn]] void WatchKeptGame(const KeptGame& g);
// Watches the game in the running window, in place of the game the menu holds: that game is
// put aside whole and comes back as it stood when the watching ends (Esc or the pad's B, the
// end of the game, the window's close), and ended(closing) is called then. Meanwhile every
// event of the window goes to WatchingHere's handlers. False, with why, when the file cannot be
// read or played, or the game cannot be put aside (its box is open); nothing changed then.
bool WatchKeptGameHere(const KeptGame& g, void (*ended)(bool closing), std::string& why);
const EventHandlers& WatchingHere();
