// A build without FFmpeg's libraries: no video file can be opened.
#include "export/encoder.h"

struct VideoFile {};

VideoFile* VideoOpen(const std::string&, const VideoShape&, std::string& why) {
  why = "this build has no video (it was built without FFmpeg's libraries)";
  return nullptr;
}
bool VideoFrame(VideoFile*, const uint32_t*, std::string&) { return false; }
bool VideoSound(VideoFile*, const int16_t*, size_t, std::string&) { return false; }
bool VideoFinish(VideoFile*, std::string&) { return false; }
void VideoDrop(VideoFile*) {}
bool VideoBuilt() { return false; }
