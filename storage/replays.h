// The kept games' folder: replays/ beside the score file, one file a game named by the game's
// start and its score ("2027-01-03_21-40-12_0150800.rec"), and which files the keeping rule
// removes. The files themselves are records (replay/record.cpp); replay/kept.h lists them.
#pragma once
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

constexpr int KeptGamesDefault = 50;  // [replays] keep
constexpr int KeptGamesMax = 100000;

// The folder of the kept games in a data folder.
std::string ReplaysFolder(const std::string& dataFolder);
// A moment as the names give it, in local time: "2027-01-03_21-40-12".
std::string StampOf(std::time_t t);
// A finished game's file name; an unfinished one's ends "_unfinished.rec". The score is the one
// shown (ten times the state's), seven digits at least. A second game of the same second and
// score is told apart by its count ("_0150800-2.rec").
std::string KeptName(const std::string& stamp, int64_t shownScore, bool unfinished = false,
                     int count = 1);

// What a kept game's name says.
struct KeptFileName {
  std::string stamp;
  int64_t score = 0;
  bool unfinished = false;
};
// False for a file that is not named as a kept game is (never touched then).
bool ParseKeptName(const std::string& file, KeptFileName& name);
// The name a game's file has while it is written: "<stamp>.<pid>.<n>.tmp", the same form as the
// saves' temporary files (platform/sys/sys.h), so that its owner can be told from it.
std::string KeptTempName(const std::string& stamp, long pid, unsigned n);
// The stamp and the process of a temporary game file; false for any other name.
bool ParseKeptTemp(const std::string& file, std::string& stamp, long& pid);

// One kept game as the keeping rule sees it.
struct KeptEntry {
  std::string file;
  int64_t shownScore = 0;
  bool enteredTable = false;  // the game took a row of the table
};
// The files to remove, oldest first: past the newest keep (files sort by name, the oldest
// first), every game but those that entered the table and whose score the table still holds.
// keep 0 keeps nothing new and removes nothing.
std::vector<std::string> KeptToRemove(std::vector<KeptEntry> entries, int keep,
                                      const std::vector<int64_t>& tableShownScores);
