// The settings file: what each line does, what a bad one costs (itself only, named by its
// number), that the writer's file reads back as the same settings, and that the file the
// game finds at start is the one under $XDG_CONFIG_HOME, and only if it is a file to read, and
// that a save replaces it whole without touching anything by another name, in the background
// and finished by the way out.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>
#include "app/settings.h"
#include "platform/input/input.h"
#include "platform/sys/filecalls.h"
#include "storage/settingsfile.h"
#include "support/fixture.h"

namespace {
size_t ActionOf(const char* name) {
  for (size_t i = 0; i < std::size(KeyActions); ++i)
    if (std::string(KeyActions[i].name) == name) return i;
  ADD_FAILURE() << "no action " << name;
  return 0;
}

size_t ButtonOf(const char* name) {
  for (size_t i = 0; i < std::size(PadButtons); ++i)
    if (std::string(PadButtons[i]) == name) return i;
  ADD_FAILURE() << "no button " << name;
  return 0;
}

struct Case {
  const char* text;
  const char* complaint;  // the one complaint it makes, "" for none
  const char* why;
};

// clang-format off
const Case Lines[] = {
  {"[window]\nscale = 3\n", "", "a number in range"},
  {"[window]\nscale = 0\n", "2: scale wants a whole number from 1 to 16", "below the range"},
  {"[window]\nscale = 3x\n", "2: scale wants a whole number", "not a number"},
  {"[window]\nfullscreen = maybe\n", "2: fullscreen wants yes or no", "not a yes or no"},
  {"[window]\nwobble = 1\n", "2: no setting \"wobble\" in [window]", "an unknown name"},
  {"scale = 2\n", "1: \"scale\" outside a section", "before any section"},
  {"[colours]\nred = 1\n[sound]\nmusic = 40\n", "1: no section [colours]", "an unknown section is skipped whole"},
  {"[window\nscale = 2\n", "1: a section name without its ]", "a broken section header"},
  {"[sound]\njust words\n", "2: not a setting", "a line with no ="},
  {"[keys]\ncharge = NoSuchKey\n", "2: charge is not a key name", "an unknown key"},
  {"[pad]\na = none\n", "", "a button with no key"},
  {"# a comment\n; another\n\n   \n[sound]\r\nmusic = 40\r\n", "", "comments, blanks and CRLF"},
};
// clang-format on
}  // namespace

TEST(Settings, EachBadLineIsNamedByItsNumberAndSkippedAlone) {
  for (const Case& c : Lines) {
    Settings s = DefaultSettings();
    std::vector<std::string> complaints;
    ParseSettings(c.text, s, complaints);
    if (!*c.complaint) {
      EXPECT_TRUE(complaints.empty()) << c.why << ": " << (complaints.empty() ? "" : complaints[0]);
      continue;
    }
    ASSERT_EQ(complaints.size(), 1u) << c.why;
    EXPECT_EQ(complaints[0].rfind(c.complaint, 0), 0u) << c.why << ": " << complaints[0];
  }
  Settings s = DefaultSettings();
  std::vector<std::string> complaints;
  ParseSettings(
      "[window]\nscale = 0\nscale = 4\nfit = yes\n[colours]\nx = 1\n[sound]\nmusic = 40\nmute = "
      "on\n"
      "[keys]\ncharge = A\n[pad]\nstart = F3\nb = none\n",
      s, complaints);
  EXPECT_EQ(complaints.size(), 2u);
  EXPECT_EQ(s.scale, 4) << "the good line after a bad one is taken";
  EXPECT_TRUE(s.fit);
  EXPECT_EQ(s.music, 40) << "a section after an unknown one is read";
  EXPECT_EQ(s.effects, 100);
  EXPECT_TRUE(s.muted);
  EXPECT_EQ(s.keys[ActionOf("charge")], 'A');
  EXPECT_EQ(s.keys[ActionOf("beam")], 'C') << "an action not named keeps its key";
  EXPECT_EQ(s.pad[ButtonOf("start")], VK_F3);
  EXPECT_EQ(s.pad[ButtonOf("b")], -1);
  EXPECT_EQ(s.pad[ButtonOf("a")], 'X') << "a button not named keeps its key";
}

TEST(Settings, TheWrittenFileReadsBackAsTheSameSettingsWithNoComplaint) {
  Settings s = DefaultSettings();
  std::vector<std::string> complaints;
  Settings back = DefaultSettings();
  ParseSettings(SettingsText(s), back, complaints);
  EXPECT_TRUE(complaints.empty()) << complaints[0];
  EXPECT_EQ(SettingsText(back), SettingsText(s));

  s.scale = 5;
  s.fit = true;
  s.fullscreen = true;
  s.pauseOnFocusLoss = false;
  s.music = 0;
  s.effects = 35;
  s.muted = true;
  s.buffer = 512;
  s.keys[ActionOf("left")] = 'A';
  s.keys[ActionOf("pause")] = 'P';
  s.pad[ButtonOf("y")] = -1;
  s.pad[ButtonOf("guide")] = VK_ESCAPE;
  back = DefaultSettings();
  ParseSettings(SettingsText(s), back, complaints);
  EXPECT_TRUE(complaints.empty());
  EXPECT_EQ(back.scale, 5);
  EXPECT_TRUE(back.fit && back.fullscreen && back.muted && !back.pauseOnFocusLoss);
  EXPECT_EQ(back.music, 0);
  EXPECT_EQ(back.effects, 35);
  EXPECT_EQ(back.buffer, 512);
  EXPECT_EQ(back.keys, s.keys);
  EXPECT_EQ(back.pad, s.pad);
}

TEST(Settings, TheSoundBufferIsAPowerOfTwoInRangeOrTheDefaultStays) {
  // clang-format off
  const struct { const char* value; int buffer; bool complains; } cases[] = {
    {"256", 256, false},    {"1024", 1024, false},  {"8192", 8192, false},
    {"128", 512, true},     {"16384", 512, true},   {"0", 512, true},
    {"1000", 512, true},    {"3072", 512, true},
    {"lots", 512, true},    {"-512", 512, true},    {"512.0", 512, true},   {"", 512, true},
  };
  // clang-format on
  for (const auto& c : cases) {
    Settings s = DefaultSettings();
    std::vector<std::string> complaints;
    ParseSettings(std::string("[sound]\nbuffer = ") + c.value + "\nmusic = 40\n", s, complaints);
    EXPECT_EQ(s.buffer, c.buffer) << c.value;
    EXPECT_EQ(s.music, 40) << c.value << ": the next line is still read";
    ASSERT_EQ(complaints.size(), c.complains ? 1u : 0u) << c.value;
    if (c.complains) {
      EXPECT_EQ(complaints[0],
                std::string("2: buffer wants a power of two from 256 to 8192, not \"") + c.value +
                    "\"; skipped");
    }
  }
  // An effect through a sound server is heard within 20 ms (median) at 512, not at 1,024.
  EXPECT_EQ(DefaultSettings().buffer, 512);
}

// A complaint quotes the file's own bytes: control bytes are escaped so that a carriage return
// or a NUL cannot rewrite or cut the line, and each says once what became of the line.
TEST(Settings, ComplaintsShowControlBytesEscapedAndSaySkippedOnce) {
  // clang-format off
  const struct { std::string text; const char* says; } cases[] = {
    {std::string("[window]\nwob\rble = 1\n"), "2: no setting \"wob\\x0dble\" in [window]; skipped"},
    {std::string("[window]\nscale = 2\0x\n", 21), "2: scale wants a whole number from 1 to 16, not \"2\\x00x\"; skipped"},
    {std::string("[col\x1b[2Jours]\nx = 1\n"), "1: no section [col\\x1b[2Jours]; its settings are skipped"},
  };
  // clang-format on
  for (const auto& c : cases) {
    Settings s = DefaultSettings();
    std::vector<std::string> complaints;
    ParseSettings(c.text, s, complaints);
    ASSERT_EQ(complaints.size(), 1u) << c.says;
    EXPECT_EQ(complaints[0], c.says);
  }
}

// A key bound to an action takes the action from its default key: with pause on P, F3 no longer
// pauses, unless F3 is bound to something itself; a swap keeps both keys.
TEST(Settings, ABoundKeyTakesTheActionFromItsDefaultKey) {
  // clang-format off
  const struct { const char* text; std::vector<std::pair<int, int>> keys; const char* why; } cases[] = {
    {"", {{VK_F3, VK_F3}, {'P', 'P'}}, "nothing bound: every key is itself"},
    {"pause = P\n", {{'P', VK_F3}, {VK_F3, KeyNone}}, "the default key is left"},
    {"pause = P\nspeed = F3\n", {{'P', VK_F3}, {VK_F3, VK_F5}, {VK_F5, KeyNone}}, "the default key bound again"},
    {"charge = C\nbeam = X\n", {{'C', 'X'}, {'X', 'C'}}, "a swap"},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    Settings s = DefaultSettings();
    std::vector<std::string> complaints;
    ParseSettings(std::string("[keys]\n") + c.text, s, complaints);
    ASSERT_TRUE(complaints.empty()) << complaints[0];
    BindKeys(s);
    for (auto [pressed, gives] : c.keys) EXPECT_EQ(KeyRemapped(pressed), gives) << KeyName(pressed);
  }
  KeyRemapClear();
}

TEST(Settings, TheFileLivesUnderXdgConfigHomeOrTheHomesConfigFolder) {
  ScopedEnv config("XDG_CONFIG_HOME", "/somewhere/config"), home("HOME", std::getenv("HOME"));
  EXPECT_EQ(SettingsPath(), "/somewhere/config/type5806/settings.ini");
  setenv("HOME", "/home/player", 1);
  setenv("XDG_CONFIG_HOME", "relative/is/ignored", 1);
  EXPECT_EQ(SettingsPath(), "/home/player/.config/type5806/settings.ini");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(SettingsPath(), "/home/player/.config/type5806/settings.ini");
}

TEST(Settings, OnlyARegularFileOfASettingsFilesSizeIsReadAndAnythingElseIsNamedOnce) {
  namespace fs = std::filesystem;
  const std::string good = "[window]\nscale = 3\n";
  std::string huge;
  while (huge.size() <= (64 << 10)) huge += good;
  // clang-format off
  const struct { const char* why; std::function<void(const std::string&)> make; const char* says; int scale; } cases[] = {
    {"a pipe with no writer", [](const std::string& p) { mkfifo(p.c_str(), 0644); }, "not a regular file", 1},
    {"an endless device", [](const std::string& p) { fs::create_symlink("/dev/zero", p); }, "not a regular file", 1},
    {"a folder", [](const std::string& p) { fs::create_directory(p); }, "not a regular file", 1},
    {"good lines past any settings file's size", [&](const std::string& p) { Spit(p, huge); }, "larger than", 1},
    {"no file at all", [](const std::string&) {}, "", 1},
    {"a settings file", [&](const std::string& p) { Spit(p, good); }, "", 3},
  };
  // clang-format on
  fs::path dir = fs::temp_directory_path() / ("t5settings-" + std::to_string(getpid()));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::string path = (dir / "settings.ini").string(), why;
    c.make(path);
    Settings s = DefaultSettings();
    std::vector<std::string> complaints;
    FileRead read = FileRead::Read;
    EXPECT_TRUE(ReturnsWithNoWriter(path, [&] {
      read = ReadSettingsFile(path, s, complaints, why);
    })) << "the start waited on it";
    EXPECT_EQ(read == FileRead::Refused, *c.says != 0) << "a file not read is to be left alone";
    EXPECT_NE(why.find(c.says), std::string::npos) << why;
    EXPECT_EQ(why.empty(), !*c.says) << why;
    EXPECT_EQ(s.scale, c.scale) << "what is refused is not read at all";
    EXPECT_TRUE(complaints.empty());
  }
  fs::remove_all(dir);
}

TEST(Settings, ASaveWritesItsTextWholeAndNeverThroughWhatIsByAnotherName) {
  namespace fs = std::filesystem;
  // Earlier saves went through "settings.ini.new": whatever stands there now is left alone.
  // clang-format off
  const struct { const char* why; std::function<void(const std::string&)> make; } cases[] = {
    {"no folder yet", nullptr},
    {"a pipe with no reader", [](const std::string& p) { mkfifo(p.c_str(), 0644); }},
    {"a link to a file elsewhere", [](const std::string& p) { fs::create_symlink(p + ".outside", p); }},
    {"a folder", [](const std::string& p) { fs::create_directory(p); }},
  };
  // clang-format on
  fs::path top = fs::temp_directory_path() / ("t5settings-save-" + std::to_string(getpid()));
  Settings s = DefaultSettings();
  s.scale = 3;
  s.muted = true;
  s.keys[ActionOf("pause")] = 'P';
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    fs::remove_all(top);
    const std::string dir = (top / "type5806").string(), path = dir + "/settings.ini",
                      old = path + ".new", outside = old + ".outside";
    if (c.make) {
      fs::create_directories(dir);
      Spit(outside, "not settings\n");
      Spit(path, "[window]\nscale = 9\n");
      c.make(old);
    }
    const fs::file_type planted = fs::symlink_status(old).type();
    bool saved = false;
    std::string why;
    EXPECT_TRUE(ReturnsWithNoReader(old, [&] { saved = WriteSettingsFile(path, s, why); }))
        << "the save waited on the pipe";
    EXPECT_TRUE(saved) << why;
    if (!fs::is_regular_file(fs::symlink_status(path))) {
      ADD_FAILURE() << "the save moved it in";  // and reading it could wait for ever
      continue;
    }
    EXPECT_EQ(Slurp(path), SettingsText(s));
    EXPECT_EQ(fs::symlink_status(old).type(), planted) << "what stood there was moved";
    if (c.make) { EXPECT_EQ(Slurp(outside), "not settings\n") << "written through the link"; }
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left.size(), c.make ? 3u : 1u) << "a temporary file is left beside it";
  }

  // What a killed save left is cleared at the next start; a live process's is not touched.
  const std::string path = (top / "type5806/settings.ini").string();
  const std::string dead = path + ".1073741823.1.tmp",
                    own = path + "." + std::to_string(getpid()) + ".7.tmp";
  Spit(dead, "half");
  Spit(own, "half");
  Settings back = DefaultSettings();
  std::vector<std::string> complaints;
  std::string why;
  ReadSettingsFile(path, back, complaints, why);
  EXPECT_FALSE(fs::exists(dead));
  EXPECT_TRUE(fs::exists(own));
  EXPECT_EQ(SettingsText(back), SettingsText(s));
  fs::remove_all(top);
}

namespace {
// A disk whose first flush waits until the test lets it go; it counts the files saves make.
struct SlowDisk {
  std::mutex m;
  std::condition_variable changed;
  bool open = false;
  int flushes = 0, files = 0;
};
SlowDisk Disk;

int HeldSync(int fd) {
  std::unique_lock<std::mutex> lk(Disk.m);
  ++Disk.flushes;
  Disk.changed.notify_all();
  Disk.changed.wait(lk, [] { return Disk.open; });
  lk.unlock();
  return SystemFileCalls.sync(fd);
}

int CountedOpenWrite(const char* path) {
  {
    std::lock_guard<std::mutex> lk(Disk.m);
    ++Disk.files;
  }
  return SystemFileCalls.openWrite(path);
}

int ReadOnlyRename(const char*, const char*) {
  errno = EROFS;
  return -1;
}

std::string SaveFolder(const char* name) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / (name + std::to_string(getpid()));
  fs::remove_all(dir);
  return dir.string();
}
}  // namespace

// Changes in play are handed to the saver and the window's thread goes on. A burst of them
// while a save waits on a slow disk is written once more, as the last of them; and the way out
// returns only once that is on disk.
TEST(SettingsSaver, ABurstOfChangesEndsWithTheLastOnDiskAndTheWayOutWaitsForIt) {
  const std::string dir = SaveFolder("t5settings-saver-"), path = dir + "/type5806/settings.ini";
  Disk.open = false;
  Disk.flushes = Disk.files = 0;
  FileCalls slow = SystemFileCalls;
  slow.sync = HeldSync;
  slow.openWrite = CountedOpenWrite;
  ActiveFileCalls = slow;
  Settings s = DefaultSettings();
  s.music = 0;
  SaveSettingsLater(path, s);
  {
    std::unique_lock<std::mutex> lk(Disk.m);
    ASSERT_TRUE(Disk.changed.wait_for(lk, std::chrono::seconds(60), [] { return Disk.flushes; }))
        << "the first save never reached the disk";
  }
  for (int music = 10; music <= 100; music += 10) {
    s.music = music;
    SaveSettingsLater(path, s);  // returns while the disk holds the first save
  }
  std::atomic<bool> finished = false;
  std::thread out([&] {
    FinishSettingsSaves();
    finished = true;
  });
  // It must not come back while a save is held; this only gives a wrong one time to show.
  for (int i = 0; i < 20 && !finished; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(finished) << "the way out did not wait for the save on its way";
  {
    std::lock_guard<std::mutex> lk(Disk.m);
    Disk.open = true;
  }
  Disk.changed.notify_all();
  out.join();
  ActiveFileCalls = SystemFileCalls;
  EXPECT_EQ(Slurp(path), SettingsText(s)) << "the last change is not what is on disk";
  EXPECT_EQ(Disk.files, 2) << "the burst was not written once as its last";
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(dir + "/type5806"))
    left.push_back(e.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"settings.ini"});
  std::filesystem::remove_all(dir);
}

// A save that fails on the saver's thread says why on standard error, as one made on the
// window's thread did, and the old file stays whole.
TEST(SettingsSaver, ASaveThatFailsSaysWhyAndLeavesTheOldFile) {
  const std::string dir = SaveFolder("t5settings-saver-fail-"),
                    path = dir + "/type5806/settings.ini";
  std::filesystem::create_directories(dir + "/type5806");
  Spit(path, "[window]\nscale = 2\n");
  FileCalls readOnly = SystemFileCalls;
  readOnly.rename = ReadOnlyRename;
  ActiveFileCalls = readOnly;
  testing::internal::CaptureStderr();
  SaveSettingsLater(path, DefaultSettings());
  FinishSettingsSaves();
  std::string said = testing::internal::GetCapturedStderr();
  ActiveFileCalls = SystemFileCalls;
  EXPECT_NE(said.find("type5806: cannot rename " + path), std::string::npos) << said;
  EXPECT_NE(said.find("Read-only file system"), std::string::npos) << said;
  EXPECT_EQ(Slurp(path), "[window]\nscale = 2\n");
  std::filesystem::remove_all(dir);
}

namespace {
// A disk slow to flush: a save is still on its way a while after it was handed over.
int SlowSync(int fd) {
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  return SystemFileCalls.sync(fd);
}
}  // namespace

// A way out through exit() rather than the program's own (Xlib's handler of a fatal X error
// takes it) waits for the save on its way too.
TEST(SettingsSaverDeathTest, AnExitWaitsForTheSaveOnItsWay) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // Named by the process group, which the child that runs the statement shares.
  const std::string dir = (std::filesystem::temp_directory_path() /
                           ("t5settings-saver-exit-" + std::to_string(getpgrp())))
                              .string(),
                    path = dir + "/type5806/settings.ini";
  Settings s = DefaultSettings();
  s.effects = 30;
  EXPECT_EXIT(
      {
        std::filesystem::remove_all(dir);
        FileCalls slow = SystemFileCalls;
        slow.sync = SlowSync;
        ActiveFileCalls = slow;
        SaveSettingsLater(path, s);
        std::exit(3);
      },
      testing::ExitedWithCode(3), "");
  EXPECT_EQ(Slurp(path), SettingsText(s)) << "the process ended before the save was on disk";
  std::filesystem::remove_all(dir);
}

// Two copies (each with its own score folder) share the settings file: a save writes back only
// what this copy changed, over the file as it is on disk then, so the other copy's change stays.
TEST(SettingsSaver, ASaveKeepsWhatAnotherCopyChangedSince) {
  const std::string dir = SaveFolder("t5settings-merge-"), path = dir + "/settings.ini";
  std::filesystem::create_directories(dir);
  Settings ours = DefaultSettings();
  Spit(path, SettingsText(ours));
  Settings theirs = ours;
  theirs.music = 40;  // the other copy's save, after this one read the file
  Spit(path, SettingsText(theirs));
  Settings changed = ours;
  changed.effects = 30;
  changed.fullscreen = true;
  SaveSettingsLater(path, changed, SettingsDiffer(ours, changed));
  FinishSettingsSaves();
  Settings back = DefaultSettings();
  std::vector<std::string> complaints;
  std::string why;
  ReadSettingsFile(path, back, complaints, why);
  EXPECT_EQ(back.music, 40) << "the other copy's change was lost";
  EXPECT_EQ(back.effects, 30);
  EXPECT_TRUE(back.fullscreen);
  std::filesystem::remove_all(dir);
}

// A settings file the game would not read (a pipe, one past any settings file's size) is the
// player's: a change in play never replaces it, and saying so once is enough.
TEST(SettingsSaver, AFileThatWasNotReadIsNeverWrittenOver) {
  namespace fs = std::filesystem;
  std::string huge = "# the player's own notes\n";
  while (huge.size() <= (64 << 10)) huge += "[window]\nscale = 3\n";
  // clang-format off
  const struct { const char* why; std::function<void(const std::string&)> make; } cases[] = {
    {"a pipe", [](const std::string& p) { mkfifo(p.c_str(), 0644); }},
    {"a file past any settings file's size", [&](const std::string& p) { Spit(p, huge); }},
  };
  // clang-format on
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    // A file of its own each: what the saver said of one file it says again of another.
    const std::string dir = SaveFolder(("t5settings-refused-" + std::to_string(++n) + "-").c_str()),
                      path = dir + "/settings.ini";
    fs::create_directories(dir);
    c.make(path);
    const fs::file_type type = fs::symlink_status(path).type();
    Settings s = DefaultSettings();
    testing::internal::CaptureStderr();
    for (int music : {10, 20}) {
      s.music = music;
      SaveSettingsLater(path, s, {"sound.music"});
      FinishSettingsSaves();
    }
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fs::symlink_status(path).type(), type) << "it was replaced";
    if (type == fs::file_type::regular) { EXPECT_EQ(Slurp(path), huge); }
    EXPECT_NE(said.find("not saved"), std::string::npos) << said;
    EXPECT_EQ(said.find("not saved"), said.rfind("not saved")) << "said more than once: " << said;
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"settings.ini"});
    fs::remove_all(dir);
  }
}
