// The starfield: twenty twinkling points that streak in at the start of a stage and then
// drift left, each at its own speed.
#include "game/stars.h"
#include <algorithm>
#include "game/mathx.h"
#include "game/random.h"
#include "game/state.h"
#include "platform/video/video.h"

void RespawnStars() {
  for (Star& s : Stars) {
    if (s.x >= -5) continue;
    double r1 = Rnd();
    double r2 = Rnd();
    double r3 = Rnd();
    s.x = To16(200 + Floor(r1 * 250));
    s.y = To16(Floor(r2 * 128 + 10));
    s.speed = To16(-(Floor(r3 * 5) + 1));
  }
}

void DrawStars() {
  for (Star& s : Stars) {
    double r1 = Rnd();
    double r2 = Rnd();
    int red = static_cast<int>(Floor(r1 * 256));
    int green = std::min(255, 155 + static_cast<int>(Floor(r2 * 256)));
    PSet(Mk_p, s.x, s.y, RGB(red, green, 255));
    // Drawn where it stands, then moved: the streak slows by a pixel a tick until 100.
    if (StageTime >= 100) s.x = static_cast<int16_t>(s.x + s.speed);
    else s.x = static_cast<int16_t>(s.x - (100 - StageTime) - 3);
  }
}
