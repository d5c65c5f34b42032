// The practice points, one row each, their state taken from the stage timeline's own times,
// and the start of a game at one of them.
#include "game/practice.h"
#include <iterator>
#include "game/beam.h"
#include "game/boss.h"
#include "game/stage.h"
#include "game/state.h"
#include "platform/language/language.h"
#include "sound/sound.h"

namespace {
// Turns a practice choice written as text into a running game. ParsePracticeChoice picks a row of
// Points and its settings, StateAt derives the stage state from that row's time, and
// StartPracticeGame lays both over a fresh start. The rows are checked at compile time against the
// boss's entry.
constexpr const StageTimes& First = StageTimeline[0];
constexpr const StageTimes& Extra = StageTimeline[1];

// clang-format off
constexpr PracticePoint Points[] = {
  {"start", N_("First stage"),            0, 0},
  {"waves", N_("Random formations"),      0, RandomWavesFrom - 1},
  {"boss",  N_("First boss"),             0, First.bossCall - 1},
  {"late",  N_("First boss, late fight"), 0, First.speed4 - 1},
  {"extra", N_("Extra stage"),            1, 0},
  {"boss2", N_("Extra boss"),             1, Extra.bossCall - 1},
  {"ring",  N_("The ring"),               1, RingFrom - 1},
};
// clang-format on

// A point in the boss's entry would need its half-drawn picture: none is.
constexpr bool NoneInTheEntry() {
  for (const PracticePoint& p : Points) {
    int16_t call = StageTimeline[p.stage].bossCall;
    // The range is half open: the first boss's point at 999 passes because the call comes at 1000,
    // and a point exactly at call + BossRevealEnd would pass too.
    if (p.time >= call && p.time < call + BossRevealEnd) return false;
  }
  return true;
}
static_assert(NoneInTheEntry(),
              "a practice point starts before the boss's call or after its entry");

bool ReadNumber(const std::string& text, int16_t top, int16_t& value) {
  // Three digits at most keep stoi from throwing and the result within int16_t.
  if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string::npos)
    return false;
  int n = std::stoi(text);
  if (n > top) return false;
  value = static_cast<int16_t>(n);
  return true;
}

bool ReadSetting(const std::string& item, PracticeChoice& c, std::string& why) {
  size_t eq = item.find('=');
  // Without '=' the whole item becomes the key and the value stays empty, which ReadNumber
  // refuses.
  std::string key = item.substr(0, eq), value = eq == std::string::npos ? "" : item.substr(eq + 1);
  if (key == "ships" && ReadNumber(value, MaxSpareShips, c.ships)) return true;
  if (key == "gauge" && ReadNumber(value, ChargeCap, c.gauge)) return true;
  if (key == "ships") why = "ships must be 0 to " + std::to_string(MaxSpareShips) + ": " + item;
  else if (key == "gauge") why = "gauge must be 0 to " + std::to_string(ChargeCap) + ": " + item;
  else why = "ships=N or gauge=N may follow the point, not " + item;
  return false;
}
}  // namespace

std::span<const PracticePoint> PracticePoints() { return Points; }

PointState StateAt(const PracticePoint& p) {
  const StageTimes& t = StageTimeline[p.stage];
  PointState s{};
  s.stageNo = p.stage;
  s.stageTime = p.time;
  // The late point, at 1399, is past the call at 1000 and so gets phase 2, but keeps speed 2; its
  // first tick runs 1400, where StageScript sets 4.
  s.bossFighting = p.time >= t.bossCall;
  s.phase = s.bossFighting ? 2 : p.time >= WavesStart ? 1 : 0;
  // The extra stage goes on at the speed the first left: 2 after a first boss beaten early.
  s.bulletSpeed = p.time >= t.speed8 ? 8 : p.time >= t.speed4 ? 4 : 2;
  s.music = s.bossFighting ? "boss" : "bgm";
  return s;
}

bool ParsePracticeChoice(const std::string& text, PracticeChoice& choice, std::string& why) {
  // Filled apart from the caller's choice, which stays untouched on failure.
  PracticeChoice c;
  std::string name = text.substr(0, text.find(','));
  c.point = -1;
  for (size_t i = 0; i < std::size(Points); ++i)
    if (name == Points[i].name) c.point = static_cast<int>(i);
  if (c.point < 0) {
    why = "no practice point '" + name + "' (--practice list lists them)";
    return false;
  }
  // Here at stands on the comma before an item: "ring,ships=1" starts at 4 and reads "ships=1"
  // from 5. A trailing comma gives an empty item, which is refused.
  for (size_t at = name.size(); at < text.size();) {
    size_t next = text.find(',', at + 1);
    if (next == std::string::npos) next = text.size();
    if (!ReadSetting(text.substr(at + 1, next - at - 1), c, why)) return false;
    at = next;
  }
  choice = c;
  return true;
}

std::string PracticeText(const PracticeChoice& c) {
  return std::string(Points[c.point].name) + ",ships=" + std::to_string(c.ships) +
         ",gauge=" + std::to_string(c.gauge);
}

void StartPracticeGame(const PracticeChoice& c) {
  const PointState s = StateAt(Points[c.point]);
  // Both calls overwrite stage, phase, speed, lives or charge, so the point's values must come
  // after them.
  ResetGame();
  StartGame();
  for (auto& shot : Shots) shot.state = 0;  // the fresh start leaves the ship's own shots
  StageNo = s.stageNo;
  StageTime = s.stageTime;
  Phase = s.phase;
  BulletSpeed = s.bulletSpeed;
  RingMode = 0;
  LaserOn = False;
  BossEscaped = False;
  BossReveal = 0;
  // hp counts the ship in play too: 2 spares give 3, as in StartGame.
  Ship.hp = static_cast<int16_t>(c.ships + 1);
  Charge = static_cast<uint8_t>(c.gauge);
  if (!s.bossFighting) return;
  // Needs StageNo already set, for the boss's height and hp. It leaves the boss entering, in state
  // 4 with BossReveal 0, so the next two lines must follow it.
  CallBoss();
  BossReveal = BossRevealEnd;
  Enemies[BossIndex].state = 1;
  // CallBoss only opens the music, and a boss in state 1 escapes once MusicStopped reports true.
  RestartMusic();
}
