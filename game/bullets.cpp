// The boss's bullets: firing into the lowest free record, flight, the burst countdown and
// the drawing. Hits on them belong to the collision and beam code.
#include "game/bullets.h"
#include <algorithm>
#include <cmath>
#include <iterator>
#include "game/mathx.h"
#include "game/state.h"
#include "platform/video/video.h"

namespace {
// Records 0..BulletMax-1, never past the table.
int Visited() { return std::clamp<int>(BulletMax, 0, static_cast<int>(std::size(Bullets))); }

bool OffField(const Actor& b) { return b.x > 197 || b.x < -5 || b.y < -5 || b.y > 133; }

void Free(Actor& b) {
  b.state = 0;
  BulletCount = static_cast<int16_t>(BulletCount - 1);
}
}  // namespace

void FireBullet(int shooter, int32_t angle) {
  // The caller leaves a record free below BulletMax; the bound only keeps us inside the table.
  for (Actor& b : Bullets) {
    if (b.state != 0) continue;
    const Actor& from = Enemies[shooter];
    b.state = 1;
    b.x = from.x;
    b.y = from.y;
    // Floor and the 0.0175 factor lean every step left and up (a shot straight down drifts
    // left): deliberate, the fans' shape depends on it.
    b.dx = To16(Floor(BulletSpeed * std::cos(Rad(angle))));
    b.dy = To16(Floor(BulletSpeed * std::sin(Rad(angle))));
    BulletCount = static_cast<int16_t>(BulletCount + 1);
    return;
  }
}

void MoveBullets() {
  for (int i = 0; i < Visited(); ++i) {
    Actor& b = Bullets[i];
    if (b.state == 1) {
      b.x = static_cast<int16_t>(b.x + b.dx);
      b.y = static_cast<int16_t>(b.y + b.dy);
      if (OffField(b)) Free(b);
    } else if (b.state == 2) {
      b.timer = static_cast<int16_t>(b.timer - 1);
      if (b.timer == 0) Free(b);
    }
  }
}

void DrawBullets() {
  for (int i = 0; i < Visited(); ++i) {
    const Actor& b = Bullets[i];
    if (b.state == 1) MaskedSprite(Mk_p, b.x - 4, b.y - 4, 8, 8, Mt, 80, 0, 80, 16);
    else if (b.state == 2) Circle(Mk_p, b.x, b.y, b.timer * b.timer, RGB(255, 255, 0));
  }
}
