// The headless run's players: a piece opens when its file exists, plays nothing, and ends
// only when the script says so (MediaMusicEnded).
#include "platform/sys/sys.h"
#include "sound/mediabackend.h"

namespace {
bool Init() { return true; }
void Nothing() {}
bool Exists(MediaPlayer& p) { return FileExists(p.FileName); }
void Ignore(MediaPlayer&) {}
bool Never(MediaPlayer&) { return false; }
}  // namespace

const MediaBackend NullBackend = {Init,   Nothing, Exists, Ignore, Ignore,
                                  Ignore, Ignore,  Ignore, Never};
