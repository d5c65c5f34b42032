// The explosion: layers of filtered noise and a falling tone, synthesised from parameters
// and written as a 16-bit mono PCM WAV. The noise comes from a fixed-seed xorshift, so
// every build writes the same bytes.
//
// Parameter source format, one setting per line, '#' comments:
//   rate HZ          sample rate (8000..48000)
//   length S         seconds
//   seed N           noise seed (1..4294967295)
//   peak DB          level of the loudest sample after normalising, dBFS (below 0)
//   fade_in S        raised-cosine fade at the start, seconds
//   fade_out S       raised-cosine fade to exact silence at the end, seconds
//   highpass HZ      corner of the DC blocker applied to the mix
//   layer noise   level L decay S from HZ to HZ   white noise through a two-pole lowpass
//                                                 whose corner glides from/to over the length
//   layer tone    level L decay S from HZ to HZ   a sine whose pitch glides from/to
//   layer crackle level L decay S density N       N random clicks a second, lowpassed at 3 kHz
// Each layer decays as exp(-t / decay) and is scaled by its level before mixing.
#include <algorithm>
#include <cmath>
#include <numbers>
#include "tools/assetgen/assetgen.h"

namespace {
enum class LayerKind { Noise, Tone, Crackle };

struct Layer {
  LayerKind kind;
  double level = 1, decay = 0.1, from = 1000, to = 100, density = 0;
};

struct Explosion {
  int rate = 22050;
  double length = 0.5, peakDb = -1.5, fadeIn = 0.004, fadeOut = 0.05, highpass = 30;
  std::uint32_t seed = 1;
  std::vector<Layer> layers;
};

class XorShift {
 public:
  explicit XorShift(std::uint32_t seed) : state_(seed ? seed : 1) {}
  std::uint32_t Next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    return state_;
  }
  double Uniform() { return static_cast<double>(Next() >> 8) / 16777216.0; }  // [0, 1)
  double Signed() { return 2 * Uniform() - 1; }                               // [-1, 1)

 private:
  std::uint32_t state_;
};

Layer ReadLayer(const std::string& path, const SourceLine& l, const std::vector<std::string>& w) {
  Layer layer{LayerKind::Noise};
  if (w.size() < 2) Fail(path, l.number, "expected 'layer KIND settings...'");
  if (w[1] == "noise") layer.kind = LayerKind::Noise;
  else if (w[1] == "tone") layer.kind = LayerKind::Tone;
  else if (w[1] == "crackle") layer.kind = LayerKind::Crackle;
  else Fail(path, l.number, "unknown layer '" + w[1] + "'");
  for (std::size_t i = 2; i < w.size(); i += 2) {
    if (i + 1 >= w.size()) Fail(path, l.number, w[i] + " needs a value");
    const auto value = [&](double lo, double hi) {
      return ParseDouble(path, l.number, w[i + 1], lo, hi);
    };
    if (w[i] == "level") layer.level = value(0, 4);
    else if (w[i] == "decay") layer.decay = value(0.001, 10);
    else if (w[i] == "from") layer.from = value(1, 20000);
    else if (w[i] == "to") layer.to = value(1, 20000);
    else if (w[i] == "density") layer.density = value(0, 20000);
    else Fail(path, l.number, "unknown layer setting '" + w[i] + "'");
  }
  return layer;
}

Explosion ReadExplosion(const std::string& path) {
  Explosion x;
  for (const SourceLine& l : ReadSource(path)) {
    const auto w = SplitWords(l.text);
    if (w[0] == "layer") {
      x.layers.push_back(ReadLayer(path, l, w));
      continue;
    }
    if (w.size() != 2) Fail(path, l.number, "expected 'NAME VALUE'");
    const auto value = [&](double lo, double hi) {
      return ParseDouble(path, l.number, w[1], lo, hi);
    };
    if (w[0] == "rate") x.rate = static_cast<int>(ParseLong(path, l.number, w[1], 8000, 48000));
    else if (w[0] == "length") x.length = value(0.01, 10);
    else if (w[0] == "seed")
      x.seed = static_cast<std::uint32_t>(ParseLong(path, l.number, w[1], 1, 4294967295L));
    else if (w[0] == "peak") x.peakDb = value(-60, -0.01);
    else if (w[0] == "fade_in") x.fadeIn = value(0, 1);
    else if (w[0] == "fade_out") x.fadeOut = value(0.0001, 1);
    else if (w[0] == "highpass") x.highpass = value(1, 1000);
    else Fail(path, l.number, "unknown setting '" + w[0] + "'");
  }
  if (x.layers.empty()) throw AssetError(path + ": no layers");
  if (x.fadeIn + x.fadeOut > x.length)
    throw AssetError(path + ": the fades are longer than the sound");
  return x;
}

double OnePoleCoefficient(double cornerHz, int rate) {
  return 1 - std::exp(-2 * std::numbers::pi * cornerHz / rate);
}

void AddLayer(std::vector<double>& mix, const Explosion& x, const Layer& layer,
              std::uint32_t seed) {
  XorShift noise(seed);
  const double crackleCoef = OnePoleCoefficient(3000, x.rate);
  double lp1 = 0, lp2 = 0, phase = 0;
  for (std::size_t n = 0; n < mix.size(); ++n) {
    const double t = static_cast<double>(n) / x.rate;
    const double glide = layer.from * std::pow(layer.to / layer.from, t / x.length);
    const double envelope = layer.level * std::exp(-t / layer.decay);
    double v = 0;
    if (layer.kind == LayerKind::Noise) {
      const double a = OnePoleCoefficient(glide, x.rate);
      lp1 += a * (noise.Signed() - lp1);
      lp2 += a * (lp1 - lp2);
      v = lp2;
    } else if (layer.kind == LayerKind::Tone) {
      phase += 2 * std::numbers::pi * glide / x.rate;
      v = std::sin(phase);
    } else {
      const double chance = noise.Uniform();
      const double click = noise.Signed();
      const double impulse = chance < layer.density / x.rate ? click : 0;
      lp1 += crackleCoef * (impulse * 4 - lp1);
      v = lp1;
    }
    mix[n] += envelope * v;
  }
}

// DC blocker, then the two fades; the fade-out reaches exactly zero on the last sample.
void Shape(std::vector<double>& mix, const Explosion& x) {
  const double r = std::exp(-2 * std::numbers::pi * x.highpass / x.rate);
  double prevIn = 0, prevOut = 0;
  for (double& s : mix) {
    const double out = s - prevIn + r * prevOut;
    prevIn = s;
    prevOut = out;
    s = out;
  }
  const auto fadeInSamples = static_cast<std::size_t>(x.fadeIn * x.rate);
  const auto fadeOutSamples = static_cast<std::size_t>(x.fadeOut * x.rate);
  const auto ramp = [](std::size_t i, std::size_t n) {
    return n == 0 ? 1.0
                  : 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) /
                                         static_cast<double>(n));
  };
  for (std::size_t i = 0; i < fadeInSamples; ++i) mix[i] *= ramp(i, fadeInSamples);
  for (std::size_t i = 0; i < fadeOutSamples; ++i)
    mix[mix.size() - 1 - i] *= ramp(i, fadeOutSamples);
}

Bytes EncodeWav(const std::vector<std::int16_t>& samples, int rate) {
  const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  Bytes out = {'R', 'I', 'F', 'F'};
  PutLE32(out, 36 + dataBytes);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  PutLE32(out, 16);
  PutLE16(out, 1);  // PCM
  PutLE16(out, 1);  // mono
  PutLE32(out, static_cast<std::uint32_t>(rate));
  PutLE32(out, static_cast<std::uint32_t>(rate * 2));
  PutLE16(out, 2);
  PutLE16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  PutLE32(out, dataBytes);
  for (std::int16_t s : samples) PutLE16(out, static_cast<std::uint16_t>(s));
  return out;
}
}  // namespace

Bytes MakeExplosion(const std::string& path) {
  const Explosion x = ReadExplosion(path);
  std::vector<double> mix(static_cast<std::size_t>(x.length * x.rate), 0.0);
  for (std::size_t i = 0; i < x.layers.size(); ++i)
    AddLayer(mix, x, x.layers[i], x.seed + static_cast<std::uint32_t>(i) * 0x9E3779B9u);
  Shape(mix, x);
  double peak = 0;
  for (double s : mix) peak = std::max(peak, std::abs(s));
  if (peak == 0) throw AssetError(path + ": the layers add up to silence");
  // Truncated towards zero, so no sample lands above the requested peak.
  const double scale = 32767.0 * std::pow(10.0, x.peakDb / 20) / peak;
  std::vector<std::int16_t> samples;
  samples.reserve(mix.size());
  for (double s : mix) samples.push_back(static_cast<std::int16_t>(std::trunc(s * scale)));
  return EncodeWav(samples, x.rate);
}
