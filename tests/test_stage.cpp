// The stage timeline on both stages, the boss call, the escape when the boss music runs
// out, and the end of a stage: the way on to the extra stage and the three ways to end.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>
#include "game/stage.h"
#include "game/state.h"
#include "platform/draw/draw.h"
#include "platform/time/time.h"
#include "platform/video/video.h"
#include "sound/media.h"
#include "sound/sound.h"
#include "tests/support/field.h"
#include "tests/support/fixture.h"

namespace {
std::string Folder() {
  static const std::string folder = MakeProgramFolder();
  return folder;
}

// A game under way on the given stage, with the media of a program folder.
void World(int16_t stage) {
  MakeTestWorld();
  SetMediaFolder(Folder());
  BulletMax = 99;
  StageNo = stage;
  FlyShip(0, 0);
  ScreenMode = 1;
  TimerSetInterval(Timer1, 10);
  TimerEnable(Timer1, true);
  OpenMusic("bgm");
  RestartMusic();
}

struct Event {
  int t;
  std::string what;
};

// Runs the script alone over t 0..last and notes what changed on each tick.
std::vector<Event> Timeline(int last) {
  std::vector<Event> events;
  for (int t = 0; t <= last; ++t) {
    int16_t phase = Phase, speed = BulletSpeed;
    uint8_t bossState = Boss().state;
    StageTime = static_cast<int16_t>(t);
    StageScript();
    if (Phase != phase) events.push_back({t, "Phase " + std::to_string(Phase)});
    if (Boss().state != bossState) events.push_back({t, "boss " + std::to_string(Boss().state)});
    if (BulletSpeed != speed) events.push_back({t, "speed " + std::to_string(BulletSpeed)});
  }
  return events;
}

bool operator==(const Event& a, const Event& b) { return a.t == b.t && a.what == b.what; }
std::ostream& operator<<(std::ostream& o, const Event& e) { return o << e.t << ": " << e.what; }
}  // namespace

TEST(StageTimeline, TheCaptionShowsOnTicks11To79OfEachStage) {
  const char* texts[] = {"Start!", "Extra Stage"};
  for (int16_t stage : {0, 1}) {
    World(stage);
    std::vector<int> shown;
    for (int t = 0; t <= 1200; ++t) {
      StageTime = static_cast<int16_t>(t);
      const char* caption = StageCaption();
      if (!caption) continue;
      shown.push_back(t);
      EXPECT_STREQ(caption, texts[stage]) << t;
    }
    ASSERT_EQ(shown.size(), 69u) << stage;
    EXPECT_EQ(shown.front(), 11);
    EXPECT_EQ(shown.back(), 79);
  }
}

TEST(StageTimeline, PhasesBossCallAndBulletSpeedsOnEachStage) {
  World(0);
  EXPECT_EQ(Timeline(1700), (std::vector<Event>{{100, "Phase 1"},
                                                {1000, "Phase 2"},
                                                {1000, "boss 4"},
                                                {1400, "speed 4"},
                                                {1600, "speed 8"}}));
  World(1);
  EXPECT_EQ(Timeline(1700), (std::vector<Event>{{100, "Phase 1"},
                                                {449, "Phase 2"},
                                                {449, "boss 4"},
                                                {850, "speed 4"},
                                                {1050, "speed 8"}}));
}

TEST(StageTimeline, TheBossCallSetsUpTheBossOpensItsMusicAndShakesTheDisplay) {
  struct Case {
    int16_t stage, t, y, hp;
    uint8_t ring;
  };
  const Case cases[] = {{0, 1000, 32, 200, 2}, {1, 449, 64, 600, 3}};
  for (const Case& c : cases) {
    World(c.stage);
    Boss().x = 5;
    Boss().dx = 7;
    Boss().timer = 33;
    BossEscaped = True;
    BossReveal = 30;
    RingMode = 2;
    int moves = DisplayMoves;
    StageTime = c.t;
    StageScript();
    EXPECT_EQ(Phase, 2);
    EXPECT_EQ(Boss().state, 4);
    EXPECT_EQ(Boss().x, 160);
    EXPECT_EQ(Boss().y, c.y);
    EXPECT_EQ(Boss().dx, 0);
    EXPECT_EQ(Boss().dy, -1);
    EXPECT_EQ(Boss().timer, 0);
    EXPECT_EQ(Boss().hp, c.hp);
    EXPECT_EQ(BossEscaped, False);
    EXPECT_EQ(BossReveal, 0);
    EXPECT_EQ(RingMode, c.ring) << "only the extra stage readies its ring";
    EXPECT_EQ(DisplayMoves - moves, 28);
    EXPECT_EQ(Main_p.top, -8);
    EXPECT_EQ(Main_p.left, 0);
    EXPECT_NE(MMCbgm.FileName.find("boss.mid"), std::string::npos);
    EXPECT_EQ(MMCbgm.Mode(), MCI_MODE_STOP) << "opened, not started";
  }
}

TEST(StageTimeline, TheExtraStageStartsWithTheFirstStagesBulletSpeed) {
  struct Case {
    int clearedAt;
    int16_t speed;
  };
  const Case cases[] = {{1300, 2}, {1500, 4}, {1700, 8}};
  for (const Case& c : cases) {
    World(0);
    Timeline(c.clearedAt);
    Boss().state = 2;
    StageClear();
    ASSERT_EQ(StageNo, 1);
    EXPECT_EQ(BulletSpeed, c.speed) << c.clearedAt;
    Timeline(849);
    EXPECT_EQ(BulletSpeed, c.speed) << "kept until the extra stage's own t 850";
    StageTime = 850;
    StageScript();
    EXPECT_EQ(BulletSpeed, 4) << c.clearedAt;
    StageTime = 1050;
    StageScript();
    EXPECT_EQ(BulletSpeed, 8) << c.clearedAt;
  }
}

TEST(StageEscape, AnActiveBossLeavesWhenItsMusicHasStopped) {
  // clang-format off
  struct Case { int16_t stage; uint8_t state; bool musicStopped; bool leaves; const char* why; };
  const Case cases[] = {
    {0, 1, true, true, "first stage"},
    {1, 1, true, true, "extra stage"},
    {0, 1, false, false, "music playing"},
    {0, 4, true, false, "still entering"},
    {0, 2, true, false, "already falling"},
  };
  // clang-format on
  for (const Case& c : cases) {
    World(c.stage);
    StageTime = 1200;  // any tick: the test runs on every call
    Phase = 2;
    OpenMusic("boss");
    if (!c.musicStopped) RestartMusic();
    Boss().state = c.state;
    BossEscaped = False;
    int32_t score = Score;
    StageScript();
    EXPECT_EQ(Boss().state, c.leaves ? 2 : c.state) << c.why;
    EXPECT_EQ(BossEscaped, c.leaves ? True : False) << c.why;
    EXPECT_EQ(Score, score) << c.why;
  }
}

TEST(StageClear, GoesOnToTheExtraStageAfterACleanFirstStage) {
  World(0);
  StageTime = 1234;
  Phase = 2;
  LaserOn = True;
  BossEscaped = False;
  Boss().state = 2;
  Boss().dx = 4;
  Boss().y = 202;
  Enemies[3].state = 1;
  Enemies[3].x = 77;
  Bullets[5].state = 1;
  BulletCount = 1;
  BulletSpeed = 8;
  Score = 4321;
  Secret = 12;
  Charge = 17;
  Combo = 4;
  Ship.x = 55;
  StageClear();
  EXPECT_EQ(StageNo, 1);
  EXPECT_EQ(Phase, 0);
  EXPECT_EQ(StageTime, 0);
  EXPECT_EQ(LaserOn, False);
  EXPECT_EQ(Boss().state, 0);
  EXPECT_EQ(Boss().dx, 0);
  EXPECT_NE(MMCbgm.FileName.find("bgm.mid"), std::string::npos);
  EXPECT_TRUE(Timer1.enabled) << "the game goes on";
  // Nothing else is reset between the stages.
  EXPECT_EQ(Enemies[3].state, 1);
  EXPECT_EQ(Enemies[3].x, 77);
  EXPECT_EQ(Bullets[5].state, 1);
  EXPECT_EQ(BulletCount, 1);
  EXPECT_EQ(BulletSpeed, 8);
  EXPECT_EQ(Score, 4321);
  EXPECT_EQ(Secret, 12);
  EXPECT_EQ(Charge, 17);
  EXPECT_EQ(Combo, 4);
  EXPECT_EQ(Ship.x, 55);
  EXPECT_EQ(Ship.hp, 3);

  StageScript();  // the same tick's script sees t 0 and does nothing
  EXPECT_EQ(Phase, 0);
  EXPECT_EQ(StageCaption(), nullptr);
}

TEST(StageClear, EndsTheGameAfterTheExtraStageALostShipOrAnEscape) {
  struct Case {
    int16_t stage, hp, escaped;
    const char* why;
  };
  const Case cases[] = {
      {1, 3, False, "the extra stage is the last"},
      {0, 2, False, "a ship was lost on the first stage"},
      {0, 3, True, "the first boss escaped"},
  };
  for (const Case& c : cases) {
    World(c.stage);
    Phase = 2;
    Ship.hp = c.hp;
    BossEscaped = c.escaped;
    LaserOn = True;
    StageTime = 1300;
    StageClear();
    EXPECT_EQ(Phase, 3) << c.why;
    EXPECT_FALSE(Timer1.enabled) << c.why;
    EXPECT_NE(ScreenMode, 1) << c.why;
    EXPECT_EQ(LaserOn, False) << c.why;
  }
}

namespace {
// Builds a headless script. The ship is kept re-entering (invulnerable but steerable) in
// every stretch of ticks, so that a whole stage can be played without losing a ship.
struct Script {
  std::string text;
  Script& Line(const std::string& line) {
    text += line + "\n";
    return *this;
  }
  Script& Expect(const std::string& name, const std::string& value) {
    return Line("expect " + name + " " + value);
  }
  Script& Guarded(int ticks) {
    for (; ticks > 0; ticks -= 20) {
      Line("set Ship.state 3").Line("set Ship.timer 23");
      Line("ticks " + std::to_string(std::min(ticks, 20)));
    }
    return *this;
  }
  // One tap of C with a full gauge from a flying ship, against a boss of the given hp.
  Script& Beam(int bossHp, int ticks, const std::string& shot) {
    Line("set Enemies[25].hp " + std::to_string(bossHp))
        .Line("set Charge 20")
        .Line("set Ship.state 1");
    Line("down C").Line("ticks 1");
    Shot(shot);
    Line("up C").Line("ticks " + std::to_string(ticks - 1));
    return Expect("Ship.state", "1").Expect("Enemies[25].state", "2");
  }
  // Screenshots only when T5_SHOTS names a folder for them.
  Script& Shot(const std::string& name) {
    const char* dir = std::getenv("T5_SHOTS");
    if (dir) Line("screenshot " + std::string(dir) + "/" + name + ".bmp");
    return *this;
  }
};

// Pixels of one colour in a box of a screenshot (client coordinates, display y - 8).
int CountColour(const std::string& bmp, uint32_t colour, int x0, int y0, int x1, int y1) {
  Surface shot;
  SurfaceResize(shot, 384, 250);
  if (!LoadBmp(shot, bmp)) return -1;
  int n = 0;
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) n += GetPixel(shot, x, y) == colour;
  return n;
}

// Screenshots on the caption's first and last ticks and on the ticks either side.
Script& CaptionShots(Script& s, const std::string& dir, const std::string& stage) {
  s.Line("screenshot " + dir + "/" + stage + "10.bmp").Guarded(1);
  s.Line("screenshot " + dir + "/" + stage + "11.bmp").Guarded(68);
  s.Line("screenshot " + dir + "/" + stage + "79.bmp").Guarded(1);
  return s.Line("screenshot " + dir + "/" + stage + "80.bmp");
}

// The caption's colour shows in its box on ticks 11 and 79 only.
void ExpectCaptionShown(const std::string& dir, const std::string& stage, uint32_t colour) {
  for (int t : {10, 11, 79, 80}) {
    int n = CountColour(dir + "/" + stage + std::to_string(t) + ".bmp", colour, 60, 125, 383, 215);
    if (t == 10 || t == 80) EXPECT_EQ(n, 0) << stage << " t " << t;
    else EXPECT_GT(n, 100) << stage << " t " << t;
  }
}

void ExpectRuns(const Script& s) {
  std::string err;
  EXPECT_EQ(RunScript(Folder(), s.text, nullptr, &err), 0) << err;
}

// Starts a game and brings it to the first boss's call at t 1000.
Script ToFirstBoss() {
  Script s;
  s.Line("seed 11").Line("press Space").Line("ticks 40").Guarded(960);
  return s.Expect("StageTime", "1000")
      .Expect("Phase", "2")
      .Expect("Enemies[25].state", "4")
      .Expect("MMCbgm.mode", "525")
      .Expect("display.top", "-8")
      .Expect("Ship.hp", "3");
}
}  // namespace

TEST(StageRun, TheOpeningCaptionIsPrintedOverTheFrameFromTick11To79) {
  std::string dir = Folder();
  Script s;
  s.Line("seed 11").Line("press Space").Line("ticks 10").Expect("StageTime", "10");
  CaptionShots(s, dir, "start");
  ExpectRuns(s);
  ExpectCaptionShown(dir, "start", RGB(0, 255, 0));  // the green shadow of "Start!"
}

TEST(StageRun, MusicEndingBetweenTicksIsRestartedButEndingInsideATickLetsTheBossEscape) {
  Script s = ToFirstBoss();
  s.Guarded(1).Expect("MMCbgm.mode", "526").Guarded(30).Expect("Enemies[25].state", "1");
  s.Line("music-end").Expect("MMCbgm.mode", "525").Guarded(1);
  s.Expect("Enemies[25].state", "1").Expect("BossEscaped", "0");
  s.Line("music-end-in-tick").Guarded(1);
  s.Expect("Enemies[25].state", "2").Expect("BossEscaped", "-1").Expect("Enemies[25].hp", "200");
  s.Guarded(100);  // the fall; the game then ends although no ship was lost
  s.Expect("Timer1.enabled", "false")
      .Expect("Phase", "3")
      .Expect("StageNo", "0")
      .Expect("Ship.hp", "3");
  ExpectRuns(s);
}

// The whole game: the first stage with its boss beaten by the beam, the extra stage with
// its ring circling and breaking away, and its boss beaten, ending the game.
TEST(StageRun, BothStagesPlayedThroughToTheEndOfTheGame) {
  Script s = ToFirstBoss();
  s.Guarded(31).Expect("Enemies[25].state", "1");
  s.Guarded(34).Expect("StageTime", "1065").Expect("LaserOn", "-1").Shot("laser");
  s.Guarded(25).Expect("LaserOn", "0");
  s.Beam(10, 5, "beam-first");  // 2 a hit: five ticks of beam
  // Timer2 is due with the tick; its event prints the combo over the frame just copied.
  s.Line("wait 0").Line("screenshot " + Folder() + "/combo.bmp");
  // The combo display runs on through a pause and is banked by the first tick after it.
  // (The beam also met enemies; the combo is set to a known count.)
  s.Expect("Timer2.enabled", "true").Line("set Combo 7");
  s.Line("press F3").Line("ticks 1").Expect("Paused", "-1");
  s.Line("wait 500").Expect("Timer2.enabled", "false").Expect("Combo", "7");
  s.Line("press F3")
      .Line("ticks 1")
      .Expect("Paused", "0")
      .Expect("Combo", "0")
      .Expect("MaxCombo", "7");
  s.Guarded(69);  // the fall ends on this tick: on to the extra stage
  s.Expect("StageNo", "1").Expect("StageTime", "0").Expect("Phase", "0").Expect("Ship.hp", "3");
  s.Expect("MMCbgm.file", Folder() + "/bgm.mid");
  s.Guarded(10);
  CaptionShots(s, Folder(), "extra").Guarded(449 - 80);
  s.Expect("Phase", "2").Expect("Enemies[25].state", "4").Expect("Enemies[25].hp", "600");
  s.Expect("RingMode", "3").Expect("Enemies[25].y", "64");
  s.Guarded(152)
      .Expect("StageTime", "601")
      .Expect("RingMode", "0")
      .Expect("Enemies[0].pattern", "6");
  s.Guarded(30).Shot("ring").Expect("RingMode", "0").Expect("Enemies[0].state", "1");
  // Back from its first charge the boss is at (92, 62); a member stands 32 above the place
  // it had one tick earlier.
  s.Expect("Enemies[25].x", "92").Expect("Enemies[25].y", "62");
  s.Expect("Enemies[3].x", "89").Expect("Enemies[3].y", "30");
  s.Guarded(518).Expect("StageTime", "1149").Expect("RingMode", "1");
  s.Guarded(1).Expect("RingMode", "2");
  s.Guarded(10).Shot("final");
  s.Beam(4, 5, "beam-extra");  // 1 a hit on the extra boss
  s.Guarded(150).Expect("Timer1.enabled", "false").Expect("Phase", "3").Expect("StageNo", "1");
  s.Expect("Ship.hp", "3").Expect("screen", "result");
  ExpectRuns(s);
  ExpectCaptionShown(Folder(), "extra", RGB(255, 0, 0));  // "Extra Stage" in red
  EXPECT_GT(CountColour(Folder() + "/combo.bmp", RGB(255, 255, 0), 170, 45, 383, 100), 50)
      << "the bonus";
  EXPECT_GT(CountColour(Folder() + "/combo.bmp", RGB(255, 0, 0), 170, 10, 383, 50), 50)
      << "the count";
}
