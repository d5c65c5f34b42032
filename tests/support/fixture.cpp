/*
 * Builds what the tests run against: a headless game world in memory, a temporary program folder,
 * and the real program run in such a folder through the shell. MakeTestWorld and MakeProgramFolder
 * share FillSheet, so a test can do without the real pictures. The remaining helpers protect the
 * test process, with a time limit on calls that may block on a fifo and a forked child whose
 * changes to globals the parent never sees.
 */
#include "tests/support/fixture.h"
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <regex>
#include <sstream>
#include <system_error>
#include <vector>
#include "game/random.h"
#include "game/state.h"
#include "platform/draw/draw.h"
#include "platform/time/time.h"
#include "platform/video/video.h"

namespace fs = std::filesystem;

namespace {
// Pictures a colour of their own per cell, masks black: every sprite shows as a solid block.
void FillSheet(Surface& s, int cellRows) {
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      // With cellRows 16, rows 0 to 15 are picture, 16 to 31 mask, and so on in turn.
      bool mask = (y / cellRows) % 2 == 1;
      s.px[static_cast<size_t>(y) * s.width + x] =
          mask ? 0 : RGB(40 + x, 200 - y, 128 + ((x / 8) % 2) * 64);
    }
}

// Folders made for a test program are removed when it ends.
struct Folders {
  std::vector<std::string> made;
  ~Folders() {
    std::error_code ec;
    for (const auto& d : made) fs::remove_all(d, ec);
  }
};
Folders& MadeFolders() {
  // Built on first use and destroyed at normal exit, which is when the folders go.
  static Folders folders;
  return folders;
}

}  // namespace

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void Spit(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

void MakeTestWorld(unsigned long long seed) {
  SetHeadless(true);
  PlaceSurfaces();
  FillSheet(Mm, 16);
  FillSheet(Mt, 16);
  FillSheet(Mb, 64);
  ResetGame();
  Randomize(seed);
  if (Speed == 0) Speed = 10;
}

std::string MakeProgramFolder() {
  // mkdtemp writes the name it chose over the X's, so this must be a writable array.
  char tmpl[] = "/tmp/t5test.XXXXXX";
  std::string dir = mkdtemp(tmpl);
  MadeFolders().made.push_back(dir);
  const char* files[] = {"my.bmp",  "zako.bmp", "boss.bmp", "op.mid",
                         "bgm.mid", "boss.mid", "Bak1.wav"};
  for (const char* f : files) {
    fs::path src = fs::path(T5_BINARY_DIR) / f;
    // A file the build folder lacks is passed over: missing sheets are painted below, missing
    // sounds stay missing.
    if (fs::exists(src))
      fs::copy_file(src, fs::path(dir) / f, fs::copy_options::overwrite_existing);
  }
  struct {
    const char* name;
    int w, h;
  } sheets[] = {{"my.bmp", 128, 32}, {"zako.bmp", 144, 32}, {"boss.bmp", 192, 128}};
  for (auto& s : sheets) {
    if (fs::exists(fs::path(dir) / s.name)) continue;
    Surface sheet;
    SurfaceResize(sheet, s.w, s.h);
    // The 128-row sheet gets one 64-row picture band and its mask, the 32-row ones a 16-row pair.
    FillSheet(sheet, s.h == 128 ? 64 : 16);
    SaveBmp(sheet, dir + "/" + s.name);
  }
  return dir;
}

int RunScript(const std::string& folder, const std::string& script, std::string* out,
              std::string* err, const std::string& extraArgs) {
  // The process id keeps test programs running at once in one folder off each other's files.
  std::string base = folder + "/.run" + std::to_string(getpid());
  std::ofstream(base + ".script", std::ios::binary) << script;
  // extraArgs goes in unquoted, so it may hold several options.
  std::string cmd = std::string("SDL_AUDIODRIVER=dummy '") + T5_BINARY_DIR +
                    "/type5806' --headless --folder '" + folder + "' " + extraArgs + " '" + base +
                    ".script' >'" + base + ".out' 2>'" + base + ".err'";
  int status = std::system(cmd.c_str());
  if (out) *out = Slurp(base + ".out");
  if (err) *err = Slurp(base + ".err");
  fs::remove(base + ".script");
  fs::remove(base + ".out");
  fs::remove(base + ".err");
  // Death by signal 11 reads as 139 whether the shell reports it as an exit code or dies of it
  // itself.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::vector<std::string> SaveTemps(const std::string& folder) {
  static const std::regex Temp(R"(Shoot\.Dat\.[0-9]+\.[0-9]+\.tmp)");
  std::vector<std::string> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
    std::string name = e.path().filename().string();
    if (std::regex_match(name, Temp)) out.push_back(name);
  }
  // Directory order is unspecified; sorting lets callers compare lists.
  std::sort(out.begin(), out.end());
  return out;
}

bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

bool ReturnsWithNoWriter(const std::string& fifo, const std::function<void()>& read) {
  std::future<void> done = std::async(std::launch::async, read);
  if (done.wait_for(std::chrono::seconds(60)) == std::future_status::ready) return true;
  // The reader waits in open() for a writer: one that opens and closes lets it see the end.
  int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd >= 0) ::close(fd);
  done.wait();
  return false;
}

bool ReturnsWithNoReader(const std::string& fifo, const std::function<void()>& write) {
  std::future<void> done = std::async(std::launch::async, write);
  if (done.wait_for(std::chrono::seconds(60)) == std::future_status::ready) return true;
  int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // The read end stays open until the writer is done, since closing it sooner would raise SIGPIPE
  // in the writer.
  done.wait();
  if (fd >= 0) ::close(fd);
  return false;
}

void Alone(const std::function<void()>& body) {
  // Output still buffered at the fork would be printed by both processes.
  std::fflush(stdout);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    body();
    std::fflush(stdout);
    // _exit skips static destructors, so the child does not remove the folders the parent still
    // uses.
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
