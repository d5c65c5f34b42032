// The line writer shared by the whole run's record and the kept games.
#include "replay/writer.h"
#include <cerrno>
#include <cstring>
#include "platform/input/input.h"
#include "replay/recordtext.h"

namespace {
// A run breaks where it would hide a gap in the pace, and before it grows unwieldy.
constexpr int64_t RunGapMs = 100;
constexpr int RunMax = 100;

// A full disk or a dead pipe must not leave a short record that looks whole.
void Flush(RecordWriter& w) {
  if (std::fflush(w.out) != 0 && w.error.empty()) w.error = std::strerror(errno);
}

void EndRun(RecordWriter& w) {
  if (!w.inRun) return;
  std::fputc('\n', w.out);
  Flush(w);
  w.inRun = false;
}

// The platform drops every held key when the window loses the focus, without an event; the
// next event finds them up.
void NoticeDroppedKeys(RecordWriter& w) {
  for (int vk = 0; vk < 256; ++vk)
    if (w.held[vk] && !KeyIsDown(vk)) {
      WriteLine(w, NameOf(Word::ReleaseAll));
      w.held.reset();
      return;
    }
}
}  // namespace

void WriteLine(RecordWriter& w, const std::string& line) {
  EndRun(w);
  std::fputs(line.c_str(), w.out);
  std::fputc('\n', w.out);
  Flush(w);
}

std::string Line(Word word, const std::string& argument) {
  return std::string(NameOf(word)) + " " + argument;
}

void WriteClock(RecordWriter& w, int64_t now) {
  if (now == w.clock) return;
  WriteLine(w, Line(Word::At, std::to_string(now)));
  w.clock = now;
}

// Every event is written before it runs, so that a crash inside it keeps its line.
void BeginEvent(RecordWriter& w, Word word, const std::string& argument) {
  NoticeDroppedKeys(w);
  WriteClock(w, NowMs());
  WriteLine(w, argument.empty() && word != Word::Answer ? NameOf(word) : Line(word, argument));
  w.polls = 0;
  w.wasPlaying = Timer1.enabled;
  w.firing = nullptr;
}

void BeginKey(RecordWriter& w, int vk, bool down, bool repeat) {
  BeginEvent(w, down ? (repeat ? Word::Repeat : Word::Down) : Word::Up, KeyText(vk));
  if (vk >= 0 && vk < 256) w.held[vk] = down;
}

void BeginTimer(RecordWriter& w, const Timer& t, int64_t now) {
  NoticeDroppedKeys(w);
  if (w.inRun && (now - w.lastFiring > RunGapMs || w.runLength >= RunMax)) EndRun(w);
  if (!w.inRun) {
    WriteClock(w, now);
    std::fputs(Line(Word::Timers, "").c_str(), w.out);
    w.inRun = true;
    w.runLength = 0;
  }
  std::fputc(TimerCode(t), w.out);
  Flush(w);
  w.lastFiring = now;
  ++w.runLength;
  w.polls = 0;
  w.wasPlaying = Timer1.enabled;
  w.firing = &t;
}

void NotePoll(RecordWriter& w, bool stopped) {
  ++w.polls;
  if (stopped) WriteLine(w, Line(Word::MusicStopped, std::to_string(w.polls)));
}

bool OwesCheck(RecordWriter& w) {
  bool gameEnded = w.wasPlaying && !Timer1.enabled;
  bool hundredth = w.firing == &Timer1 && Timer1.fired % 100 == 0;
  w.firing = nullptr;
  w.wasPlaying = Timer1.enabled;
  return gameEnded || hundredth;
}

bool CloseWriter(RecordWriter& w) {
  if (!w.out) return w.error.empty();
  EndRun(w);
  if (std::fclose(w.out) != 0 && w.error.empty()) w.error = std::strerror(errno);
  w.out = nullptr;
  return w.error.empty();
}
