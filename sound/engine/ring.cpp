// The one-second ring between the feeder and the mixer's music hook, and the hook itself.
#include <algorithm>
#include <cstring>
#include "sound/engine/music.h"
#include "sound/engine/stream.h"

namespace music {
size_t RingFree() { return S.ringFrames - S.ringCount; }

void RingClear() { S.ringHead = S.ringCount = 0; }

// The caller must keep `frames` within RingFree(): nothing here checks it, and a larger push would
// overwrite frames not yet played.
void RingPush(const int16_t* in, size_t frames) {
  for (size_t done = 0; done < frames;) {
    size_t at = (S.ringHead + S.ringCount) % S.ringFrames;
    // A copy stops at the ring's end and the next pass goes on from its start: with 44100 frames,
    // head 40000 and count 2000, a push of 4096 copies 2100, then 1996.
    size_t n = std::min(frames - done, S.ringFrames - at);
    std::memcpy(&S.ring[at * Channels], in + done * Channels, n * FrameBytes);
    S.ringCount += n;
    done += n;
  }
}

size_t RingPop(int16_t* out, size_t frames) {
  size_t taken = 0;
  for (size_t want = std::min(frames, S.ringCount); taken < want;) {
    size_t n = std::min(want - taken, S.ringFrames - S.ringHead);
    std::memcpy(out + taken * Channels, &S.ring[S.ringHead * Channels], n * FrameBytes);
    S.ringHead = (S.ringHead + n) % S.ringFrames;
    S.ringCount -= n;
    taken += n;
  }
  return taken;
}
}  // namespace music

using namespace music;

void MusicMix(void*, uint8_t* stream, int bytes) {
  auto* out = reinterpret_cast<int16_t*>(stream);
  size_t frames = static_cast<size_t>(bytes) / FrameBytes;
  size_t got = 0;
  bool wake = false;
  {
    std::lock_guard<std::mutex> lk(S.m);
    if (S.running) {
      got = RingPop(out, frames);
      // Only frames taken from the ring count, so silence does not advance the position.
      S.played += got;
      // An empty ring alone may just mean the feeder is behind.
      S.drained = S.ringCount == 0 && S.sourceDone;
      wake = !S.sourceDone && RingFree() >= S.ringFrames / 2;
    }
  }
  // Covers a stopped stream, a short ring and any bytes past the last whole frame.
  std::memset(out + got * Channels, 0, static_cast<size_t>(bytes) - got * FrameBytes);
  // Notified after the lock is released, so the woken thread need not wait for it.
  if (wake) S.wake.notify_one();
}
