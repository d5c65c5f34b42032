// The score file survives whatever stops a save: the process killed at any point of the
// write, flush, rename and folder sync, and every error the system can give on the way. After
// each, the folder holds the old file or the new one, whole, and the program has ended with
// a status and one line saying why.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include "app/exit.h"
#include "game/state.h"
#include "platform/sys/exitstatus.h"
#include "platform/sys/filecalls.h"
#include "platform/time/time.h"
#include "storage/scorefile.h"
#include "tests/support/fixture.h"

namespace fs = std::filesystem;

namespace {
std::string TempFolder() {
  char tmpl[] = "/tmp/t5save.XXXXXX";
  return mkdtemp(tmpl);
}

size_t Lines(const std::string& s) {
  return static_cast<size_t>(std::count(s.begin(), s.end(), '\n'));
}

// Two tables that differ in every field and in length, so a file mixed from both, or cut
// short, matches neither.
void TableA() {
  for (int i = 0; i < 5; ++i) {
    HiName[i] = "AAA";
    HiScore[i] = std::to_string(90000 - i);
    HiCombo[i] = " 7";
  }
  Speed = 10;
}

void TableB() {
  for (int i = 0; i < 5; ++i) {
    HiName[i] = "日本" + std::to_string(i);
    HiScore[i] = std::to_string(123456789 + i);
    HiCombo[i] = "1234";
  }
  Speed = -32768;
}

std::string TextOf(void (*table)()) {
  table();
  return ScoreFileText();
}

// What a run that ends in the middle of something leaves: its status, or the signal that
// killed it, and what it said on standard error.
struct Outcome {
  int status = -1;
  int signal = 0;
  std::string err;
};

Outcome Wait(pid_t pid, const std::string& errPath) {
  int st = 0;
  waitpid(pid, &st, 0);
  Outcome o;
  if (WIFEXITED(st)) o.status = WEXITSTATUS(st);
  if (WIFSIGNALED(st)) o.signal = WTERMSIG(st);
  o.err = Slurp(errPath);
  fs::remove(errPath);
  return o;
}

// A save or a load that fails ends a child as the quit and the start-up end the program: the
// line, then the status.
void SaveOrEnd() {
  std::string why;
  if (!SaveScores(why)) Fail(ExitScoreUnsavable, why);
}

void LoadOrEnd() {
  std::string why;
  if (!LoadScores(why)) Fail(ExitScoreUnreadable, why);
}

// Runs body in a child process with standard error caught; a body that returns exits 0.
Outcome InChild(const std::function<void()>& body) {
  std::string errPath = fs::temp_directory_path() / ("t5child" + std::to_string(getpid()) + ".err");
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    SetHeadless(true);  // the message box is a line on standard error
    body();
    std::fflush(nullptr);
    _exit(0);
  }
  return Wait(pid, errPath);
}

// ---- killing the save

// Where the saving child is, kept in memory it shares with the parent.
enum Step : int {
  Starting,
  Create,
  Write,
  Flush,
  Close,
  Rename,
  FolderOpen,
  FolderSync,
  FolderClose,
  Between,
  Phases
};
const char* const PhaseNames[] = {"starting",     "create",       "write",       "flush",
                                  "close",        "rename",       "folder open", "folder sync",
                                  "folder close", "between saves"};

struct Shared {
  std::atomic<int> phase;
  std::atomic<int> saves;
  std::atomic<int> calls;  // file calls made so far
  int dieAt;               // the call to die at, -1 for never
  bool dieAfter;           // at that call, die after making it rather than before
  bool halfWrite;          // that call is a write: write half, then die
  size_t chunk;            // bytes a write takes at most, 0 for all it is given
};
Shared* Where = nullptr;

bool DieHere() { return Where->dieAt >= 0 && Where->calls.load() == Where->dieAt; }

void Enter(Step p) {
  Where->phase = p;
  if (DieHere() && !Where->dieAfter && !Where->halfWrite) raise(SIGKILL);
}

void Leave() {
  if (DieHere() && Where->dieAfter) raise(SIGKILL);
  ++Where->calls;
}

FileCalls Watched() {
  FileCalls c = SystemFileCalls;
  c.openWrite = [](const char* p) {
    Enter(Create);
    int r = SystemFileCalls.openWrite(p);
    Leave();
    return r;
  };
  c.write = [](int fd, const void* b, size_t n) {
    Enter(Write);
    if (DieHere() && Where->halfWrite) {
      SystemFileCalls.write(fd, b, n / 2);
      raise(SIGKILL);
    }
    long r = SystemFileCalls.write(fd, b, Where->chunk && n > Where->chunk ? Where->chunk : n);
    Leave();
    return r;
  };
  c.sync = [](int fd) {
    Enter(Where->phase == Close || Where->phase == Write ? Flush : FolderSync);
    int r = SystemFileCalls.sync(fd);
    Leave();
    return r;
  };
  c.close = [](int fd) {
    Enter(Where->phase == FolderSync || Where->phase == FolderOpen ? FolderClose : Close);
    int r = SystemFileCalls.close(fd);
    Leave();
    return r;
  };
  c.rename = [](const char* a, const char* b) {
    Enter(Rename);
    int r = SystemFileCalls.rename(a, b);
    Leave();
    return r;
  };
  c.openFolder = [](const char* p) {
    Enter(FolderOpen);
    int r = SystemFileCalls.openFolder(p);
    Leave();
    return r;
  };
  return c;
}

// The child: saves the two tables in turn until it is killed.
[[noreturn]] void SaveForever() {
  ActiveFileCalls = Watched();
  for (int i = 1;; ++i) {
    if (i % 2) TableB();
    else TableA();
    SaveOrEnd();
    Where->phase = Between;
    Where->saves = i;
  }
}

std::string TableRead() {
  std::string out;
  for (int i = 0; i < 5; ++i) out += HiName[i] + "/" + HiScore[i] + "/" + HiCombo[i] + " ";
  return out + "#" + std::to_string(Speed);
}

// The file after a kill: exactly one of the two, and the reader takes it whole.
::testing::AssertionResult OneOfTheTwo(const std::string& dir, const std::string& a,
                                       const std::string& b) {
  std::string text = Slurp(dir + "/Shoot.Dat"), why;
  if (text != a && text != b)
    return ::testing::AssertionFailure()
           << "the file is neither table: " << text.size() << " bytes";
  if (!ParseScores(text, why))
    return ::testing::AssertionFailure() << "it does not read back: " << why;
  std::string read = TableRead();
  (text == a ? TableA : TableB)();
  std::string held = TableRead();
  for (std::string& combo : HiCombo) combo.erase(0, combo.find_first_not_of(' '));
  if (read != TableRead())
    return ::testing::AssertionFailure() << "it reads back as " << read << ", not " << held;
  return ::testing::AssertionSuccess();
}

class SaveKill : public ::testing::Test {
 protected:
  void SetUp() override {
    void* m =
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(m, MAP_FAILED);
    Where = new (m) Shared{};
    dir = TempFolder();
    AppPath = dir + "/";
    a = TextOf(TableA);
    b = TextOf(TableB);
    Spit(dir + "/Shoot.Dat", a);
  }
  void TearDown() override {
    munmap(Where, sizeof(Shared));
    Where = nullptr;
    fs::remove_all(dir);
  }
  pid_t Start(int dieAt, bool dieAfter, bool halfWrite, size_t chunk = 0) {
    Where->phase = Starting;
    Where->saves = 0;
    Where->calls = 0;
    Where->dieAt = dieAt;
    Where->dieAfter = dieAfter;
    Where->halfWrite = halfWrite;
    Where->chunk = chunk;
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) SaveForever();
    return pid;
  }
  std::string dir, a, b;
};
}  // namespace

TEST_F(SaveKill, DyingBeforeOrAfterAnyFileCallLeavesTheOldFileOrTheNewOneWhole) {
  // One save makes eight calls: create, write, flush, close, rename, folder open, sync, close.
  // The first save writes B over A; until its rename is made the old file must be there.
  const int renameCall = 4;
  for (int call = 0; call < 8; ++call)
    for (int after = 0; after < 2; ++after) {
      Spit(dir + "/Shoot.Dat", a);
      pid_t pid = Start(call, after != 0, false);
      int st = 0;
      waitpid(pid, &st, 0);
      ASSERT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGKILL) << "call " << call;
      bool renamed = call > renameCall || (call == renameCall && after);
      EXPECT_EQ(Slurp(dir + "/Shoot.Dat"), renamed ? b : a)
          << (after ? "after " : "before ") << PhaseNames[Where->phase.load()] << " (call " << call
          << ")";
      EXPECT_EQ(Where->saves.load(), 0);
    }

  // Half a write made, then the end: the old file is untouched.
  Spit(dir + "/Shoot.Dat", a);
  pid_t pid = Start(1, false, true);
  int st = 0;
  waitpid(pid, &st, 0);
  ASSERT_TRUE(WIFSIGNALED(st));
  EXPECT_EQ(Slurp(dir + "/Shoot.Dat"), a);
  std::vector<std::string> left;
  for (const std::string& name : SaveTemps(dir))
    if (name.rfind("Shoot.Dat." + std::to_string(pid) + ".", 0) == 0) left.push_back(name);
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(fs::file_size(dir + "/" + left[0]), b.size() / 2) << "the kill came mid-write";

  // The files the kills left behind do not trouble the next save, and the next start clears
  // them away, their processes being gone.
  TableB();
  SaveOrEnd();
  EXPECT_EQ(Slurp(dir + "/Shoot.Dat"), b);
  LoadOrEnd();
  std::string read = TableRead();
  TableB();
  EXPECT_EQ(read, TableRead());
  EXPECT_TRUE(SaveTemps(dir).empty());
}

TEST_F(SaveKill, KilledFromOutsideAtRandomMomentsOfEverySaveStep) {
  // Each trial waits until the saving child enters a step, then kills it a random few
  // microseconds later: the kill lands in that step or soon after, wherever the system is.
  // Writes are taken a few bytes at a time, as the system may, so that kills land inside
  // the writing too.
  const Step targets[] = {Create, Write, Flush, Close, Rename, FolderOpen, FolderSync, FolderClose};
  const int perTarget = 75;
  std::mt19937 random(5806);
  std::uniform_int_distribution<int> micros(0, 40);
  std::map<int, int> landed;
  int trials = 0;
  for (int round = 0; round < perTarget; ++round)
    for (Step target : targets) {
      pid_t pid = Start(-1, false, false, 4);
      // Past the first save, so that the file on disk may be either table.
      int minSaves = 1 + round % 2;
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
      while ((Where->saves.load() < minSaves || Where->phase.load() != target) &&
             std::chrono::steady_clock::now() < deadline) {}
      // A sleep would oversleep by tens of microseconds; the spin keeps the delay as drawn.
      auto at = std::chrono::steady_clock::now() + std::chrono::microseconds(micros(random));
      while (std::chrono::steady_clock::now() < at) {}
      kill(pid, SIGKILL);
      int st = 0;
      waitpid(pid, &st, 0);
      ASSERT_TRUE(WIFSIGNALED(st)) << "the saver ended by itself: status " << st;
      ++landed[Where->phase.load()];
      ++trials;
      ASSERT_TRUE(OneOfTheTwo(dir, a, b))
          << "trial " << trials << ", killed in " << PhaseNames[Where->phase.load()];
    }
  std::string spread;
  for (auto [step, n] : landed)
    spread += std::string(PhaseNames[step]) + " " + std::to_string(n) + ", ";
  std::printf("%d kills landed in: %s\n", trials, spread.c_str());
  RecordProperty("landed", spread);
  for (Step p : {Write, Flush, Rename, FolderSync})
    EXPECT_GT(landed[p], 0) << "no kill landed in " << PhaseNames[p];
}

// ---- errors from the system

namespace {
int Calls = 0;  // file calls of the kind the fault counts, made so far

FileCalls With(std::function<void(FileCalls&)> change) {
  FileCalls c = SystemFileCalls;
  change(c);
  return c;
}

// Table B saved into `dir` by a child whose file calls are `calls`.
Outcome SaveTableBWith(const std::string& dir, const FileCalls& calls) {
  return InChild([&] {
    AppPath = dir + "/";
    TableB();
    Calls = 0;
    ActiveFileCalls = calls;
    SaveOrEnd();
  });
}

const std::string OldFile = "old,1,2\r\nkeep,3,4\r\nme,5,6\r\nas,7,8\r\nis,9,0\r\n 12 \r\n";
}  // namespace

TEST(SaveFault, EveryErrorOnTheWayEndsWithTheOldFileOrTheNewOneWholeAStatusAndOneLine) {
  // clang-format off
  const struct { const char* why; FileCalls calls; bool renamed; } cases[] = {
    {"no space at the first write", With([](FileCalls& c) {
       c.write = [](int, const void*, size_t) -> long { errno = ENOSPC; return -1; }; }), false},
    {"short writes, then no space", With([](FileCalls& c) {
       c.write = [](int fd, const void* b, size_t n) -> long {
         if (++Calls > 5) { errno = ENOSPC; return -1; }
         return SystemFileCalls.write(fd, b, n < 3 ? n : 3); }; }), false},
    {"an I/O error on the file's flush", With([](FileCalls& c) {
       c.sync = [](int) { errno = EIO; return -1; }; }), false},
    {"permission denied", With([](FileCalls& c) {
       c.openWrite = [](const char*) { errno = EACCES; return -1; }; }), false},
    {"a read-only file system", With([](FileCalls& c) {
       c.openWrite = [](const char*) { errno = EROFS; return -1; }; }), false},
    {"the rename fails", With([](FileCalls& c) {
       c.rename = [](const char*, const char*) { errno = EBUSY; return -1; }; }), false},
    {"an I/O error on the folder's sync", With([](FileCalls& c) {
       c.sync = [](int fd) { if (++Calls == 2) { errno = EIO; return -1; } return SystemFileCalls.sync(fd); }; }),
     true},
    {"the folder cannot be opened to sync", With([](FileCalls& c) {
       c.openFolder = [](const char*) { errno = ENOENT; return -1; }; }), true},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::string dir = TempFolder();
    Spit(dir + "/Shoot.Dat", OldFile);
    Outcome o = SaveTableBWith(dir, c.calls);
    EXPECT_EQ(o.signal, 0) << c.why;
    EXPECT_EQ(o.status, ExitScoreUnsavable) << c.why << ": " << o.err;
    EXPECT_EQ(Lines(o.err), 1u) << c.why << ": " << o.err;
    EXPECT_EQ(o.err.rfind("type5806: cannot save the score file: ", 0), 0u)
        << c.why << ": " << o.err;
    EXPECT_EQ(Slurp(dir + "/Shoot.Dat"), c.renamed ? TextOf(TableB) : OldFile) << c.why;
    EXPECT_TRUE(SaveTemps(dir).empty()) << c.why << ": a partial file is left";
    fs::remove_all(dir);
  }
}

TEST(SaveFault, InterruptedAndShortCallsAreRetriedToAWholeFile) {
  // clang-format off
  const struct { const char* why; FileCalls calls; } cases[] = {
    {"writes interrupted by signals", With([](FileCalls& c) {
       c.write = [](int fd, const void* b, size_t n) -> long {
         if (++Calls % 2) { errno = EINTR; return -1; }
         return SystemFileCalls.write(fd, b, n); }; })},
    {"writes of one byte at a time", With([](FileCalls& c) {
       c.write = [](int fd, const void* b, size_t) { return SystemFileCalls.write(fd, b, 1); }; })},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::string dir = TempFolder();
    Spit(dir + "/Shoot.Dat", OldFile);
    Outcome o = SaveTableBWith(dir, c.calls);
    EXPECT_EQ(o.status, 0) << c.why << ": " << o.err;
    EXPECT_EQ(o.err, "") << c.why;
    EXPECT_EQ(Slurp(dir + "/Shoot.Dat"), TextOf(TableB)) << c.why;
    fs::remove_all(dir);
  }
}

// ---- others in the same folder

namespace {
std::string Victim;  // a file someone wants the save to overwrite
int Plants = 0;      // links to plant, one at each name the save is about to try; -1 for all

FileCalls Planting() {
  FileCalls c = SystemFileCalls;
  c.openWrite = [](const char* p) {
    if (Plants != 0) {
      --Plants;
      if (symlink(Victim.c_str(), p) != 0) return -1;
    }
    return SystemFileCalls.openWrite(p);
  };
  return c;
}
}  // namespace

TEST(SaveRace, ALinkPlantedAtTheTemporaryNameIsNeverWrittenThrough) {
  const struct {
    const char* why;
    int plants;
    bool victimThere;
    bool saved;
  } cases[] = {
      {"a link at the first name tried: the save takes another", 1, true, true},
      {"a dangling link: nothing appears at its far end", 1, false, true},
      {"a link at every name tried: the save gives up, the file as it was", -1, true, false},
  };
  for (const auto& c : cases) {
    std::string dir = TempFolder();
    Victim = dir + "/victim";
    if (c.victimThere) Spit(Victim, "precious");
    Spit(dir + "/Shoot.Dat", OldFile);
    Plants = c.plants;
    Outcome o = SaveTableBWith(dir, Planting());
    Plants = 0;
    EXPECT_EQ(o.signal, 0) << c.why;
    if (c.victimThere) EXPECT_EQ(Slurp(Victim), "precious") << c.why;
    else EXPECT_FALSE(fs::exists(Victim)) << c.why;
    std::vector<std::string> left = SaveTemps(dir);
    ASSERT_FALSE(left.empty()) << c.why;
    for (const std::string& name : left)
      EXPECT_TRUE(fs::is_symlink(dir + "/" + name)) << c.why << ": " << name;
    if (c.saved) {
      EXPECT_EQ(o.status, 0) << c.why << ": " << o.err;
      EXPECT_EQ(left.size(), 1u) << c.why;
      EXPECT_EQ(Slurp(dir + "/Shoot.Dat"), TextOf(TableB)) << c.why;
    } else {
      EXPECT_EQ(o.status, ExitScoreUnsavable) << c.why;
      EXPECT_EQ(Lines(o.err), 1u) << c.why << ": " << o.err;
      EXPECT_NE(o.err.find("cannot create"), std::string::npos) << c.why << ": " << o.err;
      EXPECT_EQ(Slurp(dir + "/Shoot.Dat"), OldFile) << c.why;
    }
    fs::remove_all(dir);
  }
}

TEST(SaveRace, TwoCopiesSavingAtOnceLeaveOneWholeTableAtEveryMoment) {
  std::string dir = TempFolder();
  const std::string a = TextOf(TableA), b = TextOf(TableB);
  Spit(dir + "/Shoot.Dat", a);
  const int saves = 200;
  std::fflush(nullptr);
  pid_t savers[2];
  for (int k = 0; k < 2; ++k) {
    savers[k] = fork();
    if (savers[k] == 0) {
      AppPath = dir + "/";
      for (int i = 0; i < saves; ++i) {
        (k ? TableB : TableA)();
        SaveOrEnd();
      }
      _exit(0);
    }
  }
  // Meanwhile the file is read over and over: no reading may find a mixture or a cut.
  int running = 2, reads = 0, mixed = 0, status[2] = {-1, -1};
  std::string sample;
  while (running > 0) {
    std::string text = Slurp(dir + "/Shoot.Dat");
    ++reads;
    if (text != a && text != b) {
      ++mixed;
      sample = text;
    }
    for (int k = 0; k < 2; ++k) {
      int st = 0;
      if (savers[k] > 0 && waitpid(savers[k], &st, WNOHANG) == savers[k]) {
        status[k] = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        savers[k] = 0;
        --running;
      }
    }
  }
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(status[1], 0);
  EXPECT_EQ(mixed, 0) << "of " << reads << " reads, e.g. " << sample.size() << " bytes: " << sample;
  std::string last = Slurp(dir + "/Shoot.Dat");
  EXPECT_TRUE(last == a || last == b) << last;
  EXPECT_TRUE(SaveTemps(dir).empty());
  fs::remove_all(dir);
}

TEST(LoadFault, AFileThatCannotBeReadShowsTheBoxEndsTheProgramAndWritesNothing) {
  enum Left { Old, None, Default };
  // clang-format off
  const struct { const char* why; FileCalls calls; Left before, after; const char* says; } cases[] = {
    {"permission denied", With([](FileCalls& c) {
       c.openRead = [](const char*) { errno = EACCES; return -1; }; }), Old, Old, "cannot open"},
    {"an I/O error midway", With([](FileCalls& c) {
       c.read = [](int fd, void* b, size_t n) -> long {
         if (++Calls > 1) { errno = EIO; return -1; }
         return SystemFileCalls.read(fd, b, n < 20 ? n : 20); }; }), Old, Old, "cannot read"},
    {"no space for the default file", With([](FileCalls& c) {
       c.write = [](int, const void*, size_t) -> long { errno = ENOSPC; return -1; }; }), None, None,
     "cannot create the score file"},
    {"a default file that is still missing once made", With([](FileCalls& c) {
       c.openRead = [](const char*) { errno = ENOENT; return -1; }; }), None, Default, "still missing"},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::string dir = TempFolder();
    if (c.before == Old) Spit(dir + "/Shoot.Dat", OldFile);
    Outcome o = InChild([&] {
      AppPath = dir + "/";
      Calls = 0;
      ActiveFileCalls = c.calls;
      LoadOrEnd();
    });
    EXPECT_EQ(o.signal, 0) << c.why;
    EXPECT_EQ(o.status, ExitScoreUnreadable) << c.why << ": " << o.err;
    EXPECT_EQ(Lines(o.err), 1u) << c.why << ": " << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << c.why << ": " << o.err;
    if (c.after == None) EXPECT_FALSE(fs::exists(dir + "/Shoot.Dat")) << c.why;
    else
      EXPECT_EQ(Slurp(dir + "/Shoot.Dat"), c.after == Old ? OldFile : DefaultScoreFileText())
          << c.why;
    EXPECT_TRUE(SaveTemps(dir).empty()) << c.why;
    fs::remove_all(dir);
  }
}

TEST(LoadFault, InterruptedAndShortReadsReadTheWholeFile) {
  std::string dir = TempFolder();
  Spit(dir + "/Shoot.Dat", OldFile);
  Outcome o = InChild([&] {
    AppPath = dir + "/";
    Calls = 0;
    ActiveFileCalls.read = [](int fd, void* b, size_t) -> long {
      if (++Calls % 2) {
        errno = EINTR;
        return -1;
      }
      return SystemFileCalls.read(fd, b, 1);
    };
    LoadOrEnd();
    if (HiName[1] != "keep" || HiCombo[4] != "0" || Speed != 12) std::_Exit(1);
  });
  EXPECT_EQ(o.status, 0) << o.err;
  fs::remove_all(dir);
}

// The real program, with no seam: a folder that is gone, and a score file that is a folder.
namespace {
// The script and the caught standard error sit beside the folder, which may vanish.
std::string ScriptPath(const std::string& dir) { return dir + ".script"; }
std::string ErrPath(const std::string& dir) { return dir + ".err"; }

pid_t StartProgram(const std::string& dir, const std::string& script) {
  Spit(ScriptPath(dir), script);
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(ErrPath(dir).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fd, 2);
    std::string exe = std::string(T5_BINARY_DIR) + "/type5806";
    execl(exe.c_str(), "type5806", "--headless", "--folder", dir.c_str(), ScriptPath(dir).c_str(),
          nullptr);
    _exit(127);
  }
  return pid;
}
}  // namespace

TEST(FileFault, TheProgramsFolderVanishingOrTheFileBeingAFolderEndsCleanly) {
  std::string err;
  std::string gone = TempFolder();
  fs::remove(gone);
  pid_t pid = StartProgram(gone, "close\n");
  Outcome o = Wait(pid, ErrPath(gone));
  // The lock goes first, and a folder that cannot hold it is never run in unlocked.
  EXPECT_EQ(o.status, ExitNoScoreFolder) << o.err;
  EXPECT_EQ(Lines(o.err), 1u) << o.err;
  EXPECT_NE(o.err.find("cannot make the lock file " + gone + "/.type5806.lock"), std::string::npos)
      << o.err;
  EXPECT_FALSE(fs::exists(gone));
  fs::remove(ScriptPath(gone));

  std::string dir = MakeProgramFolder();
  fs::create_directory(dir + "/Shoot.Dat");
  EXPECT_EQ(RunScript(dir, "close\n", nullptr, &err), ExitScoreUnreadable) << err;
  EXPECT_NE(err.find("cannot read"), std::string::npos) << err;
  EXPECT_TRUE(fs::is_directory(dir + "/Shoot.Dat"));
  fs::remove_all(dir);
}

// A data folder a run as root made holds a lock file the player cannot open: the line says that
// it is there and whose it is, rather than that it cannot be made.
TEST(FileFault, ALockFileOfAnotherUserIsNamedWithItsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to leave a file of another user";
  std::string dir = MakeProgramFolder(), err;
  Spit(dir + "/.type5806.lock", "");  // root's, 0644
  fs::permissions(dir, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
  const std::string cmd = "echo close | setpriv --reuid=65534 --regid=65534 --clear-groups '" +
                          std::string(T5_BINARY_DIR) + "/type5806' --headless --folder '" + dir +
                          "' - 2>'" + dir + "/err'";
  int status = std::system(cmd.c_str());
  err = Slurp(dir + "/err");
  ASSERT_TRUE(WIFEXITED(status)) << err;
  EXPECT_EQ(WEXITSTATUS(status), ExitNoScoreFolder) << err;
  EXPECT_NE(err.find("lock file " + dir + "/.type5806.lock: it exists and belongs to root (uid 0)"),
            std::string::npos)
      << err;
  fs::remove_all(dir);
}

TEST(FileFault, AnEndlessFileOrAPipeByTheFilesNameIsRefusedNotWaitedFor) {
  // clang-format off
  const struct { const char* why; void (*make)(const std::string& path); const char* says; } cases[] = {
    {"an endless device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, "larger than"},
    {"a pipe with no writer", [](const std::string& p) { mkfifo(p.c_str(), 0644); }, "0 of 16"},
  };
  // clang-format on
  for (const auto& c : cases) {
    std::string dir = MakeProgramFolder();
    c.make(dir + "/Shoot.Dat");
    pid_t pid = StartProgram(dir, "close\n");
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int st = 0;
    bool ended = false;
    while (!(ended = waitpid(pid, &st, WNOHANG) == pid) &&
           std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!ended) {
      kill(pid, SIGKILL);
      waitpid(pid, &st, 0);
    }
    std::string err = Slurp(ErrPath(dir));
    EXPECT_TRUE(ended) << c.why << ": the program hung";
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == ExitScoreUnreadable)
        << c.why << ": status " << st << ", " << err;
    EXPECT_NE(err.find(c.says), std::string::npos) << c.why << ": " << err;
    fs::remove(ScriptPath(dir));
    fs::remove(ErrPath(dir));
    fs::remove_all(dir);
  }
}

TEST(FileFault, AFolderRemovedWhileTheProgramRunsFailsTheSaveWithOneLine) {
  // The program stops while its script runs; its folder is taken away; then it goes on to
  // the close.
  std::string dir = MakeProgramFolder();
  // The screenshot, outside the folder, says that start-up is over and the long wait begins.
  std::string started = dir + ".started.bmp";
  pid_t pid = StartProgram(dir, "screenshot " + started + "\nwait 30000000\nclose\n");
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  kill(pid, SIGSTOP);
  bool madeScoreFile = fs::exists(dir + "/Shoot.Dat"), waiting = fs::exists(started);
  fs::remove_all(dir);
  kill(pid, SIGCONT);
  Outcome o = Wait(pid, ErrPath(dir));
  fs::remove(ScriptPath(dir));
  fs::remove(started);
  ASSERT_TRUE(waiting) << "the program never got past start-up: " << o.err;
  ASSERT_TRUE(madeScoreFile) << "the program never made its score file";
  EXPECT_EQ(o.signal, 0);
  EXPECT_EQ(o.status, ExitScoreUnsavable) << o.err;
  EXPECT_EQ(Lines(o.err), 1u) << o.err;
  EXPECT_NE(o.err.find("cannot create"), std::string::npos) << o.err;
  EXPECT_FALSE(fs::exists(dir)) << "nothing made the folder again";
}
