// The video file through FFmpeg's libraries: libavformat's muxers, libavcodec's encoders and
// libswresample for the sound's format and rate; the picture's pixels are our own (picture.h).
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>
#include "export/encoder.h"
#include "export/picture.h"

namespace {
struct Kind {
  Container container;
  const char* muxer;
  const char* video;
  const char* audio;
  AVPixelFormat pixels;
  int audioRate;  // 0: the rate the sound comes at
};

// clang-format off
constexpr Kind Kinds[] = {
    // H.264 and AAC, for players and video sites.
    {Container::Mp4,  "mp4",      "libx264",    "aac",     AV_PIX_FMT_YUV420P, 0},
    // VP9 and Opus; Opus runs at 48 kHz only.
    {Container::Webm, "webm",    "libvpx-vp9", "libopus", AV_PIX_FMT_YUV420P, 48000},
    // Lossless, frame-exact: FFV1 on the picture's own RGB, and FLAC.
    {Container::Mkv,  "matroska", "ffv1",       "flac",    AV_PIX_FMT_BGR0,    0},
};
// clang-format on

const Kind& KindOf(Container c) {
  for (const Kind& k : Kinds)
    if (k.container == c) return k;
  return Kinds[0];
}

std::string Error(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

// Each thread of the lossy encoders holds frames of its own: four keep a video at --scale 3
// within 150 MB. FFV1's threads share each frame's slices and hold nothing more.
int Threads(Container c) {
  const unsigned most = c == Container::Mkv ? 8 : 4;
  return static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, most));
}
}  // namespace

struct VideoFile {
  VideoShape shape;
  AVFormatContext* format = nullptr;
  AVCodecContext* video = nullptr;
  AVCodecContext* audio = nullptr;
  AVStream* videoStream = nullptr;
  AVStream* audioStream = nullptr;
  SwrContext* swr = nullptr;
  AVFrame* picture = nullptr;
  AVFrame* sound = nullptr;
  AVAudioFifo* fifo = nullptr;
  AVPacket* packet = nullptr;
  int64_t frames = 0;   // pictures handed to the encoder
  int64_t samples = 0;  // sound frames handed to the encoder, at its rate
  bool headerWritten = false;

  // The encoding runs on a thread of its own while the replay draws the next frames: what it
  // is handed waits in order, a few frames at most. Under m.
  struct Item {
    bool picture = false;
    std::vector<uint32_t> pixels;
    std::vector<int16_t> samples;
  };
  std::thread worker;
  std::mutex m;
  std::condition_variable changed;
  std::deque<Item> queue;
  std::vector<std::vector<uint32_t>> spare;  // pictures' buffers to use again
  bool closing = false;  // everything is handed in: the worker ends once the queue is empty
  bool dropping = false;
  bool failed = false;
  std::string failure;
};

namespace {
void Free(VideoFile* v) {
  if (!v) return;
  avcodec_free_context(&v->video);
  avcodec_free_context(&v->audio);
  swr_free(&v->swr);
  av_frame_free(&v->picture);
  av_frame_free(&v->sound);
  if (v->fifo) av_audio_fifo_free(v->fifo);
  av_packet_free(&v->packet);
  if (v->format) {
    if (v->format->pb) avio_closep(&v->format->pb);
    avformat_free_context(v->format);
  }
  delete v;
}

bool Fail(std::string& why, const std::string& what, int code) {
  why = what + ": " + Error(code);
  return false;
}

// Every packet the encoder has ready goes to the muxer; a failed write is the file's failure.
bool Drain(VideoFile* v, AVCodecContext* enc, AVStream* st, std::string& why) {
  for (;;) {
    int r = avcodec_receive_packet(enc, v->packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return true;
    if (r < 0) return Fail(why, "encoding", r);
    av_packet_rescale_ts(v->packet, enc->time_base, st->time_base);
    v->packet->stream_index = st->index;
    r = av_interleaved_write_frame(v->format, v->packet);
    if (r < 0) return Fail(why, "writing", r);
  }
}

bool Send(VideoFile* v, AVCodecContext* enc, AVStream* st, AVFrame* f, std::string& why) {
  int r = avcodec_send_frame(enc, f);
  if (r < 0) return Fail(why, "encoding", r);
  return Drain(v, enc, st, why);
}

const AVCodec* FindEncoder(const char* name, std::string& why) {
  const AVCodec* c = avcodec_find_encoder_by_name(name);
  if (!c) why = std::string("this system's libavcodec has no ") + name + " encoder";
  return c;
}

bool OpenVideo(VideoFile* v, const Kind& k, std::string& why) {
  const AVCodec* codec = FindEncoder(k.video, why);
  if (!codec) return false;
  AVCodecContext* c = v->video = avcodec_alloc_context3(codec);
  c->width = v->shape.width * v->shape.scale;
  c->height = v->shape.height * v->shape.scale;
  c->pix_fmt = k.pixels;
  av_reduce(&c->time_base.num, &c->time_base.den, v->shape.frameMs, 1000, 1000);
  c->framerate = av_inv_q(c->time_base);
  c->thread_count = Threads(k.container);
  if (k.pixels == AV_PIX_FMT_YUV420P) {
    // The picture is sRGB: tagged as BT.709 in the limited range that picture.h writes.
    c->color_range = AVCOL_RANGE_MPEG;
    c->colorspace = AVCOL_SPC_BT709;
    c->color_primaries = AVCOL_PRI_BT709;
    c->color_trc = AVCOL_TRC_BT709;
  }
  AVDictionary* opts = nullptr;
  if (k.container == Container::Mp4) {
    // Flat sprites on black stay sharp at crf 18 with the fastest preset, which takes two
    // thirds of the CPU of the next one. No frames are held ahead for the threads' rate control.
    av_dict_set(&opts, "preset", "ultrafast", 0);
    av_dict_set(&opts, "crf", "18", 0);
    av_dict_set(&opts, "x264-params", "sync-lookahead=0", 0);
  } else if (k.container == Container::Webm) {
    av_dict_set(&opts, "deadline", "realtime", 0);
    av_dict_set(&opts, "cpu-used", "8", 0);
    av_dict_set(&opts, "row-mt", "1", 0);
    av_dict_set(&opts, "crf", "30", 0);
    // Frames held ahead for the rate control cost 2.5 MB each at --scale 3.
    av_dict_set(&opts, "lag-in-frames", "0", 0);
    c->bit_rate = 0;
  } else {
    av_dict_set(&opts, "level", "3", 0);
    av_dict_set(&opts, "slicecrc", "1", 0);
    // Its threads share a frame by slices; left to itself it cuts the small picture in few.
    c->slices = 16;
  }
  if (v->format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  int r = avcodec_open2(c, codec, &opts);
  av_dict_free(&opts);
  if (r < 0) return Fail(why, std::string("opening the ") + k.video + " encoder", r);
  v->videoStream = avformat_new_stream(v->format, nullptr);
  v->videoStream->time_base = c->time_base;
  v->videoStream->avg_frame_rate = c->framerate;
  avcodec_parameters_from_context(v->videoStream->codecpar, c);
  v->picture = av_frame_alloc();
  v->picture->format = c->pix_fmt;
  v->picture->width = c->width;
  v->picture->height = c->height;
  if ((r = av_frame_get_buffer(v->picture, 0)) < 0) return Fail(why, "a frame", r);
  return true;
}

AVSampleFormat SampleFormat(const AVCodec* codec) {
  return codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
}

bool OpenAudio(VideoFile* v, const Kind& k, std::string& why) {
  const AVCodec* codec = FindEncoder(k.audio, why);
  if (!codec) return false;
  AVCodecContext* c = v->audio = avcodec_alloc_context3(codec);
  c->sample_fmt = SampleFormat(codec);
  c->sample_rate = k.audioRate ? k.audioRate : v->shape.sampleRate;
  av_channel_layout_default(&c->ch_layout, 2);
  c->time_base = {1, c->sample_rate};
  c->bit_rate = k.container == Container::Mkv    ? 0
                : k.container == Container::Webm ? 128000
                                                 : 192000;
  if (v->format->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  AVDictionary* opts = nullptr;
  // The native AAC encoder's default search costs more than the picture's whole encoding.
  if (k.container == Container::Mp4) av_dict_set(&opts, "aac_coder", "fast", 0);
  int r = avcodec_open2(c, codec, &opts);
  av_dict_free(&opts);
  if (r < 0) return Fail(why, std::string("opening the ") + k.audio + " encoder", r);
  v->audioStream = avformat_new_stream(v->format, nullptr);
  v->audioStream->time_base = c->time_base;
  avcodec_parameters_from_context(v->audioStream->codecpar, c);
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  r = swr_alloc_set_opts2(&v->swr, &c->ch_layout, c->sample_fmt, c->sample_rate, &stereo,
                          AV_SAMPLE_FMT_S16, v->shape.sampleRate, 0, nullptr);
  if (r < 0 || (r = swr_init(v->swr)) < 0) return Fail(why, "the sound's conversion", r);
  v->fifo = av_audio_fifo_alloc(c->sample_fmt, 2, 4096);
  v->sound = av_frame_alloc();
  return v->fifo && v->sound;
}

// Whole encoder frames from the queue; at the end the rest, padded where the encoder needs it.
bool EncodeQueued(VideoFile* v, bool last, std::string& why) {
  AVCodecContext* c = v->audio;
  const bool anySize = c->codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE;
  const int size = c->frame_size > 0 && !anySize ? c->frame_size : 4096;
  while (av_audio_fifo_size(v->fifo) >= size || (last && av_audio_fifo_size(v->fifo) > 0)) {
    int n = std::min(size, av_audio_fifo_size(v->fifo));
    const bool small = c->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME;
    int room = n < size && !small && !anySize ? size : n;
    av_frame_unref(v->sound);
    v->sound->nb_samples = room;
    v->sound->format = c->sample_fmt;
    v->sound->sample_rate = c->sample_rate;
    av_channel_layout_copy(&v->sound->ch_layout, &c->ch_layout);
    int r = av_frame_get_buffer(v->sound, 0);
    if (r < 0) return Fail(why, "a sound frame", r);
    if (room > n) av_samples_set_silence(v->sound->data, 0, room, 2, c->sample_fmt);
    av_audio_fifo_read(v->fifo, reinterpret_cast<void**>(v->sound->data), n);
    v->sound->pts = v->samples;
    v->samples += room;
    if (!Send(v, c, v->audioStream, v->sound, why)) return false;
  }
  return true;
}

bool Convert(VideoFile* v, const int16_t* in, int frames, std::string& why) {
  int room = swr_get_out_samples(v->swr, frames);
  if (room <= 0) return true;
  uint8_t** out = nullptr;
  int r = av_samples_alloc_array_and_samples(&out, nullptr, 2, room, v->audio->sample_fmt, 0);
  if (r < 0) return Fail(why, "sound", r);
  const uint8_t* src = reinterpret_cast<const uint8_t*>(in);
  int got = swr_convert(v->swr, out, room, in ? &src : nullptr, frames);
  if (got > 0) av_audio_fifo_write(v->fifo, reinterpret_cast<void**>(out), got);
  av_freep(&out[0]);
  av_freep(&out);
  if (got < 0) return Fail(why, "the sound's conversion", got);
  return true;
}
void Work(VideoFile* v);
}  // namespace

VideoFile* VideoOpen(const std::string& path, const VideoShape& shape, std::string& why) {
  av_log_set_level(AV_LOG_ERROR);
  const Kind& k = KindOf(shape.container);
  auto* v = new VideoFile;
  v->shape = shape;
  v->packet = av_packet_alloc();
  int r = avformat_alloc_output_context2(&v->format, nullptr, k.muxer, path.c_str());
  if (r < 0 || !v->format) {
    Fail(why, std::string("the ") + k.muxer + " container", r);
    Free(v);
    return nullptr;
  }
  if (!OpenVideo(v, k, why) || !OpenAudio(v, k, why)) {
    Free(v);
    return nullptr;
  }
  if ((r = avio_open(&v->format->pb, path.c_str(), AVIO_FLAG_WRITE)) < 0) {
    why = Error(r);
    Free(v);
    return nullptr;
  }
  AVDictionary* opts = nullptr;
  // The index first, so that a player starts before the whole file has come.
  if (k.container == Container::Mp4) av_dict_set(&opts, "movflags", "+faststart", 0);
  r = avformat_write_header(v->format, &opts);
  av_dict_free(&opts);
  if (r < 0) {
    Fail(why, "writing", r);
    Free(v);
    return nullptr;
  }
  v->headerWritten = true;
  v->worker = std::thread(Work, v);
  return v;
}

namespace {
bool EncodeFrame(VideoFile* v, const uint32_t* pixels, std::string& why) {
  int r = av_frame_make_writable(v->picture);
  if (r < 0) return Fail(why, "a frame", r);
  AVFrame* f = v->picture;
  const VideoShape& s = v->shape;
  if (f->format == AV_PIX_FMT_BGR0)
    ScaleNearest(pixels, s.width, s.height, s.scale, reinterpret_cast<uint32_t*>(f->data[0]),
                 f->linesize[0] / 4);
  else
    ToYuv420(pixels, s.width, s.height, s.scale,
             {f->data[0], f->data[1], f->data[2], f->linesize[0], f->linesize[1]});
  f->pts = v->frames++;
  return Send(v, v->video, v->videoStream, f, why);
}

bool EncodeSound(VideoFile* v, const int16_t* samples, size_t frames, std::string& why) {
  constexpr size_t Block = 8192;
  for (size_t at = 0; at < frames; at += Block) {
    int n = static_cast<int>(std::min(Block, frames - at));
    if (!Convert(v, samples + at * 2, n, why) || !EncodeQueued(v, false, why)) return false;
  }
  return true;
}

constexpr size_t MaxQueued = 6;

void Work(VideoFile* v) {
  std::unique_lock<std::mutex> lk(v->m);
  for (;;) {
    v->changed.wait(lk, [v] { return !v->queue.empty() || v->closing || v->dropping; });
    if (v->dropping || v->queue.empty()) return;
    VideoFile::Item item = std::move(v->queue.front());
    v->queue.pop_front();
    const bool skip = v->failed;
    lk.unlock();
    v->changed.notify_all();
    std::string why;
    bool ok =
        skip || (item.picture ? EncodeFrame(v, item.pixels.data(), why)
                              : EncodeSound(v, item.samples.data(), item.samples.size() / 2, why));
    lk.lock();
    if (!ok && !v->failed) {
      v->failed = true;
      v->failure = why;
    }
    if (item.picture) v->spare.push_back(std::move(item.pixels));
  }
}

// Hands an item to the worker, waiting while the queue is full; false with the worker's failure.
bool Hand(VideoFile* v, VideoFile::Item&& item, std::string& why) {
  std::unique_lock<std::mutex> lk(v->m);
  v->changed.wait(lk, [v] { return v->queue.size() < MaxQueued || v->failed; });
  if (v->failed) {
    why = v->failure;
    return false;
  }
  v->queue.push_back(std::move(item));
  lk.unlock();
  v->changed.notify_all();
  return true;
}

void StopWorker(VideoFile* v, bool drop) {
  if (!v->worker.joinable()) return;
  {
    std::lock_guard<std::mutex> lk(v->m);
    (drop ? v->dropping : v->closing) = true;
  }
  v->changed.notify_all();
  v->worker.join();
}
}  // namespace

bool VideoFrame(VideoFile* v, const uint32_t* pixels, std::string& why) {
  VideoFile::Item item;
  item.picture = true;
  {
    std::lock_guard<std::mutex> lk(v->m);
    if (!v->spare.empty()) {
      item.pixels = std::move(v->spare.back());
      v->spare.pop_back();
    }
  }
  item.pixels.assign(pixels, pixels + static_cast<size_t>(v->shape.width) * v->shape.height);
  return Hand(v, std::move(item), why);
}

bool VideoSound(VideoFile* v, const int16_t* samples, size_t frames, std::string& why) {
  if (frames == 0) return true;
  VideoFile::Item item;
  item.samples.assign(samples, samples + frames * 2);
  return Hand(v, std::move(item), why);
}

bool VideoFinish(VideoFile* v, std::string& why) {
  StopWorker(v, false);
  bool ok = !v->failed;
  if (!ok) why = v->failure;
  ok = ok && Convert(v, nullptr, 0, why) && EncodeQueued(v, true, why) &&
       Send(v, v->audio, v->audioStream, nullptr, why) &&
       Send(v, v->video, v->videoStream, nullptr, why);
  if (ok) {
    int r = av_write_trailer(v->format);
    if (r < 0) ok = Fail(why, "writing", r);
  }
  if (ok && v->format->pb) {
    int r = v->format->pb->error;
    if (r >= 0) r = avio_closep(&v->format->pb);
    if (r < 0) ok = Fail(why, "writing", r);
  }
  Free(v);
  return ok;
}

void VideoDrop(VideoFile* v) {
  StopWorker(v, true);
  Free(v);
}

bool VideoBuilt() { return true; }
