// The texts of a record's lines that the recorder, the game keeper and the replay share: the
// formats, the check value, the set-up lines, the timers' letters, escaped text and a kept game's
// summary. The layout is documented in replay/record.cpp.
#pragma once
#include <cstdint>
#include <string>
#include "platform/time/time.h"

constexpr int RecordFormat = 1;      // a whole run's record (--record)
constexpr int GameRecordFormat = 2;  // a kept game's record: its start's state, its summaries

// The score file's line as a record's set-up gives it, read from the folder now (a comment
// saying why when it cannot be read), and the parts line.
std::string ScoreFileLine(const std::string& folder);
std::string PartsLine();
// The check line's tick, hash and digest for the state as it is now.
std::string CheckLine();
// One letter per timer in a run of firings: 1, 2, D.
char TimerCode(const Timer& t);
Timer* TimerFromCode(char code);
Timer* TimerFromName(const std::string& name);
// Text on one line: backslash, CR, LF, tab and other control bytes escaped.
std::string EscapeText(const std::string& text);
// False when an escape is malformed.
bool UnescapeText(const std::string& escaped, std::string& text);

// Where a game started, for its summary lines: the ticks, the clock and the table then.
struct GameStart {
  uint64_t fired = 0;
  int64_t clock = 0;
  std::string table[5];
};
GameStart GameStartNow(int64_t clock);
// "TICKS MS SCORE STAGE ROW": ticks and ms since the start, the score and stage (the state's
// Score and StageNo, or as they stood when the game ended: the table's hand-over resets them),
// and the table row the game took (1 to 5, the first whose score differs from the start's; 0 for
// none). The ms are the record's clock, which a replay spreads over a run of firings: it checks
// the rest.
std::string SummaryOf(const GameStart& start, int64_t now, int32_t score, int16_t stage);
// The summary without its ms, as a replay compares it.
std::string WithoutMs(const std::string& summary);
