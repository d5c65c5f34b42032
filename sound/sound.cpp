// Music and the explosion effect as command words on the two players.
#include "sound/sound.h"
#include "sound/media.h"

namespace {
std::string MediaFolder;
// One separator is always inserted, even after a folder that already ends in one.
std::string MediaFile(const std::string& base, const char* ext) {
  return MediaFolder + "/" + base + ext;
}
}  // namespace

void SetMediaFolder(const std::string& folder) { MediaFolder = folder; }

void OpenMusic(const std::string& base) {
  MMCbgm.Command("Stop");
  MMCbgm.Command("Close");
  MMCbgm.DeviceType = "Sequencer";
  MMCbgm.FileName = MediaFile(base, ".mid");
  MMCbgm.Command("Open");
}

void OpenEffect(const std::string& base) {
  MMCBak.DeviceType = "WaveAudio";
  MMCBak.Command("Stop");
  MMCBak.Command("Close");
  MMCBak.FileName = MediaFile(base, ".wav");
  MMCBak.Command("Open");
}

void RestartMusic() {
  MMCbgm.Command("Next");
  MMCbgm.Command("Prev");
  MMCbgm.Command("Play");
}

void StopMusic() {
  MMCbgm.Command("Stop");
  MMCbgm.Command("Prev");
}

void PauseMusic() { MMCbgm.Command("Pause"); }

void ResumeMusic() { MMCbgm.Command("Play"); }

void CloseMedia() {
  MMCbgm.Command("Close");
  MMCBak.Command("Close");
}

void PlayEffect() {
  MMCBak.Command("Stop");
  MMCBak.Command("Prev");
  MMCBak.Command("Play");
}

// The game's only read of the player. A recording notes each answer; a replay answers from
// its record instead, because in the window a piece ends whenever the player says it has.
bool (*MusicPollSeam)(bool playerStopped) = nullptr;

bool MusicStopped() {
  bool stopped = MMCbgm.Mode() == MCI_MODE_STOP;
  return MusicPollSeam ? MusicPollSeam(stopped) : stopped;
}
