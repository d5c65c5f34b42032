// Outside files that are there but bad, and copies of the program that start beside each
// other. A sheet that cannot be used ends start-up as a missing one does; music and an
// effect that cannot be played leave the game silent, never broken; one folder runs one copy,
// and a copy killed outright does not keep the next one out. The signals that end a program
// end the headless run cleanly: its record whole, a replay's folder gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "game/state.h"
#include "game/tick.h"
#include "platform/draw/draw.h"
#include "platform/time/time.h"
#include "sound/media.h"
#include "sound/sound.h"
#include "tests/support/fixture.h"

namespace fs = std::filesystem;

namespace {
size_t Lines(const std::string& s) {
  return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
}

// How often a timer fired by a record so far: its code's letters on the timers lines.
size_t Firings(const std::string& record, char code) {
  size_t n = 0;
  std::istringstream in(record);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("timers ", 0) == 0)
      n += static_cast<size_t>(std::count(line.begin(), line.end(), code));
  return n;
}

std::string Little(uint32_t v, int bytes) {
  std::string s;
  for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 255);
  return s;
}

// A 24-bit BMP header that claims a size its data does not have.
std::string BmpHeader(int32_t w, int32_t h, const std::string& pixels) {
  uint32_t data = static_cast<uint32_t>(pixels.size());
  return "BM" + Little(54 + data, 4) + Little(0, 4) + Little(54, 4) + Little(40, 4) + Little(w, 4) +
         Little(h, 4) + Little(1, 2) + Little(24, 2) + Little(0, 4) + Little(data, 4) +
         Little(2835, 4) + Little(2835, 4) + Little(0, 4) + Little(0, 4) + pixels;
}

std::string SmallBmp(const std::string& dir) {
  Surface s;
  SurfaceResize(s, 16, 16);
  std::string path = dir + "/small.bmp";
  SaveBmp(s, path);
  std::string bytes = Slurp(path);
  fs::remove(path);
  return bytes;
}

std::string BigBmp(const std::string& dir) {
  Surface s;
  SurfaceResize(s, 400, 300);
  std::string path = dir + "/big.bmp";
  SaveBmp(s, path);
  std::string bytes = Slurp(path);
  fs::remove(path);
  return bytes;
}

// ---- copies side by side

// Starts the program headless on the folder with a script, standard error to a file.
pid_t Launch(const std::string& folder, const std::string& script, const std::string& tag) {
  std::string base = folder + "/.copy-" + tag;
  Spit(base + ".script", script);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open((base + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    std::string exe = std::string(T5_BINARY_DIR) + "/type5806";
    execl(exe.c_str(), "type5806", "--headless", "--folder", folder.c_str(),
          (base + ".script").c_str(), nullptr);
    _exit(127);
  }
  return pid;
}

// The status of a copy that has ended (128 + signal when killed), or -1 while it runs.
int Ended(pid_t pid, bool block) {
  int st = 0;
  if (waitpid(pid, &st, block ? 0 : WNOHANG) != pid) return -1;
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

// Waits until the copy holds the folder: it has made the missing score file, which comes
// after the lock.
bool Holds(const std::string& folder, pid_t pid) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    if (fs::exists(folder + "/Shoot.Dat")) return true;
    if (kill(pid, 0) != 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

const char* const Forever = "wait 999999999999\n";
}  // namespace

TEST(BadSheet, ASheetThatIsThereButUnusableEndsStartUpLikeAMissingOne) {
  std::string probe = MakeProgramFolder();
  const std::string good = Slurp(probe + "/zako.bmp");
  const std::string small = SmallBmp(probe), big = BigBmp(probe);
  fs::remove_all(probe);
  // clang-format off
  enum Kind { File, Folder, Pipe };
  const struct { const char* why; std::string bytes; Kind kind; } cases[] = {
    {"empty",                        "",                                       File},
    {"not a bitmap",                 "this is not a bitmap at all\n",          File},
    {"cut inside its header",        good.substr(0, 30),                       File},
    {"cut inside its pixels",        good.substr(0, good.size() / 2),          File},
    {"smaller than its layout",      small,                                    File},
    {"larger than its layout",       big,                                      File},  // its cells fell out of place
    {"a header claiming 8000 x 8000", BmpHeader(8000, 8000, std::string(300, '\x7f')), File},
    {"a header claiming 60000 x 60000", BmpHeader(60000, 60000, std::string(300, '\x7f')), File},
    {"a header with a negative width", BmpHeader(-144, 32, std::string(300, '\x7f')), File},
    {"a folder by the sheet's name", "",                                       Folder},
    {"a pipe by the sheet's name",   "",                                       Pipe},  // not waited on
  };
  // clang-format on
  for (const char* sheet : {"my.bmp", "zako.bmp", "boss.bmp"})
    for (const auto& c : cases) {
      std::string dir = MakeProgramFolder(), err;
      fs::remove(dir + "/" + sheet);
      if (c.kind == Folder) fs::create_directory(dir + "/" + sheet);
      else if (c.kind == Pipe) mkfifo((dir + "/" + sheet).c_str(), 0644);
      else Spit(dir + "/" + sheet, c.bytes);
      int status = RunScript(dir, "screenshot " + dir + "/shown.bmp\nclose\n", nullptr, &err);
      EXPECT_EQ(status, 6) << sheet << ", " << c.why << ": " << err;
      EXPECT_EQ(Lines(err), 1u) << sheet << ", " << c.why << ": " << err;
      EXPECT_NE(err.find(sheet), std::string::npos) << err;
      EXPECT_FALSE(fs::exists(dir + "/shown.bmp"))
          << sheet << ", " << c.why << ": the program went on";
      fs::remove_all(dir);
    }
}

namespace {
// The sheet's bitmap stored top down: its rows in the other order and its height negative.
std::string TopDown(const std::string& bmp, int32_t height) {
  auto le = [&](size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bmp[at + i]);
    return v;
  };
  const uint32_t offset = le(10), width = le(18), rows = le(22), bits = le(28) & 0xffff;
  const size_t stride = (width * bits + 31) / 32 * 4;
  std::string out = bmp.substr(0, offset);
  for (uint32_t r = rows; r-- > 0;) out += bmp.substr(offset + r * stride, stride);
  for (int i = 0; i < 4; ++i)
    out[22 + i] = static_cast<char>(static_cast<uint32_t>(height) >> (8 * i));
  return out;
}
}  // namespace

// A sheet stored top down (a negative height) is the same picture in play; one of another
// height is refused with the height as its header gives it.
TEST(BadSheet, ASheetStoredTopDownIsTheSamePicture) {
  std::string dir = MakeProgramFolder(), err;
  const std::string good = Slurp(dir + "/my.bmp"),
                    shot =
                        "seed 1\npress Space\nticks 60\nscreenshot " + dir + "/shown.bmp\nclose\n";
  ASSERT_EQ(RunScript(dir, shot, nullptr, &err), 0) << err;
  const std::string bottomUp = Slurp(dir + "/shown.bmp");
  const int32_t rows = static_cast<int32_t>(static_cast<unsigned char>(good[22]) |
                                            static_cast<unsigned char>(good[23]) << 8);
  Spit(dir + "/my.bmp", TopDown(good, -rows));
  ASSERT_EQ(RunScript(dir, shot, nullptr, &err), 0) << err;
  EXPECT_TRUE(Slurp(dir + "/shown.bmp") == bottomUp) << "the top-down sheet drew another picture";
  Spit(dir + "/my.bmp", TopDown(good, -2 * rows));
  EXPECT_EQ(RunScript(dir, shot, nullptr, &err), 6);
  EXPECT_NE(err.find(" x " + std::to_string(-2 * rows) + " pixels, not "), std::string::npos)
      << err;
  fs::remove_all(dir);
}

TEST(BadSheet, AHugeSizeInTheHeaderIsRefusedBeforeThePixelsAreAllocated) {
  // 8000 x 8000 at 24 bits took some 200 MB before the sheet was refused.
  std::string dir = MakeProgramFolder();
  Spit(dir + "/zako.bmp", BmpHeader(8000, 8000, std::string(300, '\x7f')));
  pid_t pid = Launch(dir, "close\n", "huge");
  int st = 0;
  struct rusage use {};
  ASSERT_EQ(wait4(pid, &st, 0, &use), pid);
  EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 6) << st;
  EXPECT_NE(Slurp(dir + "/.copy-huge.err").find("zako.bmp: 8000 x 8000 pixels, not 144 x 32"),
            std::string::npos)
      << Slurp(dir + "/.copy-huge.err");
  EXPECT_LT(use.ru_maxrss, 120 * 1024) << "peak resident kB";
  fs::remove_all(dir);
}

TEST(BadMedia, MusicAndAnEffectThatWillNotLoadLeaveTheGameSilentAndTheBossNeverLeaves) {
  std::string dir = MakeProgramFolder();
  const std::string op = Slurp(dir + "/op.mid");
  Spit(dir + "/op.mid", "MThd is not enough: this is text");
  Spit(dir + "/bgm.mid", op.substr(0, op.size() / 3));                         // cut short
  Spit(dir + "/boss.mid", std::string("MThd\0\0\0\x06\0\x01\0\0\0\x60", 14));  // no tracks
  Spit(dir + "/Bak1.wav", "");

  MakeTestWorld(7);
  SetHeadless(false);  // the mixer's players, on the dummy audio driver
  setenv("SDL_AUDIODRIVER", "dummy", 1);
  ASSERT_TRUE(MediaInit());
  SetMediaFolder(dir);
  for (const char* piece : {"op", "bgm", "boss"}) {
    OpenMusic(piece);
    RestartMusic();
    EXPECT_EQ(MMCbgm.Mode(), MCI_MODE_NOT_READY) << piece;
    EXPECT_FALSE(MusicStopped()) << piece << ": a piece that never opened must not read as stopped";
  }

  StartGame();
  EXPECT_EQ(MMCBak.Mode(), MCI_MODE_NOT_READY);
  PlayEffect();
  Ship.hp = 30000;  // lives enough to outlast the boss
  StageTime = 990;
  int fighting = 0;
  for (int t = 0; t < 3000 && ScreenMode == 1; ++t) {
    GameTick();
    fighting += Enemies[BossIndex].state == 1;
    ASSERT_FALSE(BossEscaped) << "tick " << t << ": the boss left although no music ever played";
    if (Enemies[BossIndex].state == 2) {
      ASSERT_LE(Enemies[BossIndex].hp, 0) << "falling unbeaten";
    }
    ASSERT_EQ(MMCbgm.Mode(), MCI_MODE_NOT_READY) << "tick " << t;
  }
  EXPECT_GT(fighting, 100) << "the boss never fought";
  MediaShutdown();
  SetHeadless(true);
  fs::remove_all(dir);
}

// The window backend on SDL's dummy video and audio drivers: a bad sheet still ends the start
// before the window shows, and title music that will not load is polled without harm.
TEST(BadMedia, TheWindowedProgramEndsOnABadSheetAndRunsOnWithBadMusic) {
  std::string dir = MakeProgramFolder();
  Spit(dir + "/op.mid", "not a MIDI file");
  Spit(dir + "/Bak1.wav", "");
  const std::string rec = dir + "/music.rec";
  auto start = [&](const std::string& tag, const char* record) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
      int fd = open((dir + "/" + tag + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 2);
      setenv("SDL_VIDEODRIVER", "dummy", 1);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      std::string exe = std::string(T5_BINARY_DIR) + "/type5806";
      if (record)
        execl(exe.c_str(), "type5806", "--folder", dir.c_str(), "--record", record, nullptr);
      else execl(exe.c_str(), "type5806", "--folder", dir.c_str(), nullptr);
      _exit(127);
    }
    return pid;
  };

  // Fifteen polls of the title music, one at each firing of the attract timer, by the record;
  // the deadline only keeps a fault from hanging the test.
  pid_t running = start("music", rec.c_str());
  int status = -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (status < 0 && Firings(Slurp(rec), 'D') < 15 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    status = Ended(running, false);
  }
  if (status < 0) status = Ended(running, false);
  EXPECT_GE(Firings(Slurp(rec), 'D'), 15u) << Slurp(rec);
  EXPECT_EQ(status, -1) << "the program ended: " << status << ", " << Slurp(dir + "/music.err");
  if (status < 0) {
    kill(running, SIGKILL);
    Ended(running, true);
  }

  Spit(dir + "/my.bmp", "BM but nothing more");
  EXPECT_EQ(Ended(start("sheet", nullptr), true), 6);
  std::string err = Slurp(dir + "/sheet.err");
  EXPECT_EQ(Lines(err), 1u) << err;
  EXPECT_NE(err.find("my.bmp"), std::string::npos) << err;
  fs::remove_all(dir);
}

TEST(SingleCopy, ACopyKilledOutrightLetsTheNextOneStartAtOnce) {
  std::string dir = MakeProgramFolder();
  for (int round = 0; round < 10; ++round) {
    // The first copy makes the score file afresh once it holds the folder.
    fs::remove(dir + "/Shoot.Dat");
    std::string tag = std::to_string(round);
    pid_t first = Launch(dir, Forever, tag + "a");
    ASSERT_TRUE(Holds(dir, first)) << "round " << round;
    const std::string before = Slurp(dir + "/Shoot.Dat");

    pid_t refused = Launch(dir, "close\n", tag + "b");
    EXPECT_EQ(Ended(refused, true), 4) << "round " << round << ": a second copy ran";
    std::string err = Slurp(dir + "/.copy-" + tag + "b.err");
    EXPECT_NE(err.find("複数起動は出来ません！"), std::string::npos) << err;
    EXPECT_EQ(Lines(err), 3u) << "the box (its text ends in a line break), then one line: " << err;
    EXPECT_EQ(Slurp(dir + "/Shoot.Dat"), before) << "the refused copy touched the score file";

    kill(first, SIGKILL);
    EXPECT_EQ(Ended(first, true), 128 + SIGKILL);
    pid_t next = Launch(dir, "close\n", tag + "c");
    EXPECT_EQ(Ended(next, true), 0)
        << "round " << round << ": " << Slurp(dir + "/.copy-" + tag + "c.err");
  }
  fs::remove_all(dir);
}

TEST(SingleCopy, OfTwoStartedTogetherExactlyOneRuns) {
  for (int round = 0; round < 20; ++round) {
    std::string dir = MakeProgramFolder(), tag = std::to_string(round);
    pid_t one = Launch(dir, Forever, tag + "x"), two = Launch(dir, Forever, tag + "y");
    int a = -1, b = -1;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (a < 0 && b < 0 && std::chrono::steady_clock::now() < deadline) {
      a = Ended(one, false);
      b = Ended(two, false);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Let the survivor settle, then it must still be running.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (a < 0) a = Ended(one, false);
    if (b < 0) b = Ended(two, false);
    EXPECT_TRUE((a == 4 && b < 0) || (b == 4 && a < 0))
        << "round " << round << ": statuses " << a << " and " << b;
    for (auto [pid, status] : {std::pair{one, a}, std::pair{two, b}}) {
      if (status >= 0) continue;
      kill(pid, SIGKILL);
      Ended(pid, true);
    }
    fs::remove_all(dir);
  }
}

// ---- signals to the headless run

namespace {
// Starts `type5806 --headless ARGS` with standard error to err and TMPDIR at tmp, and SIGINT,
// SIGTERM and SIGHUP at their defaults whatever this test was started with, but for one
// left ignored as nohup leaves SIGHUP.
pid_t StartHeadless(const std::vector<std::string>& args, const std::string& err,
                    const std::string& tmp, int ignored = 0) {
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    setenv("TMPDIR", tmp.c_str(), 1);
    for (int s : {SIGINT, SIGTERM, SIGHUP}) signal(s, s == ignored ? SIG_IGN : SIG_DFL);
    std::string exe = std::string(T5_BINARY_DIR) + "/type5806";
    std::vector<char*> argv = {const_cast<char*>("type5806"), const_cast<char*>("--headless")};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(exe.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// Waits, with a generous deadline, until ok holds; false when the copy ends or time runs out.
bool WhileRunning(pid_t pid, const std::function<bool()>& ok) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (ok()) return true;
    if (kill(pid, 0) != 0) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// The copy's status once it has ended by itself, or -2 when it would not (it is then killed).
int EndsBy(pid_t pid) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    if (int status = Ended(pid, false); status >= 0) return status;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(pid, SIGKILL);
  Ended(pid, true);
  return -2;
}

bool EmptyFolder(const std::string& dir) { return fs::is_empty(dir); }
}  // namespace

// Ctrl+C, a kill and a hang-up end a script's run as the window's close does: the table
// saved whole, and the record closed with the close, its last check and its end, so that it
// verifies; the dump is written too.
TEST(HeadlessSignals, EndAScriptRunAsACloseAndLeaveItsRecordWhole) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    std::string dir = MakeProgramFolder(), tmp = dir + "/tmp";
    fs::create_directory(tmp);
    // On the title, which runs on for ever: a game left to itself ends in some 600 ticks, and
    // on a busy machine the whole script could end so before the signal came.
    Spit(dir + "/play.script", Forever);
    const std::string rec = dir + "/run.rec", dump = dir + "/run.json";
    pid_t pid =
        StartHeadless({"--folder", dir, "--record", rec, "--dump", dump, dir + "/play.script"},
                      dir + "/err", tmp);
    ASSERT_TRUE(WhileRunning(pid, [&] {
      return Slurp(rec).find("\nstart\n") != std::string::npos;
    })) << Slurp(dir + "/err");
    kill(pid, sig);
    EXPECT_EQ(EndsBy(pid), 0) << Slurp(dir + "/err");
    std::string record = Slurp(rec);
    ASSERT_GE(record.size(), 4u);
    EXPECT_EQ(record.substr(record.size() - 4), "end\n");
    EXPECT_NE(record.find("\nclose\n"), std::string::npos);
    std::string out, err;
    EXPECT_EQ(RunScript(dir, record, &out, &err), 0) << err;
    EXPECT_EQ(out.rfind("verified: ", 0), 0u) << out << err;
    EXPECT_EQ(Slurp(dump).substr(0, 1), "{");
    EXPECT_TRUE(SaveTemps(dir).empty());
    EXPECT_TRUE(EmptyFolder(tmp));
    fs::remove_all(dir);
  }
}

// A replay read from a pipe that stays open waits in its read: a signal there removes the
// replay's own folder, writes the dump, gives no verdict and ends with 128 + the signal.
TEST(HeadlessSignals, StopAReplayWaitingOnItsRecordWithNoFolderLeft) {
  std::string dir = MakeProgramFolder(), tmp = dir + "/tmp", fifo = dir + "/record";
  fs::create_directory(tmp);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string record = Slurp(std::string(T5_SOURCE_DIR) + "/tests/replays/menus.rec");
  ASSERT_FALSE(record.empty());
  size_t half = record.find('\n', record.size() / 2) + 1;
  pid_t pid = StartHeadless({"--folder", dir, "--dump", dir + "/run.json", "--replay", fifo},
                            dir + "/err", tmp);
  int fd = -1;
  ASSERT_TRUE(WhileRunning(pid, [&] {
    fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // ENXIO until it reads
    return fd >= 0;
  }));
  ASSERT_EQ(write(fd, record.data(), half), static_cast<ssize_t>(half));
  ASSERT_TRUE(WhileRunning(pid, [&] { return !EmptyFolder(tmp); })) << Slurp(dir + "/err");
  kill(pid, SIGTERM);
  EXPECT_EQ(EndsBy(pid), 128 + SIGTERM);
  close(fd);
  EXPECT_TRUE(EmptyFolder(tmp)) << fs::directory_iterator(tmp)->path();
  std::string err = Slurp(dir + "/err");
  EXPECT_NE(err.find("stopped at tick"), std::string::npos) << err;
  EXPECT_EQ(err.find("verified"), std::string::npos) << err;
  EXPECT_EQ(Slurp(dir + "/run.json").substr(0, 1), "{");
  fs::remove_all(dir);
}

// A script named by a pipe with no writer yet holds the run in its open: a signal there ends
// the run by the signal, as one in the script's read does, not as a script that cannot be read.
TEST(HeadlessSignals, StopARunWaitingToOpenItsScript) {
  std::string dir = MakeProgramFolder(), tmp = dir + "/tmp", fifo = dir + "/script";
  fs::create_directory(tmp);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  pid_t pid = StartHeadless({"--folder", dir, fifo}, dir + "/err", tmp);
  const std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
  // The kernel's name for the wait of an open on a pipe with no writer.
  bool waiting =
      WhileRunning(pid, [&] { return Slurp(wchan).find("partner") != std::string::npos; });
  if (!waiting) {
    kill(pid, SIGKILL);
    EndsBy(pid);
    GTEST_SKIP() << "this kernel does not show where the run waits";
  }
  kill(pid, SIGTERM);
  EXPECT_EQ(EndsBy(pid), 128 + SIGTERM);
  std::string err = Slurp(dir + "/err");
  EXPECT_EQ(err.find("cannot read the script"), std::string::npos) << err;
  fs::remove_all(dir);
}

// A signal ignored when the run began (nohup's SIGHUP) stays ignored; the others still end it.
TEST(HeadlessSignals, OneIgnoredAtTheStartStaysIgnored) {
  std::string dir = MakeProgramFolder(), tmp = dir + "/tmp";
  fs::create_directory(tmp);
  Spit(dir + "/play.script", Forever);
  const std::string rec = dir + "/run.rec";
  pid_t pid = StartHeadless({"--folder", dir, "--record", rec, dir + "/play.script"}, dir + "/err",
                            tmp, SIGHUP);
  ASSERT_TRUE(WhileRunning(pid, [&] { return Slurp(rec).find("\nstart\n") != std::string::npos; }));
  // The run checks for a signal before every timer firing: a thousand more firings in the
  // record after the hang-up are a thousand chances it had to end.
  size_t before = Firings(Slurp(rec), 'D');
  kill(pid, SIGHUP);
  EXPECT_TRUE(WhileRunning(pid, [&] { return Firings(Slurp(rec), 'D') >= before + 1000; }))
      << "a hang-up under nohup ended the run";
  EXPECT_EQ(Ended(pid, false), -1) << "a hang-up under nohup ended the run";
  kill(pid, SIGINT);
  EXPECT_EQ(EndsBy(pid), 0);
  fs::remove_all(dir);
}
