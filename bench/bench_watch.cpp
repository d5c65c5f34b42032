// Seeking in a long record, as the watcher does: a ten-minute run of games made by the headless
// run from a generated script, then seeks to moments spread over it, each timed alone. Reports
// the seek's min, median, 99th percentile and max, and the memory a snapshot takes.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include "platform/time/time.h"
#include "replay/lines.h"
#include "replay/replay.h"
#include "replay/timeline.h"
#include "storage/folders.h"
#include "storage/scorefile.h"

namespace fs = std::filesystem;

namespace {
constexpr int64_t RunMs = 10 * 60 * 1000;
fs::path Made;        // the folder the long run was made in, removed at the end
bool Failed = false;  // the record could not be made, opened or verified: the run ends with 1

void Fail(benchmark::State& state, const std::string& why) {
  Failed = true;
  state.SkipWithError(why.c_str());
}

// Random steering, charging and the beam, with Space about once a second: it starts a game on
// the title and passes the result and the table once a game is over, so that most of the run
// is play. The table's scores are out of
// reach, so that no name is asked for and the run never waits.
std::string LongScript() {
  std::mt19937 random(5806);
  const char* keys[] = {"Left", "Right", "Up", "Down", "X", "C", "Z"};
  std::string s = "seed 5806\nwait 400\n";
  for (int64_t ms = 400; ms < RunMs;) {
    s += "press Space\n";
    for (int k = 0; k < 5; ++k) {
      const char* key = keys[random() % std::size(keys)];
      int hold = 40 + static_cast<int>(random() % 400);
      s += std::string("down ") + key + "\nwait " + std::to_string(hold) + "\nup " + key + "\n";
      ms += hold;
    }
  }
  return s + "close\n";
}

bool Write(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
  return static_cast<bool>(out);
}

// Makes the record in a folder of its own; its path, or "" when the run failed.
std::string MakeLongRecord() {
  fs::path dir = fs::temp_directory_path() / ("t5watch-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir / "game");
  Made = dir;
  for (const char* f :
       {"my.bmp", "zako.bmp", "boss.bmp", "op.mid", "bgm.mid", "boss.mid", "Bak1.wav"})
    fs::copy_file(fs::path(T5_BINARY_DIR) / f, dir / "game" / f);
  std::string table;
  for (int i = 0; i < 5; ++i) table += "TOP,999999990,99\r\n";
  Write(ScoreFilePath((dir / "game").string()), table + " 10 \r\n");
  Write(dir / "long.script", LongScript());
  std::string command = std::string("SDL_AUDIODRIVER=dummy '") + T5_BINARY_DIR +
                        "/type5806' --headless --folder '" + (dir / "game").string() +
                        "' --record '" + (dir / "long.rec").string() + "' '" +
                        (dir / "long.script").string() + "' >/dev/null";
  int status = std::system(command.c_str());
  if (status != 0) {
    std::fprintf(stderr, "bench_watch: the long run ended with %d\n", status);
    return "";
  }
  FolderOption = (dir / "game").string();
  return (dir / "long.rec").string();
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_SeekTenMinutes(benchmark::State& state) {
  static std::string path = MakeLongRecord();
  if (path.empty()) {
    Fail(state, "no record");
    return;
  }
  static bool opened = false;
  static double firstPass = 0;
  static uint64_t ticks = 0;
  if (!opened) {
    opened = true;
    SetHeadless(true);
    InputLines in;
    std::string why;
    if (!OpenInput(path, in, why) || TimelineOpen(in, false) >= 0) {
      Fail(state, "the record does not open");
      return;
    }
    // The first pass keeps the snapshots; the seeks after it only read them.
    auto t0 = std::chrono::steady_clock::now();
    TimelineRunTo(TimelineLength());
    firstPass = Seconds(t0);
    ticks = Timer1.fired;
    if (TimelineStopStatus() != 0) {
      Fail(state, "the record does not verify: " + TimelineStopWhy());
      return;
    }
  }
  std::mt19937 random(1);
  std::vector<double> seconds;
  for (auto _ : state) {
    int64_t to = static_cast<int64_t>(random() % static_cast<uint64_t>(TimelineLength() + 1));
    auto t0 = std::chrono::steady_clock::now();
    TimelineSeek(to);
    double s = Seconds(t0);
    state.SetIterationTime(s);
    seconds.push_back(s);
    if (TimelineStopStatus() > 0) {
      Fail(state, "a seek stopped verifying: " + TimelineStopWhy());
      return;
    }
  }
  std::sort(seconds.begin(), seconds.end());
  auto at = [&](double q) { return seconds[static_cast<size_t>(q * (seconds.size() - 1))] * 1e3; };
  state.counters["min_ms"] = at(0);
  state.counters["median_ms"] = at(0.5);
  state.counters["p99_ms"] = at(0.99);
  state.counters["max_ms"] = at(1);
  state.counters["record_s"] = static_cast<double>(TimelineLength()) / 1000;
  state.counters["ticks"] = static_cast<double>(ticks);
  state.counters["first_pass_s"] = firstPass;
  state.counters["snapshots"] = static_cast<double>(TimelineSnapshots());
  state.counters["kb_per_snapshot"] = static_cast<double>(TimelineSnapshotBytes()) / 1024 /
                                      static_cast<double>(TimelineSnapshots());
}
}  // namespace

BENCHMARK(BM_SeekTenMinutes)->Iterations(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  ReplayCleanUp();
  std::error_code ec;
  if (!Made.empty()) fs::remove_all(Made, ec);
  return Failed ? 1 : 0;
}
