// Timing statistics of the frame tick, the CPU time in play and outside it, the start-up time
// and the memory, gathered with --stats and printed when the program ends.
#include "app/stats.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>
#include "app/options.h"
#include "platform/loop/loop.h"
#include "platform/measure/measure.h"
#include "platform/text/text.h"
#include "platform/time/time.h"
#include "platform/video/video.h"
#include "sound/engine/music.h"

namespace {
std::vector<double> Periods;   // ms between successive ticks of one game
std::vector<double> Off;       // how far each period was from its game's own speed, in ms
double IntervalSum = 0;        // the periods as each game's speed would have them
double FirstInterval = -1;     // the speed the periods are judged by, or 0 when games differed
std::vector<double> Lateness;  // ms from each tick's deadline to its start
double Last = -1;
CpuUsage LastUse;
uint64_t Ticks = 0;
// Ticks less than half a period after the one before: one follows a late tick when the grid
// is kept; two or more in a row would be a burst of catch-up ticks.
int ShortPeriods = 0, Bursts = 0, ShortRun = 0;
// Play: the spans between successive ticks of one game.
double PlayWallMs = 0;
CpuUsage Play;
long PeakPlayRssKb = -1;

// A span's CPU: the whole process, the window's thread, and how often that thread slept.
void PrintUse(const char* what, double wallMs, const CpuUsage& u) {
  std::fprintf(stderr, "%s %.1f s, %s", what, wallMs / 1e3, CpuUsageText(u, wallMs).c_str());
}

void PrintPacing(double processCpuMs) {
  double mean = 0;
  for (double p : Periods) mean += p;
  double drift = IntervalSum > 0 ? 100.0 * (mean - IntervalSum) / IntervalSum : 0.0;
  if (!Periods.empty()) mean /= static_cast<double>(Periods.size());
  auto over = [&](double ms) { return CountOver(Off, ms); };
  std::string against = FirstInterval == 0
                            ? "each game's speed"
                            : std::to_string(std::max(0, int(FirstInterval))) + " ms";
  std::fprintf(stderr,
               "stats: ticks %llu period mean %.4f ms median %.4f ms p99 %.4f ms max %.4f ms; ",
               static_cast<unsigned long long>(Ticks), mean, Percentile(Periods, 0.5),
               Percentile(Periods, 0.99), MaxOf(Periods));
  std::fprintf(stderr, "|period - %s| p99 %.4f ms max %.4f ms; mean off by %+.3f%%; ",
               against.c_str(), Percentile(Off, 0.99), MaxOf(Off), drift);
  std::fprintf(stderr, "short periods %d, catch-up bursts %d; cpu %.3f s\n", ShortPeriods, Bursts,
               processCpuMs / 1e3);
  std::fprintf(stderr,
               "stats: periods off by more than 0.5 / 1 / 2 / 5 ms: %ld / %ld / %ld / %ld; ",
               over(0.5), over(1), over(2), over(5));
  std::fprintf(stderr, "tick start after its deadline median %.3f ms p99 %.3f ms max %.3f ms\n",
               Percentile(Lateness, 0.5), Percentile(Lateness, 0.99), MaxOf(Lateness));
}

// Reopened faces are the price of keeping few open; music given up is a left piece's render
// cut short at the end of the run.
void PrintTextAndMusic() {
  std::fprintf(stderr, "stats: text rasterized %llu times, faces opened %llu times, %zu open\n",
               static_cast<unsigned long long>(TextRasterizations()),
               static_cast<unsigned long long>(TextFaceOpenings()), TextOpenFaces());
  double made = 0, givenUp = 0;
  MusicSynthesised(made, givenUp);
  std::fprintf(stderr, "stats: music synthesised %.1f s of audio, %.1f s of it given up\n", made,
               givenUp);
}
}  // namespace

void StatsTick(int64_t) {
  if (!Opts.stats) return;
  double now = static_cast<double>(NowNs()) / 1e6;
  CpuUsage use = CpuUsageNow();
  // Timer1's deadline has not moved on yet: it is the one this tick answers.
  if (Lateness.size() < 10'000'000) Lateness.push_back(now - static_cast<double>(Timer1.due));
  WakeUpsNoteTick(Timer1.due * 1'000'000);
  double period = now - Last;
  // A gap of more than a second is a new game or a pause of the process, not a period.
  if (Last >= 0 && period < 1000.0 && Periods.size() < 10'000'000) {
    // Each game is judged by its own speed, not by the one in force at the end.
    double interval = std::max(0, Timer1.interval);
    Periods.push_back(period);
    Off.push_back(std::abs(period - interval));
    IntervalSum += interval;
    FirstInterval = FirstInterval < 0 || FirstInterval == interval ? interval : 0;
    ShortRun = period < Timer1.interval / 2.0 ? ShortRun + 1 : 0;
    ShortPeriods += ShortRun > 0;
    Bursts += ShortRun == 2;
    PlayWallMs += period;
    Play += use - LastUse;
  }
  Last = now;
  LastUse = use;
  // The memory in play, now and then: reading it costs more than a tick's work.
  if (Ticks++ % 1000 == 0) PeakPlayRssKb = std::max(PeakPlayRssKb, MemoryKb("VmRSS"));
}

void StatsPrint() {
  CpuUsage total = CpuUsageNow();
  PrintPacing(total.processMs);
  if (Headless()) {
    // On the virtual clock only the work counts: no window, no waiting.
    std::fprintf(stderr, "stats: headless, %llu ticks in %.3f s of CPU time, start-up included; ",
                 static_cast<unsigned long long>(Ticks), total.processMs / 1e3);
    std::fprintf(stderr, "memory VmRSS %ld kB, VmHWM %ld kB\n", MemoryKb("VmRSS"),
                 MemoryKb("VmHWM"));
    PrintTextAndMusic();
    return;
  }
  PrintWakeUps();
  // Outside play: from the first picture to the end, less the play.
  double age = ProcessAgeMs();
  const FirstPicture& first = WindowFirstPicture();
  double firstAge =
      first.ns >= 0 && age >= 0 ? age - static_cast<double>(NowNs() - first.ns) / 1e6 : -1;
  double restWall = firstAge >= 0 ? age - firstAge - PlayWallMs : -1;
  PrintUse("stats: play", PlayWallMs, Play);
  PrintUse("; outside play", restWall, total - Play - first.use);
  std::fprintf(stderr, "\nstats: first picture %.0f ms after start, cpu %.0f ms by then; ",
               firstAge, first.use.processMs);
  std::fprintf(stderr, "memory VmRSS %ld kB, in play up to %ld kB, VmHWM %ld kB\n",
               MemoryKb("VmRSS"), PeakPlayRssKb, MemoryKb("VmHWM"));
  PrintTextAndMusic();
}
