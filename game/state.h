// The whole game state: every global the rules share, declared once here and defined in
// state.cpp. Booleans are 16-bit, 0 for false and -1 for true.
#pragma once
#include <cstdint>
#include <string>

struct Actor {
  int16_t x;       // centre x on the work surface
  int16_t y;       // centre y
  int16_t dx;      // x step per tick (the ship: direction, then candidate position)
  int16_t dy;      // y step per tick
  int16_t frame;   // sprite frame (the ship only)
  int16_t timer;   // age, countdown or clock, by role
  uint8_t kind;    // sprite cell and points class (enemies)
  uint8_t pattern; // movement pattern 0..6 (enemies)
  uint8_t state;   // life state, by role
  uint8_t rapid;   // auto-fire counter (ship and option)
  int16_t hp;      // hit points; the ship's lives
  int16_t hit;     // boolean: a hit flash is due at the next drawing
};

struct Star {
  int16_t x;
  int16_t y;
  int16_t speed; // x step per tick once the stage is under way, -1..-5
};

struct TrailPoint {
  int16_t x;
  int16_t y;
};

constexpr int16_t True = -1;
constexpr int16_t False = 0;
constexpr int BossIndex = 25;

extern std::string AppPath;   // the program's folder, ending in the path separator
extern int16_t BulletSpeed;   // speed of new boss bullets
extern int16_t Phase;         // 0 opening, 1 waves, 2 boss, 3 finished
extern int16_t ScreenMode;    // 0 title or result, 1 playing, 2 high-score table
extern int16_t StageNo;       // 0 first stage, 1 extra stage
extern int16_t StageTime;     // ticks since the stage began
extern int32_t Secret;        // hidden bonus counter
extern int32_t Score;         // the score in tens of displayed points
extern std::string HiName[5]; // high-score names, best first (UTF-8)
extern std::string HiScore[5];// high-score scores as decimal text, in tens
extern std::string HiCombo[5];// best beam combo of each row, as decimal text
extern int16_t Speed;         // frame interval in ms of Timer1 and Timer2
extern int16_t BulletCount;   // bullet records whose state is not 0
extern int16_t BulletMax;     // bullet loops visit records 0..BulletMax-1
extern int16_t Paused;        // boolean: the game is paused
extern int16_t KeyLog[10];    // the last ten logged key codes, [9] the newest
extern Actor Ship;            // the player's ship
extern Actor Option;          // the escort that follows the ship's trail
extern Actor Enemies[26];     // 0..23 enemies, 25 the boss, 24 unused
extern Actor Shots[8];        // the ship's own shots
extern Actor Bullets[100];    // boss bullets; 99 is never used
extern Actor OptShots[8];     // the option's shots
extern Star Stars[20];        // the starfield
extern int16_t BossReveal;    // entry counter of the boss, 0..31
extern int16_t LaserOn;       // boolean: the first boss's laser cycle runs
extern uint8_t RingMode;      // ring: 0 orbit, 1 aim, 2 fly, 3 may be (re)spawned
extern uint8_t Charge;        // beam gauge; 20 is its normal top
extern int16_t BeamTime;      // ticks of beam left
extern TrailPoint Trail[7];   // recent ship positions, [0] the oldest
extern int16_t OptionFrame;   // option animation frame 0..2
extern int16_t Combo;         // current beam combo
extern int16_t ComboShow;     // Timer2 events left in the combo display
extern int16_t MaxCombo;      // best combo of this game
extern int16_t BossEscaped;   // boolean: the boss left because its music stopped
extern int16_t IdleTicks;     // attract-cycle counter, in 100 ms ticks
extern uint8_t AttractPage;   // 0 title, 1 high-score table

// Not a global of the rules: whether the ship's own fire step runs (--ship-fire).
extern bool ShipFireEnabled;

void ResetGame();
void StartGame();
