// The words of the headless script and of the record, one row each: the script reader checks
// a line against its word's row, the runner, the recorder and the replay name their words by
// it, and the README's list of script commands is checked against it.
//
// Script format, version 2: one command per line, the word, then one space and its argument;
// blank lines and lines whose first non-blank character is '#' are ignored; a CR before the
// line end is dropped, and so are blanks after an argument that is not raw text. A script whose
// first command is "replay" is a record (replay/record.cpp) and is verified as --replay does;
// the words only a record holds are refused anywhere else. A run recorded with --record cannot
// use set, which changes the game from outside its events. What the less plain words do:
//   wait MS       advances the clock; due timers fire in due order
//   ticks N       advances until Timer1 fired N more times, or stopped running
//   at MS         sets the clock, never back; no timer fires
//   timer NAME, timers CODES    fire running timers now, in the order given
//   press KEY     down, then up
//   release-all   every key held down is let go without a key-up (the focus was lost)
//   focus-lost    the pause of a window that lost the focus, as on a minimize
//   music-end, music-end-in-tick    the piece ends now, or inside the next tick after its
//                 doubled copy
//   expect NAME VALUE    ends the run with status 1 unless the named value is VALUE
//   dump, screenshot FILE    the state as one JSON line; the client area as a BMP
//   practice TEXT  a practice game starts at once, TEXT as --practice takes it
//                 (POINT[,ships=N][,gauge=N]); the Practice page's Start and R write it
// The words of the record alone are described in replay/record.cpp.
#pragma once
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>

// What may follow a word.
enum class Arg : uint8_t {
  None,        // nothing
  Count,       // a whole number of up to 12 digits
  Ms,          // a count of milliseconds
  Seed,        // a whole number below 2^64
  Key,         // a virtual-key code or a name (Enter, Esc, Space, Left, ..., F1-F12, A-Z, 0-9)
  Text,        // the rest of the line exactly as written, trailing blanks included; may be empty
  NameValue,   // a state name, one space, then a value exactly as written
  File,        // a file name
  TimerName,   // Timer1, Timer2 or TimerDemo
  TimerCodes,  // a run of letters, one per firing: 1 Timer1, 2 Timer2, D TimerDemo
  Names,       // one or more names
  CheckValue,  // TICK HASH DIGEST: a count, 16 hex digits, hex digit pairs
  Counts,      // whole numbers of up to 12 digits each, one blank between
};

// Where a word may stand.
enum class In : uint8_t { Script = 1, Record = 2, Both = 3 };

// clang-format off
enum class Word : uint8_t {
  Seed, Wait, Ticks, At, Timer, Timers, Down, Up, Repeat, Press, ReleaseAll, Answer, Cancel,
  MusicEnd, MusicEndInTick, Minimize, Restore, FocusLost, Close, Set, Expect, Dump, Screenshot,
  Practice, Replay, ShipFire, AnotherCopy, ScoreFile, NoScoreFile, Parts, State, Start, MusicStopped, Summary,
  Check, End,
};
// clang-format on

struct WordRow {
  Word word;
  const char* name;
  Arg arg;
  In in;
  bool event;  // an outside event: played back through the game's handlers
};

// clang-format off
inline constexpr WordRow Words[] = {
  {Word::Seed,            "seed",              Arg::Seed,       In::Both,   false},
  {Word::Wait,            "wait",              Arg::Ms,         In::Script, false},
  {Word::Ticks,           "ticks",             Arg::Count,      In::Script, false},
  {Word::At,              "at",                Arg::Ms,         In::Both,   false},
  {Word::Timer,           "timer",             Arg::TimerName,  In::Both,   false},
  {Word::Timers,          "timers",            Arg::TimerCodes, In::Both,   false},
  {Word::Down,            "down",              Arg::Key,        In::Both,   true},
  {Word::Up,              "up",                Arg::Key,        In::Both,   true},
  {Word::Repeat,          "repeat",            Arg::Key,        In::Both,   true},
  {Word::Press,           "press",             Arg::Key,        In::Script, false},
  {Word::ReleaseAll,      "release-all",       Arg::None,       In::Both,   true},
  {Word::Answer,          "answer",            Arg::Text,       In::Both,   true},
  {Word::Cancel,          "cancel",            Arg::None,       In::Both,   true},
  {Word::MusicEnd,        "music-end",         Arg::None,       In::Script, false},
  {Word::MusicEndInTick,  "music-end-in-tick", Arg::None,       In::Script, false},
  {Word::Minimize,        "minimize",          Arg::None,       In::Both,   true},
  {Word::Restore,         "restore",           Arg::None,       In::Both,   true},
  {Word::FocusLost,       "focus-lost",        Arg::None,       In::Both,   true},
  {Word::Close,           "close",             Arg::None,       In::Both,   true},
  {Word::Set,             "set",               Arg::NameValue,  In::Script, false},
  {Word::Expect,          "expect",            Arg::NameValue,  In::Script, false},
  {Word::Dump,            "dump",              Arg::None,       In::Script, false},
  {Word::Screenshot,      "screenshot",        Arg::File,       In::Script, false},
  {Word::Practice,        "practice",          Arg::Text,       In::Both,   false},
  {Word::Replay,          "replay",            Arg::Count,      In::Record, false},
  {Word::ShipFire,        "ship-fire",         Arg::None,       In::Record, false},
  {Word::AnotherCopy,     "another-copy",      Arg::None,       In::Record, false},
  {Word::ScoreFile,       "score-file",        Arg::Text,       In::Record, false},
  {Word::NoScoreFile,     "no-score-file",     Arg::None,       In::Record, false},
  {Word::Parts,           "parts",             Arg::Names,      In::Record, false},
  {Word::State,           "state",             Arg::NameValue,  In::Record, false},
  {Word::Start,           "start",             Arg::None,       In::Record, false},
  {Word::MusicStopped,    "music-stopped",     Arg::Count,      In::Record, false},
  {Word::Summary,         "summary",           Arg::Counts,     In::Record, false},
  {Word::Check,           "check",             Arg::CheckValue, In::Record, false},
  {Word::End,             "end",               Arg::None,       In::Record, false},
};
// clang-format on

constexpr bool OneRowPerWordInOrder() {
  for (size_t i = 0; i < std::size(Words); ++i)
    if (static_cast<size_t>(Words[i].word) != i) return false;
  return std::size(Words) == static_cast<size_t>(Word::End) + 1;
}
static_assert(OneRowPerWordInOrder(), "one row per word, in the order of the enum");

// The argument as the README and the record's comments write it.
constexpr const char* Shown(Arg arg) {
  switch (arg) {
    case Arg::None: return "";
    case Arg::Count: return "N";
    case Arg::Ms: return "MS";
    case Arg::Seed: return "N";
    case Arg::Key: return "KEY";
    case Arg::Text: return "TEXT";
    case Arg::NameValue: return "NAME VALUE";
    case Arg::File: return "FILE";
    case Arg::TimerName: return "NAME";
    case Arg::TimerCodes: return "CODES";
    case Arg::Names: return "NAME...";
    case Arg::CheckValue: return "TICK HASH DIGEST";
    case Arg::Counts: return "N...";
  }
  return "";
}

constexpr const WordRow& RowOf(Word w) { return Words[static_cast<size_t>(w)]; }
constexpr const char* NameOf(Word w) { return RowOf(w).name; }
constexpr bool InScript(Word w) { return (static_cast<int>(RowOf(w).in) & 1) != 0; }
constexpr bool InRecord(Word w) { return (static_cast<int>(RowOf(w).in) & 2) != 0; }
constexpr bool IsEvent(Word w) { return RowOf(w).event; }
// The row of the word a line spells; null when there is none.
inline const WordRow* FindWord(const std::string& name) {
  for (const auto& row : Words)
    if (name == row.name) return &row;
  return nullptr;
}
