// Opening the replays screen on a thousand kept games: the folder listed, the shown games' files
// read and the panel drawn, each opening timed alone. Reports min, median and max.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include "extras/replays.h"
#include "platform/text/text.h"
#include "storage/replays.h"

namespace fs = std::filesystem;

namespace {
constexpr int Games = 1000;
fs::path Made;
// SkipWithError does not set the exit status by itself, so main turns this flag into a return of
// 1.
bool Failed = false;

// One game of the headless run kept as the window keeps it, copied under a thousand names.
std::string MakeFolder() {
  fs::path dir = fs::temp_directory_path() / ("t5list-" + std::to_string(std::random_device{}()));
  fs::create_directories(dir / "game");
  // Set before the steps that can fail, so main also removes a half-made folder.
  Made = dir;
  for (const char* f :
       {"my.bmp", "zako.bmp", "boss.bmp", "op.mid", "bgm.mid", "boss.mid", "Bak1.wav"})
    fs::copy_file(fs::path(T5_BINARY_DIR) / f, dir / "game" / f);
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before the game reads it.
  std::ofstream(dir / "game.script") << "press Space\nticks 600\ndown Right\nticks 300\nup Right\n"
                                        "down Esc\nticks 40\nup Esc\nwait 500\npress Enter\n";
  std::string command = std::string("SDL_AUDIODRIVER=dummy T5_KEEP_GAMES=5 '") + T5_BINARY_DIR +
                        "/type5806' --headless --folder '" + (dir / "game").string() + "' '" +
                        (dir / "game.script").string() + "' >/dev/null";
  if (std::system(command.c_str()) != 0) return "";
  std::string folder = ReplaysFolder((dir / "game").string());
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(folder)) kept.push_back(e.path());
  // Exactly one file must be there, since it is the template for every copy.
  if (kept.size() != 1) return "";
  for (int i = 0; i < Games; ++i) {
    char stamp[32];
    // Days stay within 1 to 28, valid in every month: i = 400 gives 2021-03-09_16-00-00. Stamps
    // can repeat: 0 and 336 both give 2020-01-01_00-00-00, and only the second argument, 0 against
    // 33600, tells them apart.
    std::snprintf(stamp, sizeof stamp, "20%02d-%02d-%02d_%02d-00-00", 20 + i / 365, 1 + i / 28 % 12,
                  1 + i % 28, i % 24);
    fs::copy_file(kept[0], fs::path(folder) / KeptName(stamp, 100 * i));
  }
  // Without this the folder would hold Games + 1 files and the count checked after the timing
  // would not match.
  fs::remove(kept[0]);
  return folder;
}

double Seconds(std::chrono::steady_clock::time_point from) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

void BM_OpenThousandReplays(benchmark::State& state) {
  // Static, so a repeated call reuses the folder, which is made outside the timed loop.
  static std::string folder = MakeFolder();
  std::string error;
  if (folder.empty() || !TextInit(DisplayFont, error)) {
    Failed = true;
    state.SkipWithError(folder.empty() ? "no kept games made" : error.c_str());
    return;
  }
  Surface layer;
  std::vector<double> seconds;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    ReplaysOpen(folder);
    ReplaysDraw(layer);
    double s = Seconds(t0);
    state.SetIterationTime(s);
    seconds.push_back(s);
  }
  // The size is compared first, so games[0] is read only when the list is full.
  if (ReplaysShown().games.size() != static_cast<size_t>(Games) ||
      ReplaysShown().games[0].damaged) {
    Failed = true;
    state.SkipWithError("the screen does not list the thousand games");
    return;
  }
  std::sort(seconds.begin(), seconds.end());
  // Needs the ascending sort above. The index is cut down: for 200 openings the median is at 0.5 *
  // 199 = 99.5, so element 99.
  auto at = [&](double q) { return seconds[static_cast<size_t>(q * (seconds.size() - 1))] * 1e3; };
  state.counters["min_ms"] = at(0);
  state.counters["median_ms"] = at(0.5);
  state.counters["max_ms"] = at(1);
  state.counters["kb_per_game"] =
      static_cast<double>(fs::file_size(ReplaysShown().games[0].path)) / 1024;
}
}  // namespace

BENCHMARK(BM_OpenThousandReplays)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  // Made stays empty when a filter leaves the benchmark out. With the error code, a failed removal
  // neither throws nor changes the exit status.
  if (!Made.empty()) fs::remove_all(Made, ec);
  return Failed ? 1 : 0;
}
