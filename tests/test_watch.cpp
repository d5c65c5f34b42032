// Seeking in a record: the state put back from a snapshot and played on is the state a straight
// playback has at the same moment, and the record still verifies to its end after any seek.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <map>
#include <random>
#include <string>
#include "app/events.h"
#include "app/options.h"
#include "platform/audio/audio.h"
#include "platform/input/input.h"
#include "platform/sys/exitstatus.h"
#include "platform/text/text.h"
#include "platform/time/time.h"
#include "platform/video/window.h"
#include "replay/inspect.h"
#include "replay/kept.h"
#include "replay/lines.h"
#include "replay/replay.h"
#include "replay/timeline.h"
#include "storage/folders.h"
#include "storage/replays.h"
#include "storage/scorefile.h"
#include "support/fixture.h"

namespace {

// Opens a record of the committed replays, text changed where edit says, on the virtual clock.
void Open(const std::string& name, std::string (*edit)(std::string) = nullptr) {
  SetHeadless(true);
  FolderOption = T5_BINARY_DIR;
  std::string text = Slurp(std::string(T5_SOURCE_DIR) + "/tests/replays/" + name + ".rec");
  if (edit) text = edit(text);
  InputLines in = InputFromText(text, name + ".rec");
  ASSERT_EQ(TimelineOpen(in, false), -1);
}

// The state's hash after each step of a straight playback, by the time of the step.
std::map<int64_t, uint64_t> StraightHashes() {
  std::map<int64_t, uint64_t> at;
  at[TimelineAt()] = StateHash();
  while (TimelineStopStatus() < 0) {
    TimelineRunTo(TimelineNextAt());
    at[TimelineAt()] = StateHash();
  }
  return at;
}

TEST(WatchSeek, AnySeekLandsOnTheStraightPlaybacksState) {
  for (const char* name : {"stage1", "ring", "menus"})
    Alone([name] {
      SCOPED_TRACE(name);
      Open(name);
      const std::map<int64_t, uint64_t> straight = StraightHashes();
      ASSERT_EQ(TimelineStopStatus(), 0) << TimelineStopWhy();
      ASSERT_GT(TimelineSnapshots(), 2u);
      std::mt19937 random(5806);
      std::vector<int64_t> targets = {0,   TimelineLength(), TimelineLength() / 2, 1, 4999, 5000,
                                      5001};
      for (int i = 0; i < 40; ++i)
        targets.push_back(static_cast<int64_t>(random() % (TimelineLength() + 1)));
      for (int64_t t : targets) {
        TimelineSeek(t);
        // The state after every step at or before t: the last step run is the last one there.
        auto expected = std::prev(straight.upper_bound(t));
        EXPECT_EQ(TimelineAt(), expected->first) << "seek to " << t;
        EXPECT_EQ(StateHash(), expected->second) << "seek to " << t;
      }
      // Back to a middle moment, then on to the end: every check value after it still matches.
      TimelineSeek(TimelineLength() / 3);
      TimelineRunTo(TimelineLength());
      EXPECT_EQ(TimelineStopStatus(), 0) << TimelineStopWhy();
    });
}

// A check value edited in the record's second half: the playback stops there, says where, and
// stops at the same place when played again from an earlier snapshot.
std::string EditLateCheck(std::string text) {
  size_t at = text.rfind("\ncheck ", text.size() / 2 + text.size() / 4);
  size_t hash = text.find(' ', text.find(' ', at + 1) + 1) + 1;
  text[hash] = text[hash] == '0' ? '1' : '0';
  return text;
}

TEST(WatchSeek, APlaybackThatStopsVerifyingStopsThereAgain) {
  Alone([] {
    Open("stage1", EditLateCheck);
    TimelineRunTo(TimelineLength());
    ASSERT_EQ(TimelineStopStatus(), ExitReplayDiffers);
    const int64_t stoppedAt = TimelineAt();
    const std::string why = TimelineStopWhy();
    EXPECT_NE(why.find("line "), std::string::npos) << why;
    EXPECT_LT(stoppedAt, TimelineLength());
    TimelineSeek(TimelineLength());  // nothing plays past it
    EXPECT_EQ(TimelineAt(), stoppedAt);
    TimelineSeek(stoppedAt / 2);
    EXPECT_EQ(TimelineStopStatus(), -1);
    TimelineRunTo(TimelineLength());
    EXPECT_EQ(TimelineStopStatus(), ExitReplayDiffers);
    EXPECT_EQ(TimelineAt(), stoppedAt);
    EXPECT_EQ(TimelineStopWhy(), why);
  });
}

TEST(WatchSeek, ATickAtATimeRunsOneFiringOfTheTick) {
  Alone([] {
    Open("stage1");
    TimelineSeek(10000);
    const uint64_t before = Timer1.fired;
    TimelineRunTick();
    EXPECT_EQ(Timer1.fired, before + 1);
    TimelineRunTick();
    EXPECT_EQ(Timer1.fired, before + 2);
  });
}
}  // namespace

namespace {
// The client rows as a window of width x height shows them with the bar: over the picture's
// foot only where no margin holds it, and only while asked; the picture itself untouched.
std::vector<uint32_t> Composed(const std::vector<uint32_t>& picture, int width, int height) {
  WindowMargins(width, height);
  std::vector<uint32_t> px = picture;
  ComposeBar(px.data(), ClientWidth, ClientWidth, ClientHeight);
  return px;
}

TEST(WatchBar, OverThePictureOnlyWhereNoMarginHoldsItAndOnlyWhileAsked) {
  std::string error;
  ASSERT_TRUE(TextInit("ＭＳ　Ｐゴシック", error)) << error;
  const std::vector<uint32_t> picture(ClientWidth * ClientHeight, RGB(0, 0, 80));
  const std::string text = "paused 1x  0:05.0 / 0:10.0  tick 500";
  const uint32_t line = RGB(255, 200, 0);
  auto at = [](const std::vector<uint32_t>& px, int x, int y) { return px[y * ClientWidth + x]; };

  WindowSetBar(text, 500, true);
  std::vector<uint32_t> over = Composed(picture, ClientWidth, ClientHeight);
  int first = ClientHeight;
  for (int y = ClientHeight - 1; y >= 0; --y)
    if (!std::equal(&over[y * ClientWidth], &over[(y + 1) * ClientWidth],
                    &picture[y * ClientWidth]))
      first = y;
  EXPECT_GE(first, ClientHeight - 20) << "the bar reaches up to row " << first;
  EXPECT_LT(first, ClientHeight - 5) << "no bar over the picture's foot";
  // The position line, half way along, two rows above the bottom.
  EXPECT_EQ(at(over, 100, ClientHeight - 3), line);
  EXPECT_NE(at(over, 300, ClientHeight - 3), line);

  WindowSetBar(text, 500, false);
  EXPECT_EQ(Composed(picture, ClientWidth, ClientHeight), picture) << "shown while not asked";

  // Fullscreen-like room above the picture: the bar goes there, never over the picture.
  WindowSetBar(text, 500, true);
  Margins m = WindowMargins(1024, 768);
  ASSERT_NE(m.text, nullptr);
  EXPECT_GE(m.text->height, 6);
  EXPECT_EQ(Composed(picture, 1024, 768), picture);

  WindowSetBar("", 0, true);
  EXPECT_EQ(WindowMargins(1024, 768).text, nullptr);
  EXPECT_EQ(Composed(picture, ClientWidth, ClientHeight), picture);
}
}  // namespace

namespace {
// Watching from inside the game: a kept game played over a game in play, which comes back as
// it stood. The kept game is one the headless run kept, entering a table of low scores: its
// name entry changes the table, which must never reach the player's score file.
std::string MadeKeptGame() {
  static std::string file;
  if (!file.empty()) return file;
  std::string folder = MakeProgramFolder();
  Spit(ScoreFilePath(folder), "AAA,0,1,BBB,0,1,CCC,0,1,DDD,0,1,EEE,0,1,10\r\n");
  ScopedEnv keep("T5_KEEP_GAMES", "50");
  std::string out;
  // Points scored well before its end, so that every summary on the way counts them.
  const std::string game =
      "seed 7\npress Space\nticks 400\ndown Up\nticks 200\nup Up\nticks 300\ndown Esc\nticks 40\n"
      "up Esc\nwait 500\npress Enter\nwait 300\npress Enter\nwait 500\n";
  EXPECT_EQ(RunScript(folder, game, &out), 0) << out;
  std::vector<KeptGame> kept = ListKeptGames(ReplaysFolder(folder));
  EXPECT_EQ(kept.size(), 1u) << out;
  if (kept.size() == 1) file = kept[0].path;
  return file;
}

int64_t Clock = 100000;
bool EndedNow = false, EndedClosing = false;
void Ended(bool closing) {
  EndedNow = true;
  EndedClosing = closing;
}

// The program started in home, a game started and played a while, the timers then held as the
// menu holds them.
void PlayBehind(const std::string& home) {
  SetHeadless(true);
  FolderOption = home;
  SetVirtualClock(Clock);
  StartProgram();
  GameHandlers.keyDown(VK_SPACE, false);
  GameHandlers.keyUp(VK_SPACE);
  GameHandlers.keyDown(VK_UP, false);  // held as the menu opens
  for (int i = 0; i < 150; ++i) {
    Clock += 20;
    SetVirtualClock(Clock);
    if (Timer* t = NextDueTimer()) GameHandlers.timer(*t, Clock);
  }
  HoldTimers(true);
}

// The watcher's firings, the clock moving on, until it ends or ms have passed.
void WatchFor(int64_t ms) {
  for (int64_t until = Clock + ms; !EndedNow && Clock < until;) {
    Clock += 10;
    SetVirtualClock(Clock);
    WatchingHere().timer(Timer1, Clock);
  }
}

struct Behind {
  uint64_t hash;
  std::string dump, scoreFile, folder;
  bool held;
  Options opts;
};
Behind Now(const std::string& home) {
  return {StateHash(), DumpState(0), Slurp(ScoreFilePath(home)), FolderOption, TimersHeld(), Opts};
}
void ExpectSame(const Behind& a, const Behind& b, const char* why) {
  EXPECT_EQ(a.hash, b.hash) << why;
  EXPECT_EQ(a.dump, b.dump) << why;
  EXPECT_EQ(a.scoreFile, b.scoreFile) << why << ": the player's score file was written";
  EXPECT_EQ(a.folder, b.folder) << why;
  EXPECT_EQ(a.held, b.held) << why;
  EXPECT_EQ(a.opts.seed, b.opts.seed) << why;
  EXPECT_EQ(a.opts.seeded, b.opts.seeded) << why;
}

TEST(WatchHere, TheGameBehindComesBackAsItStoodWhicheverWayTheWatchingEnds) {
  const std::string kept = MadeKeptGame();
  ASSERT_FALSE(kept.empty());
  // clang-format off
  const struct { int64_t ms; int key; bool close; bool ends; const char* why; } cases[] = {
      {600000, 0,            false, true,  "played to its end (past the name entry), then back"},
      {3000,   VK_ESCAPE,    false, true,  "Esc in the middle"},
      {3000,   VK_C,         false, true,  "the pad's B in the middle"},
      {3000,   0,            true,  true,  "the window's close: back, then closing"},
  };
  // clang-format on
  for (const auto& c : cases)
    Alone([&] {
      SCOPED_TRACE(c.why);
      const std::string home = MakeProgramFolder();
      PlayBehind(home);
      const Behind before = Now(home);
      KeptGame g;
      ASSERT_TRUE(ReadKeptGame(kept, g)) << g.why;
      ASSERT_EQ(g.row, 1) << "the kept game entered the table";
      std::string why;
      AudioHold(true);  // the menu's hold, as the replays screen is reached
      ASSERT_TRUE(WatchKeptGameHere(g, Ended, why)) << why;
      EXPECT_TRUE(Replaying());
      EXPECT_FALSE(AudioIsHeld()) << "the kept game is watched silent";
      WatchFor(c.ms);
      if (c.key) WatchingHere().keyDown(c.key, false);
      if (c.close) WatchingHere().close();
      ASSERT_TRUE(EndedNow);
      EXPECT_EQ(EndedClosing, c.close);
      EXPECT_FALSE(Replaying()) << "the program's end would say the replay's last words";
      ExpectSame(before, Now(home), c.why);
      EXPECT_TRUE(AudioIsHeld()) << "the menu's hold is not back over the game behind";
      AudioHold(false);
      EXPECT_TRUE(KeyIsDown(VK_UP)) << "the key held before is held again";
      // And the game goes on from there.
      HoldTimers(false);
      const uint64_t ticks = Timer1.fired;
      for (int i = 0; i < 10; ++i) {
        Clock += 20;
        SetVirtualClock(Clock);
        if (Timer* t = NextDueTimer()) GameHandlers.timer(*t, Clock);
      }
      EXPECT_GE(Timer1.fired, ticks + 9);
    });
}

TEST(WatchHere, AFileThatDoesNotPlayChangesNothingAndOneThatStopsVerifyingStaysUntilLeft) {
  const std::string kept = MadeKeptGame();
  ASSERT_FALSE(kept.empty());
  Alone([&] {
    const std::string home = MakeProgramFolder();
    PlayBehind(home);
    const Behind before = Now(home);
    std::string why;
    KeptGame g;
    g.path = home + "/no-such.rec";
    EXPECT_FALSE(WatchKeptGameHere(g, Ended, why));
    EXPECT_FALSE(why.empty());
    Spit(home + "/garbage.rec", "replay 2\nnonsense here\n");
    g.path = home + "/garbage.rec";
    why.clear();
    EXPECT_FALSE(WatchKeptGameHere(g, Ended, why));
    EXPECT_NE(why.find("line"), std::string::npos) << why;
    EXPECT_FALSE(EndedNow) << "no watching began, so none ended";
    ExpectSame(before, Now(home), "refused");
    // A start state edited: the first check value differs, and the picture stays there.
    std::string text = Slurp(kept);
    size_t at = text.find("\nstate Secret ");
    ASSERT_NE(at, std::string::npos);
    text.replace(text.find('\n', at + 1), 0, "7");
    Spit(home + "/edited.rec", text);
    g.path = home + "/edited.rec";
    ASSERT_TRUE(WatchKeptGameHere(g, Ended, why)) << why;
    WatchFor(10000);
    EXPECT_FALSE(EndedNow) << "a playback that stopped verifying waits to be left";
    WatchingHere().keyDown(VK_ESCAPE, false);
    EXPECT_TRUE(EndedNow);
    ExpectSame(before, Now(home), "left where it stopped verifying");
  });
}
}  // namespace
