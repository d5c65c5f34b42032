// The cost of a frame tick in a busy and a quiet scene, beside the irreducible work of every
// tick (the doubled copy, the clear and the client area's rows into a window-format buffer),
// the raster ops at the sizes play uses, the window loop's pacing against a rescheduling timer,
// and the headless run of a whole recorded game. Counts the heap allocations of every tick.
// Ends with the ratios of one run.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <vector>
#include "game/beam.h"
#include "game/random.h"
#include "game/state.h"
#include "game/tick.h"
#include "platform/input/input.h"
#include "platform/loop/loop.h"
#include "platform/loop/wait.h"
#include "platform/text/text.h"
#include "platform/time/time.h"
#include "platform/video/video.h"
#include "platform/video/window.h"
#include "screens/screens.h"
#include "sound/media.h"

// Heap allocations made by the thread that runs the ticks. The C libraries (SDL_ttf, the
// mixer) allocate with malloc, so malloc itself is counted where the C library lets it be
// replaced (glibc, without a sanitizer that replaces it first); operator new always.
thread_local uint64_t Allocations = 0;

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
extern "C" {
void* __libc_malloc(size_t n);
void* __libc_calloc(size_t n, size_t size);
void* __libc_realloc(void* p, size_t n);
void __libc_free(void* p);
void* malloc(size_t n) noexcept {
  ++Allocations;
  return __libc_malloc(n);
}
void* calloc(size_t n, size_t size) noexcept {
  ++Allocations;
  return __libc_calloc(n, size);
}
void* realloc(void* p, size_t n) noexcept {
  ++Allocations;
  return __libc_realloc(p, n);
}
}
constexpr bool CountsMalloc = true;
static void* RawAllocate(size_t n) { return __libc_malloc(n); }
static void RawFree(void* p) { __libc_free(p); }
#else
constexpr bool CountsMalloc = false;
static void* RawAllocate(size_t n) { return std::malloc(n); }
static void RawFree(void* p) { std::free(p); }
#endif

void* operator new(size_t n) {
  ++Allocations;
  if (void* p = RawAllocate(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) { return operator new(n); }
// The aligned forms too (the surfaces' pixels use them), so that no allocation escapes the count.
void* operator new(size_t n, std::align_val_t a) {
  ++Allocations;
  size_t align = static_cast<size_t>(a);
  if (void* p = std::aligned_alloc(align, (std::max<size_t>(n, 1) + align - 1) / align * align))
    return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n, std::align_val_t a) { return operator new(n, a); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p) noexcept { RawFree(p); }
void operator delete[](void* p) noexcept { RawFree(p); }
void operator delete(void* p, size_t) noexcept { RawFree(p); }
void operator delete[](void* p, size_t) noexcept { RawFree(p); }

namespace {
using Clock = std::chrono::steady_clock;

// Every part of the game state a tick can change, so a scene can be put back before each tick.
struct Snapshot {
  Actor ship, option, enemies[26], shots[8], bullets[100], optShots[8];
  Star stars[20];
  TrailPoint trail[7];
  int16_t bulletSpeed, phase, screenMode, stageNo, stageTime, bulletCount, bulletMax, paused,
      bossReveal, laserOn, beamTime, optionFrame, combo, comboShow, maxCombo, bossEscaped;
  int32_t secret, score;
  uint8_t ringMode, charge;
  uint64_t rng;
  Timer timer2;
};

// clang-format off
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
  s.timer2 = Timer2;
  return s;
}
// clang-format on

// clang-format off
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
  Timer2 = s.timer2;
}
// clang-format on

void LoadSheetIfBuilt(Surface& s, const char* name) {
  std::string path = std::string(T5_BINARY_DIR) + "/" + name;
  if (!LoadSheet(s, path))
    std::fprintf(stderr, "bench: no %s, the sheet stays blank\n", path.c_str());
}

// A number's glyphs and each pair of neighbouring digits are checked against SDL_ttf the
// first time they are seen at a size; after a minute of play they all have been. The same
// here, at every size the status line and the combo display print in, so that a tick is
// measured as it runs in play.
void WarmNumbers() {
  Surface scratch;
  SurfaceResize(scratch, 384, 128);
  for (int size : {10, 15, 20, 21, 22, 25, 26, 27, 28, 29, 30})
    // Every pair twice over: the first few lines at a size are rasterized whole and cached,
    // so their pairs are checked only when they come again in a new line.
    for (int i = 0; i < 300; ++i)
      DrawText(scratch,
               " " + std::to_string(i / 100) + std::to_string(i / 10 % 10) +
                   std::to_string(i % 10) + "0p\xC3\x97 ",
               0, 0, size, 0xFFFFFF);
}

void World() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  SetHeadless(true);
  std::string error;
  if (!TextInit("ＭＳ　Ｐゴシック", error))
    std::fprintf(stderr, "bench: no font: %s\n", error.c_str());
  PlaceSurfaces();
  LoadSheetIfBuilt(Mm, "my.bmp");
  LoadSheetIfBuilt(Mt, "zako.bmp");
  LoadSheetIfBuilt(Mb, "boss.bmp");
  Randomize(1);
  Speed = 10;
  ResetGame();
  StartGame();
  TimerEnable(Timer1, false);
  WarmNumbers();
}

// The first boss in its laser's full width, 98 bullets (all the table allows with one
// record free), 24 enemies, the beam at level 4 reaching the lower two rows of enemies, and
// a combo on display. The ship flies below the laser and clear of every bullet and enemy.
Snapshot BusyScene() {
  World();
  ResetGame();
  StartGame();
  TimerEnable(Timer1, false);
  TimerEnable(Timer2, false);
  Phase = 2;
  StageNo = 0;
  StageTime = 1061;  // the next tick is 12 ticks into the laser's cycle: full width
  LaserOn = True;
  Enemies[BossIndex] = {160, 40, 0, 1, 0, 10, 0, 0, 1, 0, 200, 0};
  // clang-format off
  for (int i = 0; i < 24; ++i)
    Enemies[i] = {int16_t(70 + (i % 6) * 22), int16_t(16 + (i / 6) * 28), -1, 0, 0, 20,
                  uint8_t(i % 4), 2, 1, 0, 30000, 0};
  // clang-format on
  for (int i = 0; i < 98; ++i)
    Bullets[i] = {
        int16_t(64 + (i * 37) % 126), int16_t(6 + (i * 53) % 120), -1, 1, 0, 0, 0, 0, 1, 0, 0, 0};
  BulletCount = 98;
  BulletMax = 99;
  Ship = {40, 90, 0, 0, 0, 0, 0, 0, 1, 0, 3, 0};
  Option = {40, 90, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  for (auto& p : Trail) p = {40, 90};
  Charge = 20;
  BeamTime = 20;
  Combo = 12;
  ComboShow = 40;
  Score = 123456;
  return Take();
}

// Early in the first stage: a wave of five coming in, nothing firing, no combo.
Snapshot QuietScene() {
  World();
  ResetGame();
  StartGame();
  TimerEnable(Timer1, false);
  TimerEnable(Timer2, false);
  StageTime = 250;
  Phase = 1;
  Ship = {60, 64, 0, 0, 0, 0, 0, 0, 1, 0, 3, 0};
  for (int i = 0; i < 5; ++i)
    Enemies[i] = {int16_t(150 + 10 * i), 30, 0, 0, 0, 20, 0, 0, 1, 0, 5, 0};
  return Take();
}

int Busy(const Actor* table, int n) {
  int busy = 0;
  for (int i = 0; i < n; ++i) busy += table[i].state != 0;
  return busy;
}

// Plays one tick of each scene and checks it is the scene it claims to be; a benchmark of
// the wrong scene would measure nothing useful. Ends the run when one is not.
void CheckScenes() {
  Snapshot busy = BusyScene();
  Put(busy);
  int levelBefore = BeamTime / 5;
  GameTick();
  ComboTick();
  int bullets = Busy(Bullets, 100), enemies = Busy(Enemies, 24), phase = StageTime % 150;
  bool beamFired = Ship.state == 1 && BeamTime == busy.beamTime - 1 && Charge == busy.charge - 1;
  bool laserFiring = LaserOn == True && phase >= 10 && phase <= 34;
  std::printf(
      "busy scene after one tick: phase %d, boss state %d, laser %s (cycle %d), beam level %d %s, "
      "bullets busy %d, enemies active %d, Timer2 %s, combo %d, score text %s\n",
      Phase, Enemies[BossIndex].state, laserFiring ? "firing" : "off", phase, levelBefore,
      beamFired ? "fired" : "NOT fired", bullets, enemies, Timer2.enabled ? "running" : "off",
      Combo, ScoreText(Score).c_str());
  bool ok = Phase == 2 && Enemies[BossIndex].state == 1 && laserFiring && levelBefore == 4 &&
            beamFired && bullets == 98 && enemies == 24 && Timer2.enabled && Combo > busy.combo &&
            ScreenMode == 1;
  Snapshot quiet = QuietScene();
  Put(quiet);
  GameTick();
  int quietEnemies = Busy(Enemies, 24), quietBullets = Busy(Bullets, 100);
  std::printf(
      "quiet scene after one tick: phase %d, enemies active %d, bullets busy %d, beam %d, Timer2 "
      "%s\n",
      Phase, quietEnemies, quietBullets, BeamTime, Timer2.enabled ? "running" : "off");
  ok = ok && Phase == 1 && quietEnemies <= 5 && quietBullets == 0 && BeamTime == 0 &&
       !Timer2.enabled && ScreenMode == 1;
  if (ok) return;
  std::fprintf(stderr, "bench: a scene is not what it claims to be\n");
  std::exit(1);
}

// Per-iteration times of one benchmark, kept by name for the summary.
struct Spread {
  double median = 0, p99 = 0, max = 0;
  uint64_t allocations = 0, iterations = 0;  // heap allocations inside the timed bodies
};
std::map<std::string, Spread> Spreads;

double Percentile(std::vector<double>& v, double p) {
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
  std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(i), v.end());
  return v[i];
}

// Times body in every iteration (prepare runs untimed before it) and reports the median, the
// 99th percentile and the worst iteration beside the mean.
void Timed(benchmark::State& state, const char* key, const std::function<void(int64_t)>& prepare,
           const std::function<void()>& body) {
  std::vector<double> ns;
  ns.reserve(static_cast<size_t>(state.max_iterations));
  int64_t i = 0;
  uint64_t allocations = 0;
  for (auto _ : state) {
    prepare(i++);
    uint64_t before = Allocations;
    auto start = Clock::now();
    body();
    auto end = Clock::now();
    allocations += Allocations - before;
    double t = std::chrono::duration<double, std::nano>(end - start).count();
    ns.push_back(t);
    state.SetIterationTime(t / 1e9);
  }
  if (ns.empty()) return;
  Spread s;
  s.allocations = allocations;
  s.iterations = ns.size();
  state.counters["allocs_per_iter"] =
      static_cast<double>(allocations) / static_cast<double>(ns.size());
  s.max = *std::max_element(ns.begin(), ns.end());
  s.p99 = Percentile(ns, 0.99);
  s.median = Percentile(ns, 0.5);
  state.counters["p50_us"] = s.median / 1e3;
  state.counters["p99_us"] = s.p99 / 1e3;
  state.counters["max_us"] = s.max / 1e3;
  Spreads[key] = s;
}

// The busy tick, the score different in every iteration as while the beam kills: the score
// text is a new string every time.
void BM_TickBusy(benchmark::State& state) {
  static const Snapshot scene = BusyScene();
  Timed(
      state, "busy",
      [](int64_t i) {
        Put(scene);
        Score = scene.score + static_cast<int32_t>(i % 500000);
      },
      [] { GameTick(); });
}

// The same with the Timer2 event that follows it (the combo display, at the same interval),
// the combo different every time too: every text of the tick and of the display is new.
void BM_TickBusyAndCombo(benchmark::State& state) {
  static const Snapshot scene = BusyScene();
  Timed(
      state, "busyCombo",
      [](int64_t i) {
        Put(scene);
        Score = scene.score + static_cast<int32_t>(i % 500000);
        Combo = static_cast<int16_t>(scene.combo + i % 20000);
      },
      [] {
        GameTick();
        ComboTick();
      });
}

// The busy tick with the score unchanged: the status line comes from the text cache.
void BM_TickBusySameScore(benchmark::State& state) {
  static const Snapshot scene = BusyScene();
  Timed(
      state, "busySame", [](int64_t) { Put(scene); }, [] { GameTick(); });
}

void BM_TickQuiet(benchmark::State& state) {
  static const Snapshot scene = QuietScene();
  Timed(
      state, "quiet", [](int64_t) { Put(scene); }, [] { GameTick(); });
}

// One Timer2 event of a running combo whose number changed since the last.
void BM_ComboTick(benchmark::State& state) {
  World();
  Timed(
      state, "combo",
      [](int64_t i) {
        Combo = static_cast<int16_t>(100 + i % 20000);
        ComboShow = 40;
      },
      [] { ComboTick(); });
}

// The same with the combo unchanged: only the drawing of texts already rasterized.
void BM_ComboTickSameText(benchmark::State& state) {
  World();
  Timed(
      state, "comboSame",
      [](int64_t) {
        Combo = 100;
        ComboShow = 40;
      },
      [] { ComboTick(); });
}

// What every tick costs whatever happens in it: the doubled copy, the clear, and the client
// area's rows into a buffer laid out as the window's XRGB8888 surface.
std::vector<uint32_t> WindowRows(static_cast<size_t>(ClientWidth) * ClientHeight);
void Irreducible() {
  StretchBlt(Main_p, 0, 0, 384, 256, Mk_p, 0, 0, 192, 128, SRCCOPY);
  ClearSurface(Mk_p);
  ComposeClientRows(Main_p, WindowRows.data(), ClientWidth, ClientWidth, ClientHeight);
  benchmark::DoNotOptimize(WindowRows.data());
}

void BM_Irreducible(benchmark::State& state) {
  World();
  Timed(
      state, "irreducible", [](int64_t) {}, Irreducible);
}

// The busy tick and the irreducible work in turn, so both see the same machine; the ratio of
// their medians is the figure that matters on a loaded machine.
void BM_BusyOverIrreducible(benchmark::State& state) {
  static const Snapshot scene = BusyScene();
  std::vector<double> tick, base;
  int64_t i = 0;
  for (auto _ : state) {
    Put(scene);
    Score = scene.score + static_cast<int32_t>(i % 500000);
    Combo = static_cast<int16_t>(scene.combo + i++ % 20000);
    auto t0 = Clock::now();
    GameTick();
    ComboTick();
    auto t1 = Clock::now();
    Irreducible();
    auto t2 = Clock::now();
    tick.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    base.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count());
  }
  if (tick.empty()) return;
  double ratio = Percentile(tick, 0.5) / Percentile(base, 0.5);
  state.counters["ratio_median"] = ratio;
  Spreads["turn"] = {ratio, 0, 0};
}

// One plain copy of the client area's 384 x 250 pixels of the display: the fixed floor the
// tick is measured against, which no change to the drawing can make faster.
std::vector<uint32_t> PlainTarget(static_cast<size_t>(ClientWidth) * ClientHeight);
void PlainCopy() {
  std::memcpy(PlainTarget.data(), Main_p.px.data() + 8 * static_cast<size_t>(Main_p.width),
              PlainTarget.size() * 4);
  benchmark::DoNotOptimize(PlainTarget.data());
  benchmark::ClobberMemory();
}

void BM_PlainCopy(benchmark::State& state) {
  World();
  Timed(
      state, "plainCopy", [](int64_t) {}, PlainCopy);
}

// The calling thread's CPU time in ns: unlike the wall clock, it stops while another
// process has the CPU, which on a loaded machine is most of a spread.
double ThreadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e9 + static_cast<double>(ts.tv_nsec);
}

// The busy tick with its Timer2 event and the plain copy in turn, as above, by the wall clock
// and by the thread's CPU time.
void BM_BusyOverPlainCopy(benchmark::State& state) {
  static const Snapshot scene = BusyScene();
  std::vector<double> tick, base, tickCpu, baseCpu;
  int64_t i = 0;
  for (auto _ : state) {
    Put(scene);
    Score = scene.score + static_cast<int32_t>(i % 500000);
    Combo = static_cast<int16_t>(scene.combo + i++ % 20000);
    double c0 = ThreadCpuNs();
    auto t0 = Clock::now();
    GameTick();
    ComboTick();
    auto t1 = Clock::now();
    double c1 = ThreadCpuNs();
    PlainCopy();
    auto t2 = Clock::now();
    double c2 = ThreadCpuNs();
    tick.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    base.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count());
    tickCpu.push_back(c1 - c0);
    baseCpu.push_back(c2 - c1);
  }
  if (tick.empty()) return;
  double copy = Percentile(base, 0.5), median = Percentile(tick, 0.5), p99 = Percentile(tick, 0.99);
  double cpuRatio = Percentile(tickCpu, 0.5) / Percentile(baseCpu, 0.5);
  state.counters["ratio_median"] = median / copy;
  state.counters["cpu_ratio_median"] = cpuRatio;
  state.counters["tick_p99_us"] = p99 / 1e3;
  state.counters["tick_cpu_p99_us"] = Percentile(tickCpu, 0.99) / 1e3;
  Spreads["turnPlain"] = {median / copy, p99, copy};
  Spreads["turnPlainCpu"] = {cpuRatio, Percentile(tickCpu, 0.99), Percentile(baseCpu, 0.5)};
}

// The raster ops at the sizes play uses.
void BM_MaskedSprite(benchmark::State& state) {  // bullet 8, enemy 16, ship 32, boss 64
  World();
  int w = static_cast<int>(state.range(0));
  for (auto _ : state) MaskedSprite(Mk_p, 80, 40, w, w, Mb, 0, 0, 0, 64);
}
void BM_Circle(benchmark::State& state) {  // shot 2, spark 4, burst 9, beam end 16, aura 25
  World();
  int r = static_cast<int>(state.range(0));
  for (auto _ : state) Circle(Mk_p, 96, 64, r, RGB(255, 0, 0));
}
void BM_FilledBox(benchmark::State& state) {  // a gauge cell, the beam at level 4, the laser
  World();
  int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  for (auto _ : state) FilledBox(Mk_p, 196 - w, 40, 196, 40 + h, RGB(255, 255, 0));
}
void BM_FramedBox(benchmark::State& state) {  // one gauge cell
  World();
  for (auto _ : state) FramedBox(Mk_p, 30, 4, 33, 9, RGB(0, 0, 0));
}
void BM_Line(benchmark::State& state) {  // a charging line
  World();
  for (auto _ : state) Line(Mk_p, 40, 64, 60, 44, RGB(255, 255, 255));
}
void BM_PSet(benchmark::State& state) {
  World();
  for (auto _ : state) PSet(Mk_p, 100, 60, RGB(200, 200, 255));
}
void BM_StretchDouble(benchmark::State& state) {
  World();
  for (auto _ : state) StretchBlt(Main_p, 0, 0, 384, 256, Mk_p, 0, 0, 192, 128, SRCCOPY);
}

// The doubling with the caches full of other work, as a tick finds them 10 ms after the last.
void BM_StretchDoubleCold(benchmark::State& state) {
  World();
  static std::vector<uint64_t> other(size_t{48} << 20 >> 3);  // more than the last-level cache
  Surface display;
  SurfaceResize(display, 384, 384);
  Timed(
      state, "doubleCold",
      [&](int64_t i) {
        for (size_t k = 0; k < other.size(); k += 8) other[k] += static_cast<uint64_t>(i);
        benchmark::ClobberMemory();
      },
      [&] { StretchBlt(display, 0, 0, 384, 256, Mk_p, 0, 0, 192, 128, SRCCOPY); });
}
void BM_ClearWork(benchmark::State& state) {
  World();
  for (auto _ : state) ClearSurface(Mk_p);
}
void BM_ComposeClient(benchmark::State& state) {
  World();
  for (auto _ : state) {
    ComposeClientRows(Main_p, WindowRows.data(), ClientWidth, ClientWidth, ClientHeight);
    benchmark::DoNotOptimize(WindowRows.data());
  }
}
// The status line as every tick prints it: spare ships at size 10, the score at size 15.
void BM_StatusTextSame(benchmark::State& state) {
  World();
  for (auto _ : state) {
    PrintAt("\xC3\x97 2", 350, 10, 10, RGB(0, 255, 255));
    PrintAt("0123450", 230, 10, 15, RGB(0, 255, 0));
  }
}
void BM_StatusTextNewScore(benchmark::State& state) {
  World();
  int32_t score = 100000;
  for (auto _ : state) {
    PrintAt("\xC3\x97 2", 350, 10, 10, RGB(0, 255, 255));
    PrintAt(ScoreText(score++), 230, 10, 15, RGB(0, 255, 0));
  }
}

// Pacing: periods of 10 ms slept the way the window loop sleeps, on absolute deadlines and
// rescheduled from the moment of waking as a plain periodic timer is. Reports the drift per
// period and the 99th percentile of |period - 10 ms|.
constexpr int PacingPeriods = 500;
constexpr int64_t PeriodNs = 10'000'000;
bool HaveDisplay = false;

template <bool Absolute>
void BM_Pacing(benchmark::State& state) {
  SetHeadless(false);
  for (auto _ : state) {
    std::vector<double> off, late;
    int64_t start = NowNs(), due = start + PeriodNs, last = start;
    for (int i = 0; i < PacingPeriods; ++i) {
      while (WaitForEventUntil(due)) DiscardEvents();
      int64_t woke = NowNs();
      off.push_back(std::abs(static_cast<double>(woke - last - PeriodNs)) / 1e6);
      late.push_back(static_cast<double>(woke - due) / 1e6);
      last = woke;
      due = Absolute ? due + PeriodNs : woke + PeriodNs;
    }
    double drift = static_cast<double>(last - start - int64_t{PacingPeriods} * PeriodNs) / 1e6;
    state.counters["drift_ms_per_period"] = drift / PacingPeriods;
    state.counters["p99_abs_dev_ms"] = Percentile(off, 0.99);
    state.counters["late_p50_ms"] = Percentile(late, 0.5);
    state.counters["late_p99_ms"] = Percentile(late, 0.99);
    state.counters["late_max_ms"] = *std::max_element(late.begin(), late.end());
    Spreads[Absolute ? "absolute" : "rescheduling"] = {drift / PacingPeriods, Percentile(off, 0.99),
                                                       0};
  }
  SetHeadless(true);
}

// One picture into the shown window: the client area's rows into the window's surface and
// its upload to the X server. Only with a display.
void BM_Present(benchmark::State& state) {
  if (!HaveDisplay) {
    state.SkipWithError("no X display");
    return;
  }
  World();
  WindowShow();
  for (auto _ : state) {
    ++Main_p.version;
    WindowPresent(Main_p);
    WindowFlush();
  }
}

// The frame's way into the window at 1x as it was before the window could be scaled (the
// client rows composed in one loop), kept here to measure the scaled path's 1x case beside it.
void ComposeClientRowsBefore(const Surface& display, uint32_t* px, int pitch, int width,
                             int height) {
  const uint32_t back = display.backColour;
  int x0 = std::clamp(display.left, 0, width);
  int x1 = std::clamp(display.left + display.width, 0, width);
  for (int y = 0; y < height; ++y) {
    uint32_t* row = px + static_cast<size_t>(y) * pitch;
    int sy = y - display.top;
    if (sy < 0 || sy >= display.height || x0 >= x1) {
      std::fill(row, row + width, back);
      continue;
    }
    std::fill(row, row + x0, back);
    const uint32_t* src =
        &display.px[static_cast<size_t>(sy) * display.width + (x0 - display.left)];
    std::copy(src, src + (x1 - x0), row + x0);
    std::fill(row + x1, row + width, back);
  }
}

// The 1x frame work (the doubled copy, the clear, the client rows into a window-format
// buffer) through the client rows both present paths take and through the ones before them,
// in turn, so that both see the same machine: the ratio of their medians is the figure.
void BM_FrameWork1xNowOverBefore(benchmark::State& state) {
  World();
  std::vector<double> now, before;
  for (auto _ : state) {
    auto t0 = Clock::now();
    StretchBlt(Main_p, 0, 0, 384, 256, Mk_p, 0, 0, 192, 128, SRCCOPY);
    ClearSurface(Mk_p);
    ComposeClientRows(Main_p, WindowRows.data(), ClientWidth, ClientWidth, ClientHeight);
    benchmark::DoNotOptimize(WindowRows.data());
    auto t1 = Clock::now();
    StretchBlt(Main_p, 0, 0, 384, 256, Mk_p, 0, 0, 192, 128, SRCCOPY);
    ClearSurface(Mk_p);
    ComposeClientRowsBefore(Main_p, WindowRows.data(), ClientWidth, ClientWidth, ClientHeight);
    benchmark::DoNotOptimize(WindowRows.data());
    auto t2 = Clock::now();
    now.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
    before.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count());
  }
  if (now.empty()) return;
  double a = Percentile(now, 0.5), b = Percentile(before, 0.5);
  state.counters["now_p50_us"] = a / 1e3;
  state.counters["before_p50_us"] = b / 1e3;
  state.counters["now_over_before"] = a / b;
  Spreads["frame1x"] = {a / b, a, b};
}

// One picture into the shown window at a scale, by each path: SDL's renderer (a streaming
// texture SDL scales), and one shared-memory upload of the picture that the X server scales
// (the window's default under X). Only with a display.
void BM_PresentScaled(benchmark::State& state) {
  if (!HaveDisplay) {
    state.SkipWithError("no X display");
    return;
  }
  World();
  int k = static_cast<int>(state.range(0));
  auto path = static_cast<PresentPath>(state.range(1));
  const char* names[] = {"renderer", "x11"};
  WindowShow();
  WindowSetSize(k * ClientWidth, k * ClientHeight);
  WindowUsePresentPath(path);
  // Presents come a tick apart in play, not back to back: the server has had the time.
  Timed(
      state, (names[state.range(1)] + std::to_string(k)).c_str(),
      [](int64_t) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ++Main_p.version;
        WindowPresent(Main_p);
      },
      [] { WindowFlush(); });
  WindowUsePresentPath(PresentPath::X11);
  WindowSetSize(ClientWidth, ClientHeight);
}

// What the window's thread spends when the game opens a piece and starts it (the boss music
// at StageTime 1000, a piece looping): the mixer on SDL's dummy driver, the audio made
// elsewhere.
void BM_OpenMusic(benchmark::State& state) {
  std::string piece = std::string(T5_BINARY_DIR) + "/boss.mid";
  const char* driver = std::getenv("SDL_AUDIODRIVER");
  std::string was = driver ? driver : "";
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  SetHeadless(false);
  bool opened = MediaInit();
  if (was.empty()) unsetenv("SDL_AUDIODRIVER");
  else setenv("SDL_AUDIODRIVER", was.c_str(), 1);
  if (!opened) {
    SetHeadless(true);
    state.SkipWithError("no audio device");
    return;
  }
  std::vector<double> took;
  for (auto _ : state) {
    auto start = Clock::now();
    MMCbgm.Command("Close");
    MMCbgm.DeviceType = "Sequencer";
    MMCbgm.FileName = piece;
    MMCbgm.Command("Open");
    MMCbgm.Command("Play");
    took.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    if (MMCbgm.Mode() != MCI_MODE_PLAY) {
      state.SkipWithError("boss.mid did not play");
      break;
    }
  }
  MMCbgm.Command("Close");
  MediaShutdown();
  SetHeadless(true);
  if (took.empty()) return;
  state.counters["p50_us"] = Percentile(took, 0.5);
  state.counters["max_us"] = *std::max_element(took.begin(), took.end());
  Spreads["openMusic"] = {Percentile(took, 0.5), Percentile(took, 0.99),
                          *std::max_element(took.begin(), took.end())};
}

// A whole recorded game (the first stage beaten, the extra stage reached) verified by the
// headless run, start-up included, beside the start-up alone.
double RunHeadless(const std::string& args, long* ticks) {
  std::string command = std::string(T5_BINARY_DIR) + "/type5806 --headless " + args + " 2>&1";
  auto start = Clock::now();
  FILE* p = popen(command.c_str(), "r");
  if (!p) return -1;
  char line[512];
  while (std::fgets(line, sizeof line, p))
    if (ticks) std::sscanf(line, "verified: %ld ticks", ticks);
  int status = pclose(p);
  double s = std::chrono::duration<double>(Clock::now() - start).count();
  return status == 0 ? s : -1;
}

void BM_HeadlessGame(benchmark::State& state) {
  std::string record = std::string(T5_SOURCE_DIR) + "/tests/replays/stage1.rec";
  std::string empty = "/dev/null";
  for (auto _ : state) {
    long ticks = 0;
    double whole = RunHeadless("--replay " + record, &ticks);
    double startup = RunHeadless(empty, nullptr);
    if (whole < 0 || startup < 0 || ticks <= 0) {
      state.SkipWithError("the headless run failed");
      return;
    }
    state.counters["ticks"] = static_cast<double>(ticks);
    state.counters["startup_ms"] = startup * 1e3;
    state.counters["ticks_per_s"] = static_cast<double>(ticks) / whole;
    state.counters["ticks_per_s_after_startup"] =
        static_cast<double>(ticks) / std::max(whole - startup, 1e-6);
    // At Speed 10 a tick is 10 ms of play.
    state.counters["x_real_time"] = static_cast<double>(ticks) * 0.010 / whole;
    Spreads["headless"] = {static_cast<double>(ticks) / whole,
                           static_cast<double>(ticks) * 0.010 / whole, 0};
  }
}

BENCHMARK(BM_TickBusy)->UseManualTime();
BENCHMARK(BM_TickBusyAndCombo)->UseManualTime();
BENCHMARK(BM_TickBusySameScore)->UseManualTime();
BENCHMARK(BM_TickQuiet)->UseManualTime();
BENCHMARK(BM_ComboTick)->UseManualTime();
BENCHMARK(BM_ComboTickSameText)->UseManualTime();
BENCHMARK(BM_Irreducible)->UseManualTime();
BENCHMARK(BM_BusyOverIrreducible);
BENCHMARK(BM_PlainCopy)->UseManualTime();
BENCHMARK(BM_BusyOverPlainCopy);
BENCHMARK(BM_MaskedSprite)->Arg(8)->Arg(16)->Arg(32)->Arg(64);
BENCHMARK(BM_Circle)->Arg(2)->Arg(4)->Arg(9)->Arg(16)->Arg(25);
BENCHMARK(BM_FilledBox)->Args({4, 6})->Args({140, 33})->Args({196, 33});
BENCHMARK(BM_FramedBox);
BENCHMARK(BM_Line);
BENCHMARK(BM_PSet);
BENCHMARK(BM_StretchDouble);
BENCHMARK(BM_StretchDoubleCold)->Iterations(300)->UseManualTime();
BENCHMARK(BM_ClearWork);
BENCHMARK(BM_ComposeClient);
BENCHMARK(BM_StatusTextSame);
BENCHMARK(BM_StatusTextNewScore);
BENCHMARK(BM_Present);
BENCHMARK(BM_FrameWork1xNowOverBefore)->Iterations(20000);
BENCHMARK(BM_PresentScaled)->ArgsProduct({{1, 3, 4}, {0, 1}})->Iterations(1000)->UseManualTime();
BENCHMARK(BM_Pacing<true>)->Name("BM_PacingAbsolute")->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pacing<false>)
    ->Name("BM_PacingRescheduling")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenMusic)->Iterations(50);
BENCHMARK(BM_HeadlessGame)->Iterations(3)->Unit(benchmark::kMillisecond);

std::string LoadAverage() {
  FILE* f = std::fopen("/proc/loadavg", "r");
  char text[64] = "?";
  if (f) {
    if (!std::fgets(text, sizeof text, f)) std::strcpy(text, "?");
    std::fclose(f);
  }
  std::string s = text;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

std::string StartLoad;

// The window backend when there is a display, otherwise SDL's event queue alone.
bool StartVideo() {
  const char* driver = std::getenv("SDL_VIDEODRIVER");
  bool window =
      std::getenv("DISPLAY") && !(driver && std::strcmp(driver, "dummy") == 0) && VideoInit();
  if (!window) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (!VideoInit()) return false;
  }
  SetHeadless(false);
  std::string error;
  bool made = WindowCreate(error);
  SetHeadless(true);
  return window && made;
}

const Spread* Find(const std::string& key) {
  auto it = Spreads.find(key);
  return it == Spreads.end() ? nullptr : &it->second;
}

void PrintRatio(const char* what, const Spread* tick, const Spread* base) {
  if (!tick || !base || base->median <= 0) return;
  std::printf("%s / irreducible, medians: %.2f (p50 %.1f us, p99 %.1f us, max %.1f us)\n", what,
              tick->median / base->median, tick->median / 1e3, tick->p99 / 1e3, tick->max / 1e3);
}

void Summary() {
  const Spread* base = Find("irreducible");
  const Spread* turn = Find("turn");
  const Spread* absolute = Find("absolute");
  const Spread* resched = Find("rescheduling");
  const Spread* headless = Find("headless");
  std::printf("\nsummary (load average at the start: %s, at the end: %s)\n", StartLoad.c_str(),
              LoadAverage().c_str());
  if (base)
    std::printf("irreducible work: p50 %.1f us, p99 %.1f us\n", base->median / 1e3,
                base->p99 / 1e3);
  PrintRatio("busy tick", Find("busy"), base);
  PrintRatio("busy tick + Timer2 event", Find("busyCombo"), base);
  PrintRatio("quiet tick", Find("quiet"), base);
  if (turn)
    std::printf("busy tick + Timer2 event / irreducible taken in turn, ratio of medians: %.2f\n",
                turn->median);
  if (const Spread* plain = Find("turnPlain"))
    std::printf(
        "busy tick + Timer2 event / one plain copy of the 384 x 250 display taken in turn, ratio "
        "of "
        "medians: %.2f (tick p99 %.1f us, copy p50 %.1f us)\n",
        plain->median, plain->p99 / 1e3, plain->max / 1e3);
  if (const Spread* cpu = Find("turnPlainCpu"))
    std::printf(
        "the same by the thread's CPU time: ratio of medians %.2f (tick p99 %.1f us, copy p50 %.1f "
        "us)\n",
        cpu->median, cpu->p99 / 1e3, cpu->max / 1e3);
  for (const char* key : {"busyCombo", "busy", "quiet", "combo"})
    if (const Spread* t = Find(key))
      std::printf("heap allocations (%s) in %s: %llu in %llu ticks\n",
                  CountsMalloc ? "malloc and new" : "new only", key,
                  static_cast<unsigned long long>(t->allocations),
                  static_cast<unsigned long long>(t->iterations));
  if (absolute && resched)
    std::printf(
        "pacing (%s backend), drift per 10 ms period: absolute %.4f ms, rescheduling %.4f ms "
        "(%.0fx); "
        "p99 |period - 10 ms|: %.3f ms and %.3f ms\n",
        HaveDisplay ? "X11 window" : "event queue only", absolute->median, resched->median,
        std::abs(absolute->median) > 1e-9 ? resched->median / absolute->median : 0.0, absolute->p99,
        resched->p99);
  if (const Spread* cold = Find("doubleCold"))
    std::printf("the doubling copy with the caches cold, p50: %.1f us\n", cold->median / 1e3);
  if (const Spread* f = Find("frame1x"))
    std::printf(
        "1x frame work through the client rows / the rows before them, medians: %.3f "
        "(p50 %.1f us and %.1f us)\n",
        f->median, f->p99 / 1e3, f->max / 1e3);
  for (int k : {1, 3, 4})
    for (const char* path : {"renderer", "x11"})
      if (const Spread* p = Find(path + std::to_string(k)))
        std::printf(
            "present at %dx into the X11 window, %s: p50 %.0f us, p99 %.0f us, max %.0f us\n", k,
            std::string(path) == "x11" ? "scaled by the server from shared memory"
                                       : "SDL's renderer",
            p->median / 1e3, p->p99 / 1e3, p->max / 1e3);
  if (const Spread* open = Find("openMusic"))
    std::printf(
        "opening and starting a piece on the window's thread: p50 %.0f us, p99 %.0f us, max %.0f "
        "us\n",
        open->median, open->p99, open->max);
  if (headless)
    std::printf("headless whole game: %.0f ticks/s with drawing, %.0fx real time at Speed 10\n",
                headless->median, headless->p99);
}
}  // namespace

// A count of 0 means something only if the counter sees allocations: two by new, one by the
// C library on its own behalf, one aligned for a surface's pixels.
static void CheckAllocationCounter() {
  uint64_t before = Allocations;
  auto* p = new std::vector<int>(3);
  benchmark::DoNotOptimize(p);
  delete p;
  char* copy = strdup("counted");
  benchmark::DoNotOptimize(copy);
  std::free(copy);
  {
    Surface s;
    SurfaceResize(s, 4, 4);
    benchmark::DoNotOptimize(s.px.data());
  }
  uint64_t seen = Allocations - before;
  std::printf("the allocation counter saw %llu of 4 test allocations (%s)\n",
              static_cast<unsigned long long>(seen), CountsMalloc ? "malloc and new" : "new only");
}

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  CheckAllocationCounter();
  StartLoad = LoadAverage();
  CheckScenes();
  HaveDisplay = StartVideo();
  benchmark::RunSpecifiedBenchmarks();
  Summary();
  TextShutdown();
  WindowDestroy();
  benchmark::Shutdown();
}
