// The cost of a frame tick in a busy and a quiet scene, beside the irreducible work of every
// tick (the doubled copy, the clear and the upload of the client area) and the raster ops.
// The run ends with the ratio busy / irreducible of the medians.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>
#include "app/window.h"
#include "game/beam.h"
#include "game/random.h"
#include "game/state.h"
#include "game/tick.h"
#include "platform/clock.h"
#include "platform/keys.h"
#include "platform/text.h"
#include "platform/timers.h"
#include "platform/window.h"
#include "screens/screens.h"

namespace {
// Every array and scalar of the game state, so a scene can be put back before each tick.
struct Snapshot {
  Actor ship, option, enemies[26], shots[8], bullets[100], optShots[8];
  Star stars[20];
  TrailPoint trail[7];
  int16_t bulletSpeed, phase, screenMode, stageNo, stageTime, bulletCount, bulletMax, paused,
      bossReveal, laserOn, beamTime, optionFrame, combo, comboShow, maxCombo, bossEscaped;
  int32_t secret, score;
  uint8_t ringMode, charge;
  uint64_t rng;
};

Snapshot Take() {
  Snapshot s{};
  s.ship = Ship; s.option = Option;
  std::memcpy(s.enemies, Enemies, sizeof Enemies);
  std::memcpy(s.shots, Shots, sizeof Shots);
  std::memcpy(s.bullets, Bullets, sizeof Bullets);
  std::memcpy(s.optShots, OptShots, sizeof OptShots);
  std::memcpy(s.stars, Stars, sizeof Stars);
  std::memcpy(s.trail, Trail, sizeof Trail);
  s.bulletSpeed = BulletSpeed; s.phase = Phase; s.screenMode = ScreenMode; s.stageNo = StageNo;
  s.stageTime = StageTime; s.bulletCount = BulletCount; s.bulletMax = BulletMax; s.paused = Paused;
  s.bossReveal = BossReveal; s.laserOn = LaserOn; s.beamTime = BeamTime; s.optionFrame = OptionFrame;
  s.combo = Combo; s.comboShow = ComboShow; s.maxCombo = MaxCombo; s.bossEscaped = BossEscaped;
  s.secret = Secret; s.score = Score; s.ringMode = RingMode; s.charge = Charge;
  s.rng = RandomState();
  return s;
}

void Put(const Snapshot& s) {
  Ship = s.ship; Option = s.option;
  std::memcpy(Enemies, s.enemies, sizeof Enemies);
  std::memcpy(Shots, s.shots, sizeof Shots);
  std::memcpy(Bullets, s.bullets, sizeof Bullets);
  std::memcpy(OptShots, s.optShots, sizeof OptShots);
  std::memcpy(Stars, s.stars, sizeof Stars);
  std::memcpy(Trail, s.trail, sizeof Trail);
  BulletSpeed = s.bulletSpeed; Phase = s.phase; ScreenMode = s.screenMode; StageNo = s.stageNo;
  StageTime = s.stageTime; BulletCount = s.bulletCount; BulletMax = s.bulletMax; Paused = s.paused;
  BossReveal = s.bossReveal; LaserOn = s.laserOn; BeamTime = s.beamTime; OptionFrame = s.optionFrame;
  Combo = s.combo; ComboShow = s.comboShow; MaxCombo = s.maxCombo; BossEscaped = s.bossEscaped;
  Secret = s.secret; Score = s.score; RingMode = s.ringMode; Charge = s.charge;
  SetRandomState(s.rng);
}

void World() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  SetHeadless(true);
  std::string error;
  if (!TextInit("ＭＳ　Ｐゴシック", error)) std::fprintf(stderr, "no font: %s\n", error.c_str());
  PlaceSurface(Main_p, 0, -8, 384, 384, True, RGB(0, 0, 0));
  PlaceSurface(Mk_p, 0, 0, 192, 136, False, RGB(0, 0, 0));
  Mk_p.fillColour = RGB(255, 255, 255);
  PlaceSurface(Mm, 0, 0, 128, 32, False, RGB(255, 255, 255));
  PlaceSurface(Mt, 0, 0, 144, 32, False, RGB(255, 255, 255));
  PlaceSurface(Mb, 0, 0, 192, 128, False, RGB(255, 255, 255));
  Randomize(1);
  Speed = 10;
  ResetGame();
  StartGame();
  CurrentScreen = Screen::Play;
  TimerEnable(Timer1, false);
}

// The first stage in its boss fight: the laser firing, 98 bullets, 24 enemies, the beam at
// level 4 and a combo on display.
Snapshot BusyScene() {
  World();
  StartGame();
  Phase = 2; StageNo = 0; StageTime = 1061;  // b = 11: the laser fires
  LaserOn = True;
  Actor& boss = Enemies[BossIndex];
  boss = {160, 64, 0, 1, 0, 10, 0, 0, 1, 0, 200, 0};
  for (int i = 0; i < 24; ++i)
    Enemies[i] = {int16_t(60 + (i % 6) * 20), int16_t(20 + (i / 6) * 25), -1, 0, 0, 20, uint8_t(i % 4),
                  2, 1, 0, 30000, 0};
  for (int i = 0; i < 98; ++i)
    Bullets[i] = {int16_t(20 + (i * 7) % 160), int16_t(10 + (i * 13) % 110), -1, 1, 0, 0, 0, 0, 1, 0, 0, 0};
  BulletCount = 98; BulletMax = 99;
  Ship = {40, 64, 0, 0, 0, 0, 0, 0, 1, 0, 3, 0};
  Charge = 20; BeamTime = 20;
  Combo = 12; ComboShow = 40;
  Score = 123456;
  KeyPressed(88, false);  // X: charging in reach of the enemies
  return Take();
}

Snapshot QuietScene() {
  World();
  StartGame();
  StageTime = 250; Phase = 1;
  Ship = {60, 64, 0, 0, 0, 0, 0, 0, 1, 0, 3, 0};
  for (int i = 0; i < 5; ++i) Enemies[i] = {int16_t(150 + 10 * i), 30, 0, 0, 0, 20, 0, 0, 1, 0, 5, 0};
  return Take();
}

void RunTicks(benchmark::State& state, const Snapshot& scene) {
  for (auto _ : state) {
    Put(scene);
    ScreenMode = 1;
    auto start = std::chrono::steady_clock::now();
    GameTick();
    auto end = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
}

void BM_TickBusy(benchmark::State& state) { RunTicks(state, BusyScene()); }
void BM_TickQuiet(benchmark::State& state) { RunTicks(state, QuietScene()); }

void BM_Irreducible(benchmark::State& state) {
  World();
  Surface client;
  for (auto _ : state) {
    StretchBlt(Main_p, 0, 0, 384, 256, Mk_p, 0, 0, 192, 128, SRCCOPY);
    ClearSurface(Mk_p);
    ComposeClient(Main_p, client);
    benchmark::DoNotOptimize(client.px.data());
  }
}

void BM_MaskedSprite16(benchmark::State& state) {
  World();
  for (auto _ : state) MaskedSprite(Mk_p, 80, 60, 16, 16, Mt, 0, 0, 0, 16);
}
void BM_MaskedSprite64(benchmark::State& state) {
  World();
  for (auto _ : state) MaskedSprite(Mk_p, 128, 32, 64, 64, Mb, 0, 0, 0, 64);
}
void BM_Circle(benchmark::State& state) {
  World();
  int r = static_cast<int>(state.range(0));
  for (auto _ : state) Circle(Mk_p, 96, 64, r, RGB(255, 0, 0));
}
void BM_FilledBox(benchmark::State& state) {
  World();
  for (auto _ : state) FilledBox(Mk_p, 56, 48, 196, 80, RGB(255, 255, 255));
}
void BM_Line(benchmark::State& state) {
  World();
  for (auto _ : state) Line(Mk_p, 40, 64, 100, 30, RGB(255, 255, 255));
}
void BM_PSet(benchmark::State& state) {
  World();
  for (auto _ : state) PSet(Mk_p, 100, 60, RGB(200, 200, 255));
}
void BM_PrintAtCached(benchmark::State& state) {
  World();
  for (auto _ : state) PrintAt("0123450", 230, 10, 15, RGB(0, 255, 0));
}

// Pacing: 100 periods of 10 ms, on absolute deadlines and with a timer that reschedules
// from the moment it woke, as a plain SDL timer does. Reports the drift per period.
template <bool Absolute>
void BM_Pacing(benchmark::State& state) {
  using namespace std::chrono;
  const auto period = milliseconds(10);
  for (auto _ : state) {
    auto start = steady_clock::now();
    auto due = start + period;
    for (int i = 0; i < 100; ++i) {
      std::this_thread::sleep_until(due);
      due = Absolute ? due + period : steady_clock::now() + period;
    }
    double elapsed = duration<double, std::milli>(steady_clock::now() - start).count();
    state.counters["drift_ms_per_period"] = (elapsed - 1000.0) / 100.0;
  }
}

BENCHMARK(BM_TickBusy)->UseManualTime()->MinTime(0.5);
BENCHMARK(BM_TickQuiet)->UseManualTime()->MinTime(0.5);
BENCHMARK(BM_Irreducible)->MinTime(0.5);
BENCHMARK(BM_MaskedSprite16);
BENCHMARK(BM_MaskedSprite64);
BENCHMARK(BM_Circle)->Arg(2)->Arg(25)->Arg(256);
BENCHMARK(BM_FilledBox);
BENCHMARK(BM_Line);
BENCHMARK(BM_PSet);
BENCHMARK(BM_PrintAtCached);
BENCHMARK(BM_Pacing<true>)->Name("BM_PacingAbsolute")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pacing<false>)->Name("BM_PacingRescheduling")->Iterations(1)->Unit(benchmark::kMillisecond);

// Keeps the medians (or the single runs) by name so the ratio can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  std::map<std::string, double> times;
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& r : runs) {
      std::string name = r.benchmark_name();
      bool aggregate = r.run_type == Run::RT_Aggregate;
      if (aggregate && r.aggregate_name != "median") continue;
      std::string base = name.substr(0, name.find('_', 3) == std::string::npos ? name.size() : name.size());
      if (aggregate) base = name.substr(0, name.rfind('_'));
      if (aggregate || !times.count(base)) times[base] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
};
}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  auto busy = reporter.times.find("BM_TickBusy/min_time:0.500/manual_time");
  auto quiet = reporter.times.find("BM_TickQuiet/min_time:0.500/manual_time");
  auto base = reporter.times.find("BM_Irreducible/min_time:0.500");
  if (busy != reporter.times.end() && base != reporter.times.end() && base->second > 0)
    std::printf("ratio busy tick / irreducible work: %.2f\n", busy->second / base->second);
  if (quiet != reporter.times.end() && base != reporter.times.end() && base->second > 0)
    std::printf("ratio quiet tick / irreducible work: %.2f\n", quiet->second / base->second);
  benchmark::Shutdown();
}
