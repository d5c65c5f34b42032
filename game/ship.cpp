// The ship: steering, boost, trail, explosion and re-entry, and its lives; the option that
// walks the ship's trail.
#include "game/ship.h"
#include "game/keyboard.h"
#include "game/state.h"
#include "platform/input/input.h"
#include "platform/video/video.h"
#include "screens/screens.h"

namespace {
// Held counts as -1, so "first minus second" gives -1 for the first alone and +1 for the
// second alone. Every key is polled, as the key pairs are or-ed, not short-circuited.
int16_t Direction(int first, int firstPad, int second, int secondPad) {
  int16_t a = KeyHeld(first);
  int16_t b = KeyHeld(firstPad);
  int16_t c = KeyHeld(second);
  int16_t d = KeyHeld(secondPad);
  return static_cast<int16_t>((a | b) - (c | d));
}

int BoostFactor() { return KeyHeld(VK_Z) && Charge > 0 ? 3 : 1; }

bool AnyDirectionHeld() {
  constexpr int keys[] = {VK_LEFT,    VK_UP,      VK_RIGHT,   VK_DOWN,
                          VK_NUMPAD4, VK_NUMPAD8, VK_NUMPAD6, VK_NUMPAD2};
  bool any = false;
  for (int k : keys) any = KeyHeld(k) != 0 || any;  // every key polled
  return any;
}

void AdvanceTrail() {
  Trail[6] = {Ship.x, Ship.y};
  for (int i = 0; i <= 5; ++i) Trail[i] = Trail[i + 1];
}

void Steer() {
  Ship.dx = Direction(VK_LEFT, VK_NUMPAD4, VK_RIGHT, VK_NUMPAD6);
  Ship.dy = Direction(VK_UP, VK_NUMPAD8, VK_DOWN, VK_NUMPAD2);
  Ship.frame = Ship.dx == 0 ? 0 : Ship.dx < 0 ? 1 : 2;
  Ship.dx = static_cast<int16_t>(Ship.x + 4 * Ship.dx * BoostFactor());
  Ship.dy = static_cast<int16_t>(Ship.y + 4 * Ship.dy * BoostFactor());
  if (KeyHeld(VK_Z) && Charge > 0) --Charge;
  // A candidate outside the open bounds is refused, not clamped: the ship stops short of
  // the edge, by up to 11 pixels with the boost. Deliberate; it is how the edges feel.
  if (Ship.dx > 8 && Ship.dx < 160) Ship.x = Ship.dx;
  if (Ship.dy > 16 && Ship.dy < 120) Ship.y = Ship.dy;
  // The trail also advances when the ship could not move, so the option closes up on a
  // ship that presses against an edge.
  if (AnyDirectionHeld()) AdvanceTrail();
}

void Explode() {
  ++Ship.timer;
  if (Ship.timer != 9) return;
  Ship.state = 3;
  Ship.timer = 40;
  Ship.x = -16;
  Ship.y = 64;
  --Ship.hp;
}
}  // namespace

void MoveShip() {
  if (Ship.state == 3) {
    --Ship.timer;
    if (Ship.timer > 23) {
      if (Ship.hp == 0) {
        EndGame();
        return;
      }
      Ship.x = static_cast<int16_t>(Ship.x + 2);
      return;
    }
    if (Ship.timer == 0) Ship.state = 1;
  }
  if (Ship.state == 1 || (Ship.state == 3 && Ship.timer < 24)) {
    Steer();
    return;
  }
  if (Ship.state == 2) Explode();
}

void MoveOption() {
  Option.x = Trail[0].x;
  Option.y = Trail[0].y;
  if (++OptionFrame == 3) OptionFrame = 0;
}

void DrawShip() {
  if (Ship.state == 3 && Ship.timer % 2 != 0) return;  // the re-entry blink
  if (Ship.state == 2) {
    int t = Ship.timer;
    Circle(Mk_p, Ship.x, Ship.y, t * t - 2 * t + 3, RGB(255, 0, 0));
    return;
  }
  int cell = 16 * Ship.frame;
  MaskedSprite(Mk_p, Ship.x - 8, Ship.y - 8, 16, 16, Mm, cell, 0, cell, 16);
}

void DrawOption() {
  int cell = 72 + 16 * OptionFrame;
  MaskedSprite(Mk_p, Option.x - 8, Option.y - 4, 16, 8, Mm, cell, 16, cell, 24);
}
