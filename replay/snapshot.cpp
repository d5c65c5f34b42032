// Snapshots of the whole state for seeking in a record: the registry gives every global, the
// rest is the platform's state that the rules read back (keys, timers, surfaces, the caption).
#include "replay/snapshot.h"
#include <cstring>
#include "game/random.h"
#include "game/state.h"
#include "platform/dialogs/dialog.h"
#include "platform/input/input.h"
#include "platform/time/time.h"
#include "platform/video/video.h"
#include "screens/reactions.h"
#include "screens/screens.h"
#include "sound/media.h"

namespace {
Timer* const Timers[] = {&Timer1, &Timer2, &TimerDemo};
Surface* const Kept[] = {&Main_p, &Mk_p};
MediaPlayer* const Players[] = {&MMCbgm, &MMCBak};

bool IsText(const GlobalRow& g) { return g.fields.empty() && g.kind == Kind::Text; }
int ElementsOf(const GlobalRow& g) { return g.count ? g.count : 1; }

void PutSurface(Snapshot& s, const Surface& f) {
  for (int64_t v :
       {int64_t{f.left}, int64_t{f.top}, int64_t{f.width}, int64_t{f.height}, int64_t{f.visible},
        int64_t{f.backColour}, int64_t{f.persistent}, int64_t{f.fillColour}})
    s.numbers.push_back(v);
  // Runs of one colour as (length, colour): the pictures are mostly black.
  size_t at = s.pictures.size();
  s.pictures.push_back(0);  // the count of runs that follow
  for (size_t i = 0; i < f.px.size();) {
    size_t j = i + 1;
    while (j < f.px.size() && f.px[j] == f.px[i] && j - i < 0xffffffffu) ++j;
    s.pictures.push_back(static_cast<uint32_t>(j - i));
    s.pictures.push_back(f.px[i]);
    ++s.pictures[at];
    i = j;
  }
}

void GetSurface(const Snapshot& s, size_t& n, size_t& p, Surface& f) {
  f.left = static_cast<int>(s.numbers[n++]);
  f.top = static_cast<int>(s.numbers[n++]);
  int width = static_cast<int>(s.numbers[n++]);
  int height = static_cast<int>(s.numbers[n++]);
  f.visible = s.numbers[n++] != 0;
  f.backColour = static_cast<uint32_t>(s.numbers[n++]);
  f.persistent = s.numbers[n++] != 0;
  f.fillColour = static_cast<uint32_t>(s.numbers[n++]);
  if (f.width != width || f.height != height) SurfaceResize(f, width, height);
  size_t runs = s.pictures[p++], at = 0;
  for (size_t r = 0; r < runs; ++r, p += 2) {
    std::fill_n(f.px.begin() + static_cast<std::ptrdiff_t>(at), s.pictures[p], s.pictures[p + 1]);
    at += s.pictures[p];
  }
  ++f.version;
}

// A key's flags as GetAsyncKeyState gives them: bit 15 held, bit 0 pressed since its last poll.
void SetKeys(const std::vector<int16_t>& keys) {
  ReleaseAllKeys();
  for (int vk = 0; vk < 256; ++vk) {
    GetAsyncKeyState(vk);
    int16_t k = keys[static_cast<size_t>(vk)];
    bool down = k & static_cast<int16_t>(0x8000), pressed = k & 1;
    if (pressed || down) KeyPressed(vk, !pressed);
    if (pressed && !down) KeyReleased(vk);
  }
}

// The players follow the snapshot by their own commands, so that the mixer stays in step: the
// piece is opened again when another was open, and a piece that was playing starts over.
void SetPlayer(MediaPlayer& p, const std::string& type, const std::string& file, bool open,
               bool playing, bool paused, bool music) {
  if (p.FileName != file || p.DeviceType != type || p.open != open) {
    p.Command("Stop");
    p.Command("Close");
    p.DeviceType = type;
    p.FileName = file;
    if (open) p.Command("Open");
  }
  if (!music || !playing) {
    p.Command("Stop");
    p.Command("Prev");
    return;
  }
  if (!p.playing || p.paused) p.Command("Play");
  if (paused) p.Command("Pause");
}
}  // namespace

size_t Snapshot::Size() const {
  size_t n =
      sizeof *this + bytes.size() + pictures.size() * 4 + keys.size() * 2 + numbers.size() * 8;
  for (const auto& t : texts) n += sizeof t + t.capacity();
  for (const auto& t : extras) n += sizeof t + t.capacity();
  return n;
}

bool CanSnapshot() { return !InputBoxIsOpen(); }

Snapshot TakeSnapshot(int64_t clockOffset) {
  Snapshot s;
  for (const auto& g : Globals) {
    if (IsText(g)) {
      for (int i = 0; i < ElementsOf(g); ++i)
        s.texts.push_back(static_cast<const std::string*>(g.base)[i]);
      continue;
    }
    const auto* at = static_cast<const uint8_t*>(g.base);
    s.bytes.insert(s.bytes.end(), at, at + g.stride * static_cast<size_t>(ElementsOf(g)));
  }
  s.numbers.push_back(static_cast<int64_t>(RandomState()));
  for (const Timer* t : Timers) {
    s.numbers.push_back(t->enabled);
    s.numbers.push_back(t->interval);
    s.numbers.push_back(t->due - clockOffset);
    s.numbers.push_back(static_cast<int64_t>(t->fired));
  }
  s.numbers.push_back(KeyPreview);
  s.numbers.push_back(DisplayMoves);
  s.numbers.push_back(ResultShowing);
  s.numbers.push_back(PracticeStage);
  s.numbers.push_back(WindowMinimized());
  for (const Surface* f : Kept) PutSurface(s, *f);
  for (int vk = 0; vk < 256; ++vk) s.keys.push_back(GetAsyncKeyState(vk));
  SetKeys(s.keys);  // the polls above cleared the pressed flags
  s.extras.push_back(WindowCaption());
  for (const MediaPlayer* p : Players) {
    s.extras.push_back(p->DeviceType);
    s.extras.push_back(p->FileName);
    s.numbers.push_back(p->open);
    s.numbers.push_back(p->playing);
    s.numbers.push_back(p->paused);
  }
  return s;
}

void RestoreSnapshot(const Snapshot& s, int64_t clockOffset) {
  // A dialog open now has no place in the snapshot: it is cancelled, and the screens take its
  // answer as they would, so that they hold nothing of it; the state put back below undoes the
  // rest.
  if (InputBoxIsOpen()) {
    InputBoxCancel();
    ScreensAfterEvent();
  }
  size_t b = 0, t = 0, n = 0, p = 0, e = 0;
  for (const auto& g : Globals) {
    if (IsText(g)) {
      for (int i = 0; i < ElementsOf(g); ++i) static_cast<std::string*>(g.base)[i] = s.texts[t++];
      continue;
    }
    size_t size = g.stride * static_cast<size_t>(ElementsOf(g));
    std::memcpy(g.base, &s.bytes[b], size);
    b += size;
  }
  SetRandomState(static_cast<uint64_t>(s.numbers[n++]));
  for (Timer* timer : Timers) {
    timer->enabled = s.numbers[n++] != 0;
    timer->interval = static_cast<int>(s.numbers[n++]);
    timer->due = s.numbers[n++] + clockOffset;
    timer->fired = static_cast<uint64_t>(s.numbers[n++]);
  }
  KeyPreview = static_cast<int16_t>(s.numbers[n++]);
  DisplayMoves = static_cast<int>(s.numbers[n++]);
  ResultShowing = s.numbers[n++] != 0;
  PracticeStage = static_cast<int16_t>(s.numbers[n++]);
  WindowSetMinimized(s.numbers[n++] != 0);
  for (Surface* f : Kept) GetSurface(s, n, p, *f);
  SetKeys(s.keys);
  SetCaption(s.extras[e++]);
  bool music = true;
  for (MediaPlayer* player : Players) {
    const std::string& type = s.extras[e++];
    const std::string& file = s.extras[e++];
    bool open = s.numbers[n] != 0, playing = s.numbers[n + 1] != 0, paused = s.numbers[n + 2] != 0;
    n += 3;
    SetPlayer(*player, type, file, open, playing, paused, music);
    music = false;  // an effect is not started again
  }
}
