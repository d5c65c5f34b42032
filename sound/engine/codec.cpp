// The cache entry's audio: an Ogg Opus stream (libopusenc, libopusfile) behind the entry's
// header. Opus works at 48 kHz: the encoder takes the mixer's rate and resamples on its own;
// the decoder's 48 kHz comes back to the mixer's rate here, through a windowed-sinc filter,
// for exactly the piece's frames.
#include <opusenc.h>
#include <opusfile.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include "sound/engine/stream.h"

namespace music {
namespace {
// Transparent for music at this rate, a tenth of the raw audio's size. Packets of 120 ms (six
// frames of 20 ms, as they would be anyway): the decoder's fixed cost a packet, a look at the
// CPU's features among it, is paid a sixth as often.
constexpr int Bitrate = 128000;
constexpr int OpusRate = 48000;
// The filter back to 44.1 kHz: 64 taps, flat to 19 kHz, 80 dB down from 23 kHz; Opus itself
// codes nothing above 20 kHz.
constexpr int Taps = 64;
constexpr double Cutoff = 21000, KaiserBeta = 8;

uint64_t Fnv(uint64_t h, const unsigned char* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 1099511628211ULL;
  return h;
}

int WriteOut(void* user, const unsigned char* data, opus_int32 len) {
  auto& e = *static_cast<Encoder*>(user);
  size_t n = static_cast<size_t>(len);
  if (pwrite(e.fd, data, n, static_cast<off_t>(sizeof(CacheHeader) + e.bytes)) !=
      static_cast<ssize_t>(n))
    return 1;
  e.bytes += n;
  e.hash = Fnv(e.hash, data, n);
  return 0;
}

int CloseNothing(void*) { return 0; }

// libopusfile reads the stream through these, from behind the header.
int ReadIn(void* user, unsigned char* data, int bytes) {
  auto& d = *static_cast<Decoder*>(user);
  uint64_t left = d.bytes - std::min(d.bytes, d.at);
  size_t n = static_cast<size_t>(std::min<uint64_t>(left, static_cast<uint64_t>(bytes)));
  ssize_t got = pread(d.fd, data, n, static_cast<off_t>(sizeof(CacheHeader) + d.at));
  if (got < 0) return -1;
  d.at += static_cast<uint64_t>(got);
  return static_cast<int>(got);
}

int SeekIn(void* user, opus_int64 offset, int whence) {
  auto& d = *static_cast<Decoder*>(user);
  opus_int64 base = whence == SEEK_SET   ? 0
                    : whence == SEEK_CUR ? static_cast<opus_int64>(d.at)
                                         : static_cast<opus_int64>(d.bytes);
  if (base + offset < 0) return -1;
  d.at = static_cast<uint64_t>(base + offset);
  return 0;
}

opus_int64 TellIn(void* user) { return static_cast<opus_int64>(static_cast<Decoder*>(user)->at); }

double BesselI0(double x) {
  double sum = 1, term = 1;
  for (int k = 1; k < 40; ++k) {
    term *= (x / (2 * k)) * (x / (2 * k));
    sum += term;
  }
  return sum;
}

// The filter's taps for each of the `phases` places an output frame falls between two input
// samples, each phase's taps summing to one; every tap twice over, for the two channels as the
// input interleaves them.
std::vector<float> MakeFilter(int phases, int rate) {
  std::vector<float> taps(static_cast<size_t>(phases) * Taps * Channels);
  // Below the mixer's half rate, should it be lower than 44.1 kHz.
  const double pi = std::acos(-1.0),
               wc = std::min(Cutoff, Cutoff / 44100 * rate) / (OpusRate / 2.0);
  for (int ph = 0; ph < phases; ++ph) {
    double sum = 0, row[Taps];
    for (int k = 0; k < Taps; ++k) {
      double x = k - (Taps / 2 - 1) - static_cast<double>(ph) / phases;  // in input samples
      double r = x / (Taps / 2);
      double window = std::abs(r) >= 1 ? 0 : BesselI0(KaiserBeta * std::sqrt(1 - r * r));
      double sinc = x == 0 ? 1 : std::sin(pi * wc * x) / (pi * wc * x);
      row[k] = sinc * window;
      sum += row[k];
    }
    for (int k = 0; k < Taps * Channels; ++k)
      taps[(static_cast<size_t>(ph) * Taps) * Channels + k] = static_cast<float>(row[k / 2] / sum);
  }
  return taps;
}

int Gcd(int a, int b) { return b == 0 ? a : Gcd(b, a % b); }

void Restart(Decoder& d) {
  op_pcm_seek(d.file, 0);
  d.next = 0;
  d.centre = 0;
  d.phase = 0;
  // The filter's history before the first sample is silence.
  d.base = -(Taps / 2 - 1);
  d.in.assign(static_cast<size_t>(Taps / 2 - 1) * Channels, 0.0f);
  d.ended = false;
}

// Input samples decoded until `last` is in the buffer; silence past the stream's end.
void DecodeUpTo(Decoder& d, int64_t last) {
  float block[5760 * Channels];
  while (d.base + static_cast<int64_t>(d.in.size() / Channels) <= last) {
    int got = d.ended ? 0 : op_read_float_stereo(d.file, block, 5760 * Channels);
    if (got <= 0) {
      d.ended = true;
      size_t missing = static_cast<size_t>(last + 1 - d.base) * Channels - d.in.size();
      d.in.insert(d.in.end(), missing, 0.0f);
      return;
    }
    d.in.insert(d.in.end(), block, block + got * Channels);
  }
}

int16_t ToSample(float v) {
  return static_cast<int16_t>(std::lrint(std::clamp(v * 32768.0f, -32768.0f, 32767.0f)));
}
}  // namespace

std::string CodecId() {
  return std::string(opus_get_version_string()) + "|" + ope_get_version_string() + "|" +
         std::to_string(Bitrate) + "b/s|120ms|sinc" + std::to_string(Taps) + "|" +
         std::to_string(Cutoff) + "Hz";
}

Encoder* NewEncoder(int fd, int rate, uint32_t serial) {
  auto* e = new Encoder;
  e->fd = fd;
  OpusEncCallbacks callbacks{WriteOut, CloseNothing};
  OggOpusComments* comments = ope_comments_create();
  int error = 0;
  e->enc = comments
               ? ope_encoder_create_callbacks(&callbacks, e, comments, rate, Channels, 0, &error)
               : nullptr;
  if (comments) ope_comments_destroy(comments);
  // The stream's serial number from the key, not at random: the same piece makes the same bytes.
  if (!e->enc ||
      ope_encoder_ctl(e->enc, OPE_SET_SERIALNO(static_cast<opus_int32>(serial))) != OPE_OK ||
      ope_encoder_ctl(e->enc, OPUS_SET_BITRATE(Bitrate)) != OPE_OK ||
      ope_encoder_ctl(e->enc, OPUS_SET_SIGNAL(OPUS_SIGNAL_MUSIC)) != OPE_OK ||
      ope_encoder_ctl(e->enc, OPUS_SET_EXPERT_FRAME_DURATION(OPUS_FRAMESIZE_120_MS)) != OPE_OK) {
    FreeEncoder(e);
    return nullptr;
  }
  return e;
}

bool Encode(Encoder* e, const int16_t* pcm, int frames) {
  return ope_encoder_write(e->enc, pcm, frames) == OPE_OK;
}

bool FinishEncoder(Encoder* e) { return ope_encoder_drain(e->enc) == OPE_OK; }

void FreeEncoder(Encoder*& e) {
  if (!e) return;
  if (e->enc) ope_encoder_destroy(e->enc);
  delete e;
  e = nullptr;
}

uint64_t StreamHash(int fd, uint64_t bytes) {
  std::vector<unsigned char> buf(1 << 16);
  uint64_t h = 14695981039346656037ULL, at = 0;
  while (at < bytes) {
    size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), bytes - at));
    ssize_t got = pread(fd, buf.data(), n, static_cast<off_t>(sizeof(CacheHeader) + at));
    if (got <= 0) return ~h;
    h = Fnv(h, buf.data(), static_cast<size_t>(got));
    at += static_cast<uint64_t>(got);
  }
  return h;
}

Decoder* NewDecoder(int fd, uint64_t bytes, int rate) {
  auto* d = new Decoder;
  d->fd = fd;
  d->bytes = bytes;
  int g = Gcd(OpusRate, rate);
  d->step = OpusRate / g;
  d->phases = rate / g;
  d->filter = MakeFilter(d->phases, rate);
  OpusFileCallbacks callbacks{ReadIn, SeekIn, TellIn, nullptr};
  int error = 0;
  d->file = op_open_callbacks(d, &callbacks, nullptr, 0, &error);
  if (!d->file || op_channel_count(d->file, -1) != Channels) {
    FreeDecoder(d);
    return nullptr;
  }
  Restart(*d);
  return d;
}

size_t Decode(Decoder* d, uint64_t from, int16_t* out, size_t frames) {
  if (from < d->next) Restart(*d);
  int16_t skipped[Channels];
  for (size_t i = 0; d->next < from + frames;) {
    int64_t first = d->centre - (Taps / 2 - 1);
    DecodeUpTo(*d, first + Taps - 1);
    const float* x = &d->in[static_cast<size_t>(first - d->base) * Channels];
    const float* h = &d->filter[static_cast<size_t>(d->phase) * Taps * Channels];
    // Eight sums side by side, left and right in turn, which the compiler makes vector code of.
    float sum[8] = {};
    for (int k = 0; k < Taps * Channels; k += 8)
      for (int j = 0; j < 8; ++j) sum[j] += h[k + j] * x[k + j];
    int16_t* to = d->next >= from ? out + i++ * Channels : skipped;
    to[0] = ToSample(sum[0] + sum[2] + sum[4] + sum[6]);
    to[1] = ToSample(sum[1] + sum[3] + sum[5] + sum[7]);
    ++d->next;
    // The next frame's place, without a division a frame.
    for (d->phase += d->step; d->phase >= d->phases; d->phase -= d->phases) ++d->centre;
    // What the filter has passed for good goes, now and then.
    if (first - d->base > 16384) {
      d->in.erase(d->in.begin(),
                  d->in.begin() + static_cast<std::ptrdiff_t>(first - d->base) * Channels);
      d->base = first;
    }
  }
  return frames;
}

void FreeDecoder(Decoder*& d) {
  if (!d) return;
  if (d->file) op_free(d->file);
  delete d;
  d = nullptr;
}
}  // namespace music
