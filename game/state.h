// The whole game state: every global the rules share, declared once here and defined in
// state.cpp. Booleans are 16-bit, 0 for false and -1 for true.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>

struct Actor {
  int16_t x;        // centre x on the work surface
  int16_t y;        // centre y
  int16_t dx;       // x step per tick (the ship: direction, then candidate position)
  int16_t dy;       // y step per tick
  int16_t frame;    // sprite frame (the ship only)
  int16_t timer;    // age, countdown or clock, by role
  uint8_t kind;     // sprite cell and points class (enemies)
  uint8_t pattern;  // movement pattern 0..6 (enemies)
  uint8_t state;    // life state, by role
  uint8_t rapid;    // auto-fire counter (ship and option)
  int16_t hp;       // hit points; the ship's lives
  int16_t hit;      // boolean: a hit flash is due at the next drawing
};

struct Star {
  int16_t x;
  int16_t y;
  int16_t speed;  // x step per tick once the stage is under way, -1..-5
};

struct TrailPoint {
  int16_t x;
  int16_t y;
};

constexpr int16_t True = -1;
constexpr int16_t False = 0;
constexpr int BossIndex = 25;

extern std::string AppPath;     // the score file's folder, ending in the path separator
extern int16_t BulletSpeed;     // speed of new boss bullets
extern int16_t Phase;           // 0 opening, 1 waves, 2 boss, 3 finished
extern int16_t ScreenMode;      // 0 title or result, 1 playing, 2 high-score table
extern int16_t StageNo;         // 0 first stage, 1 extra stage
extern int16_t StageTime;       // ticks since the stage began
extern int32_t Secret;          // hidden bonus counter
extern int32_t Score;           // the score in tens of displayed points
extern std::string HiName[5];   // high-score names, best first (UTF-8)
extern std::string HiScore[5];  // high-score scores as decimal text, in tens
extern std::string HiCombo[5];  // best beam combo of each row, as decimal text
extern int16_t Speed;           // frame interval in ms of Timer1 and Timer2
extern int16_t BulletCount;     // bullet records whose state is not 0
extern int16_t BulletMax;       // bullet loops visit records 0..BulletMax-1
extern int16_t Paused;          // boolean: the game is paused
extern int16_t KeyLog[10];      // the last ten logged key codes, [9] the newest
extern Actor Ship;              // the player's ship
extern Actor Option;            // the escort that follows the ship's trail
extern Actor Enemies[26];       // 0..23 enemies, 25 the boss, 24 unused
extern Actor Shots[8];          // the ship's own shots
extern Actor Bullets[100];      // boss bullets; 99 is never used
extern Actor OptShots[8];       // the option's shots
extern Star Stars[20];          // the starfield
extern int16_t BossReveal;      // entry counter of the boss, 0..31
extern int16_t LaserOn;         // boolean: the first boss's laser cycle runs
extern uint8_t RingMode;        // ring: 0 orbit, 1 aim, 2 fly, 3 may be (re)spawned
extern uint8_t Charge;          // beam gauge; 20 is its normal top
extern int16_t BeamTime;        // ticks of beam left
extern TrailPoint Trail[7];     // recent ship positions, [0] the oldest
extern int16_t OptionFrame;     // option animation frame 0..2
extern int16_t Combo;           // current beam combo
extern int16_t ComboShow;       // Timer2 events left in the combo display
extern int16_t MaxCombo;        // best combo of this game
extern int16_t BossEscaped;     // boolean: the boss left because its music stopped
extern int16_t IdleTicks;       // attract-cycle counter, in 100 ms ticks
extern uint8_t AttractPage;     // 0 title, 1 high-score table

// The registry of the state above: each global once, by the name that the dump, set and
// expect, the check values and the replay's report of differing parts give it, its kind taken
// from its type. The foundation test reads the declarations above and names any global missing
// here.
enum class Kind : uint8_t { I16, U8, I32, Text };

template <class T>
constexpr Kind KindOf() {
  if constexpr (std::is_same_v<T, int16_t>) return Kind::I16;
  else if constexpr (std::is_same_v<T, uint8_t>) return Kind::U8;
  else if constexpr (std::is_same_v<T, int32_t>) return Kind::I32;
  else {
    static_assert(std::is_same_v<T, std::string>, "state is 16-bit, 8-bit, 32-bit or text");
    return Kind::Text;
  }
}

// A field of a record type.
struct FieldRow {
  const char* name;
  Kind kind;
  void* (*in)(void* record);  // the field inside one record
};

template <auto Member>
struct MemberOf;
template <class R, class T, T R::*M>
struct MemberOf<M> {
  using Type = T;
  static void* In(void* record) { return &(static_cast<R*>(record)->*M); }
};

template <auto Member>
constexpr FieldRow Field(const char* name) {
  return {name, KindOf<typename MemberOf<Member>::Type>(), &MemberOf<Member>::In};
}

// clang-format off
inline constexpr FieldRow ActorFields[] = {
    Field<&Actor::x>("x"),         Field<&Actor::y>("y"),
    Field<&Actor::dx>("dx"),       Field<&Actor::dy>("dy"),
    Field<&Actor::frame>("frame"), Field<&Actor::timer>("timer"),
    Field<&Actor::kind>("kind"),   Field<&Actor::pattern>("pattern"),
    Field<&Actor::state>("state"), Field<&Actor::rapid>("rapid"),
    Field<&Actor::hp>("hp"),       Field<&Actor::hit>("hit"),
};
inline constexpr FieldRow StarFields[] = {
    Field<&Star::x>("x"), Field<&Star::y>("y"), Field<&Star::speed>("speed"),
};
inline constexpr FieldRow TrailFields[] = {Field<&TrailPoint::x>("x"), Field<&TrailPoint::y>("y")};
// clang-format on

// The fields of a record type; none for a plain value.
template <class T>
inline constexpr std::span<const FieldRow> FieldsOf{};
template <>
inline constexpr std::span<const FieldRow> FieldsOf<Actor>{ActorFields};
template <>
inline constexpr std::span<const FieldRow> FieldsOf<Star>{StarFields};
template <>
inline constexpr std::span<const FieldRow> FieldsOf<TrailPoint>{TrailFields};

// clang-format off
struct GlobalRow {
  const char* name;
  Kind kind;                         // of the value, or of each element (not of records)
  void* base;
  int count;                         // 0 for one value or record, else the elements
  size_t stride;                     // bytes from one element to the next
  std::span<const FieldRow> fields;  // a record's fields; empty for a plain value
  bool checked;                      // part of the check values
};
// clang-format on

template <class T>
constexpr Kind ElementKind() {
  if constexpr (FieldsOf<T>.empty()) return KindOf<T>();
  else return Kind::I16;  // not read: a record's fields carry their own kinds
}

template <class T>
constexpr GlobalRow Global(const char* name, T& v, bool checked = true) {
  return {name, ElementKind<T>(), &v, 0, sizeof(T), FieldsOf<T>, checked};
}

template <class T, size_t N>
constexpr GlobalRow Global(const char* name, T (&v)[N]) {
  return {name, ElementKind<T>(), v, static_cast<int>(N), sizeof(T), FieldsOf<T>, true};
}

// In the order of the dump: the plain values, the lists, then the tables of records.
inline constexpr GlobalRow Globals[] = {
    // The folder the program runs from is where it lives, not how the game went.
    Global("AppPath", AppPath, false),
    Global("BulletSpeed", BulletSpeed),
    Global("Phase", Phase),
    Global("ScreenMode", ScreenMode),
    Global("StageNo", StageNo),
    Global("StageTime", StageTime),
    Global("Secret", Secret),
    Global("Score", Score),
    Global("Speed", Speed),
    Global("BulletCount", BulletCount),
    Global("BulletMax", BulletMax),
    Global("Paused", Paused),
    Global("BossReveal", BossReveal),
    Global("LaserOn", LaserOn),
    Global("RingMode", RingMode),
    Global("Charge", Charge),
    Global("BeamTime", BeamTime),
    Global("OptionFrame", OptionFrame),
    Global("Combo", Combo),
    Global("ComboShow", ComboShow),
    Global("MaxCombo", MaxCombo),
    Global("BossEscaped", BossEscaped),
    Global("IdleTicks", IdleTicks),
    Global("AttractPage", AttractPage),
    Global("KeyLog", KeyLog),
    Global("HiName", HiName),
    Global("HiScore", HiScore),
    Global("HiCombo", HiCombo),
    Global("Ship", Ship),
    Global("Option", Option),
    Global("Enemies", Enemies),
    Global("Shots", Shots),
    Global("Bullets", Bullets),
    Global("OptShots", OptShots),
    Global("Stars", Stars),
    Global("Trail", Trail),
};

void ResetGame();
void StartGame();
