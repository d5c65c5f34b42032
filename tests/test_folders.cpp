// Where the program finds its assets and keeps its table: the build tree and a portable copy
// keep everything beside the program, an installed copy reads share/type5806 and keeps the
// table in the user's data folder, and the lock that keeps one copy per table.
#include <gtest/gtest.h>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include "platform/sys/sys.h"
#include "storage/folders.h"
#include "storage/installdirs.h"
#include "tests/support/fixture.h"

namespace fs = std::filesystem;

namespace {
// Stands in for the disk: ChooseAssetFolder asks about each folder through Holds, so the paths in
// the cases need not exist.
std::set<std::string> Holding;
bool Holds(const std::string& folder) { return Holding.count(folder) > 0; }

std::string TempFolder() {
  // The process id keeps two test programs running at once apart. Tests in one process share the
  // name, so whatever a failed test left there is cleared before the folder is made afresh.
  std::string dir =
      (fs::temp_directory_path() / ("t5-folders-" + std::to_string(getpid()))).string();
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}
}  // namespace

TEST(Folders, TheAssetsAreTakenFromTheFirstFolderThatHoldsThem) {
  const std::vector<std::string> c = {"/opt/t5/bin", "/opt/t5/share/type5806",
                                      "/usr/share/type5806"};
  // clang-format off
  const struct { std::set<std::string> holding; std::string expected; const char* why; } cases[] = {
    {{c[0], c[1], c[2]}, c[0], "the build tree and a portable copy come first"},
    {{c[1], c[2]},       c[1], "a moved prefix or a DESTDIR stage finds its own share/"},
    {{c[2]},             c[2], "a program copied out of its prefix still finds the installed data"},
    {{},                 c[0], "nowhere: the program's folder, so the missing sheet ends the start"},
  };
  // clang-format on
  for (const auto& k : cases) {
    // Holds has no state of its own and reads this global, so it has to be set before the call.
    Holding = k.holding;
    EXPECT_EQ(ChooseAssetFolder(c, Holds), k.expected) << k.why;
  }
}

TEST(Folders, AnInstalledProgramLooksBesideItselfThenInItsPrefixThenWhereItWasBuiltFor) {
  std::vector<std::string> c = AssetCandidates("/opt/t5/bin");
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], "/opt/t5/bin");
  // The expected path is built from DataFromProgram, so the check holds for whatever layout the
  // build was configured with. Folding is textual: /opt/t5/bin with ../share/type5806 gives
  // /opt/t5/share/type5806, though no such folder exists.
  EXPECT_EQ(c[1], (fs::path("/opt/t5/bin") / DataFromProgram).lexically_normal().string());
  EXPECT_EQ(c[1].find(".."), std::string::npos) << c[1];
  EXPECT_EQ(c[2], InstalledDataFolder);
  if (std::string(DataFromProgram) == "../share/type5806") {
    EXPECT_EQ(c[1], "/opt/t5/share/type5806");
  }
}

// Assets equal to the program's folder mark a portable copy, and only then does the writable flag
// count. The third case is writable but has its assets elsewhere, so it still goes to the home
// folder with /type5806 added.
TEST(Folders, TheTableStaysBesideAWritablePortableCopyAndGoesToTheUsersDataFolderOtherwise) {
  // clang-format off
  const struct { std::string assets; bool writable; std::string home, expected; const char* why; } cases[] = {
    {"/games/t5", true,  "/home/p/.local/share", "/games/t5", "a portable copy, as it always was"},
    {"/games/t5", false, "/home/p/.local/share", "/home/p/.local/share/type5806", "a copy in a folder the player cannot write"},
    {"/usr/share/type5806", true, "/home/p/.local/share", "/home/p/.local/share/type5806",
     "an installed program, even where the player could write its folder (root and /usr/bin)"},
    {"/usr/share/type5806", false, "", "", "no home at all: no folder, and start-up says so"},
  };
  // clang-format on
  for (const auto& k : cases)
    EXPECT_EQ(ChooseDataFolder("/games/t5", k.assets, k.writable, k.home), k.expected) << k.why;
}

TEST(Folders, TheUsersDataFolderFollowsTheXdgRules) {
  const struct {
    const char* xdg;
    const char* home;
    std::string expected;
    const char* why;
  } cases[] = {
      {"/data/p", "/home/p", "/data/p", "XDG_DATA_HOME when it is set"},
      {"relative/path", "/home/p", "/home/p/.local/share", "a relative XDG_DATA_HOME is ignored"},
      {"", "/home/p", "/home/p/.local/share", "an empty one too"},
      {nullptr, "/home/p", "/home/p/.local/share", "the default under HOME"},
  };
  for (const auto& k : cases) {
    // A null pointer leaves the variable unset, while "" sets it to an empty value; the two are
    // separate cases with the same result.
    ScopedEnv xdg("XDG_DATA_HOME", k.xdg), home("HOME", k.home);
    EXPECT_EQ(UserDataHome(), k.expected) << k.why;
  }
}

TEST(Folders, TheDataFolderIsMadeWithItsParentsAndAFileInTheWayIsNamed) {
  std::string dir = TempFolder(), why;
  ASSERT_TRUE(MakeFolders(dir + "/a/b/type5806", why)) << why;
  EXPECT_TRUE(fs::is_directory(dir + "/a/b/type5806"));
  // The mask keeps the nine permission bits and drops others such as set-group-id, which a folder
  // can inherit from its parent. Plain 0755 would fail here, since 0700 is asked for.
  EXPECT_EQ(fs::status(dir + "/a/b/type5806").permissions() & fs::perms::all, fs::perms::owner_all)
      << "the user's own data, as the XDG rules ask";
  EXPECT_TRUE(MakeFolders(dir + "/a/b/type5806", why)) << "made already: " << why;
  Spit(dir + "/file", "x");
  // Here a parent is a plain file, and the message must name the whole path asked for. Below, the
  // last part itself is the file.
  EXPECT_FALSE(MakeFolders(dir + "/file/type5806", why));
  EXPECT_NE(why.find(dir + "/file/type5806"), std::string::npos) << why;
  EXPECT_FALSE(MakeFolders(dir + "/file", why));
  EXPECT_NE(why.find("in the way"), std::string::npos) << why;
  fs::remove_all(dir);
}

// A link planted at the lock file's name is never followed: nothing is made where it points.
TEST(Folders, TheLockFileIsNeverOpenedThroughALink) {
  std::string dir = TempFolder(), why;
  for (const char* target : {"/elsewhere", "/elsewhere-folder/x"}) {
    SCOPED_TRACE(target);
    // Removes the link of the round before, not its target; create_symlink would throw on a name
    // already taken.
    fs::remove(dir + "/.type5806.lock");
    fs::create_symlink(dir + target, dir + "/.type5806.lock");
    // The search starts after the leading slash, so "/elsewhere" finds none and
    // "/elsewhere-folder/x" finds one at 17. That target's parent is then made, so that opening
    // through the link could really create the file.
    if (std::string(target).find('/', 1) != std::string::npos)
      fs::create_directory(dir + "/elsewhere-folder");
    EXPECT_EQ(AcquireInstanceLock(dir, why), LockResult::Failed);
    EXPECT_NE(why.find("is a link"), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(dir + target)) << "the link was followed";
  }
  fs::remove_all(dir);
}

TEST(Folders, OneLockPerFolderAndALockThatCannotBeMadeIsAFailureNotAPass) {
  std::string dir = TempFolder(), why;
  EXPECT_EQ(AcquireInstanceLock(dir, why), LockResult::Taken) << why;
  EXPECT_TRUE(fs::exists(dir + "/.type5806.lock"));
  // flock holds per open file, so a second open in this same process stands for a second copy.
  EXPECT_EQ(AcquireInstanceLock(dir, why), LockResult::HeldByAnother);
  // Emptied so that the text checked below can only come from the failing call.
  why.clear();
  EXPECT_EQ(AcquireInstanceLock(dir + "/gone", why), LockResult::Failed);
  EXPECT_NE(why.find("cannot make the lock file " + dir + "/gone/.type5806.lock"),
            std::string::npos)
      << why;
  fs::remove_all(dir);
}
