// The video file as FFmpeg's libraries write it (encoder_av.cpp), or the refusal of a build
// without them (encoder_none.cpp): the one seam between the export and the codecs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

enum class Container { Mp4, Webm, Mkv };
// The container an output's extension names; false for any other.
bool ContainerFor(const std::string& path, Container& c);

struct VideoShape {
  Container container = Container::Mkv;
  int width = 0, height = 0;  // of the picture handed in
  int scale = 1;              // the video is this many times larger each way, nearest pixel
  int frameMs = 20;           // each frame lasts this long: the rate is 1000 / frameMs
  int sampleRate = 44100;     // of the stereo 16-bit sound handed in
};

struct VideoFile;
// Opens `path` (created, or emptied) for a video of this kind; nullptr with why when it cannot.
VideoFile* VideoOpen(const std::string& path, const VideoShape& shape, std::string& why);
// The next frame: width x height pixels 0x00RRGGBB, row after row, scaled as the shape says.
bool VideoFrame(VideoFile* v, const uint32_t* pixels, std::string& why);
// The sound that follows the last handed in, interleaved left and right.
bool VideoSound(VideoFile* v, const int16_t* samples, size_t frames, std::string& why);
// Flushes the encoders and writes the container's index; false with why when the file is not
// whole. Frees v either way.
bool VideoFinish(VideoFile* v, std::string& why);
// Frees v, the file left as it stands (the caller removes it).
void VideoDrop(VideoFile* v);
// The codecs the build can write, by name, for the refusal of a container without them.
bool VideoBuilt();
