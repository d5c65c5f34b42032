// The straight shots: the option's auto-fire, the ship's own fire step, and the flight, hit
// display and drawing of both shot tables.
#include "game/shots.h"
#include "game/keyboard.h"
#include "game/state.h"
#include "platform/input/input.h"
#include "platform/video/video.h"

namespace {
// 0 -> 4, then up by one; past 48 back to 0 without firing. True on the even values.
bool AdvanceRapid(uint8_t& rapid) {
  rapid = rapid == 0 ? 4 : static_cast<uint8_t>(rapid + 1);
  if (rapid > 48) {
    rapid = 0;
    return false;
  }
  return rapid % 2 == 0;
}

// Puts a shot into the lowest free record; false when all eight fly.
bool Launch(Actor (&table)[8], int x, int y) {
  for (Actor& s : table) {
    if (s.state != 0) continue;
    s.x = static_cast<int16_t>(x);
    s.y = static_cast<int16_t>(y);
    s.state = 1;
    s.timer = 0;
    return true;
  }
  return false;
}

void MuzzleFlash(int x, int y) { MaskedSprite(Mk_p, x + 8, y - 8, 8, 16, Mm, 64, 0, 64, 16); }

void Move(Actor (&table)[8], int step) {
  for (Actor& s : table) {
    if (s.state == 1) {
      s.x = static_cast<int16_t>(s.x + step);
      if (s.x > 195) s.state = 0;
    } else if (s.state == 2) {
      if (++s.timer == 2) s.state = 0;
    }
  }
}

void Draw(const Actor (&table)[8]) {
  for (const Actor& s : table) {
    if (s.state == 1) MaskedSprite(Mk_p, s.x - 4, s.y - 4, 8, 8, Mm, 72, 0, 72, 8);
    else if (s.state == 2) Circle(Mk_p, s.x, s.y, 2, RGB(255, 255, 255));
  }
}
}  // namespace

void OptionFire() {
  if (!AdvanceRapid(Option.rapid)) return;
  if (Launch(OptShots, Option.x + 20, Option.y)) MuzzleFlash(Option.x, Option.y);
}

void ShipFire() {
  int16_t space = KeyHeld(VK_SPACE);
  int16_t z = KeyHeld(VK_Z);
  if (!(space | z)) {
    Ship.rapid = 0;  // so every new press fires at once
    return;
  }
  if (!AdvanceRapid(Ship.rapid)) return;
  if (Launch(Shots, Ship.x + 20, Ship.y)) MuzzleFlash(Ship.x, Ship.y);
}

void MoveOptShots() { Move(OptShots, 16); }
void MoveShots() { Move(Shots, 10); }
void DrawOptShots() { Draw(OptShots); }
void DrawShots() { Draw(Shots); }
