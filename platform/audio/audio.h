// The audio device: SDL_mixer's, opened once in the music stream's format (16-bit stereo), the
// music as one stream a hook fills and the effects as chunks on channels, both at the player's
// volumes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The device's buffer in frames, a power of two from 256 to 8192: fewer hear an effect
// sooner, more wake the audio thread less often. Set before AudioOpen.
constexpr int MediaDefaultFrames = 512;
void MediaSetBufferFrames(int frames);

// Opens the device; false leaves it closed, and says so in one line. Harmless when it is open.
bool AudioOpen();
// Removes the music hook and closes the device, which stops its thread. Harmless when closed.
void AudioClose();
// Open, even while the device itself is gone (its sound server went away): the game goes on
// silent, and everything sounds again once the device is back.
bool AudioIsOpen();
// On the window's thread, once a turn of its loop: notices a device that went away (one line
// on standard error), keeps the music stream moving by the clock meanwhile, and tries the
// device again now and then until it opens (one line when the sound is back). Cheap otherwise.
void AudioWatch();
int AudioRate();  // frames a second of the open device
// What fills the music stream, on the audio thread; nullptr for none.
void AudioSetMusicHook(void (*hook)(void* user, uint8_t* stream, int bytes));

struct AudioChunk;
// A wave file, nullptr when it cannot be read or the device is closed.
AudioChunk* AudioLoadChunk(const std::string& path);
void AudioFreeChunk(AudioChunk* chunk);
// A wave file's sound converted as a chunk is, to 16-bit stereo at `rate`, with no device open;
// false when it cannot be read.
bool AudioDecodeWave(const std::string& path, int rate, std::vector<int16_t>& stereo);
int AudioPlayChunk(AudioChunk* chunk);  // the channel it plays on, -1 for none
void AudioHaltChannel(int channel);
void AudioPauseChannel(int channel);
void AudioResumeChannel(int channel);
bool AudioChannelPlaying(int channel);
// Everything that sounds stops where it is and goes on from there when the hold ends, whatever
// the players were told meanwhile (the game's menu holds it; the players never hear of it).
void AudioHold(bool held);
bool AudioIsHeld();

// The player's volumes, 0 to 100, over everything the game plays; muted silences both.
struct MediaVolume {
  int music = 100, effects = 100;
  bool muted = false;
  bool operator==(const MediaVolume&) const = default;
};
void MediaSetVolume(const MediaVolume& v);
const MediaVolume& MediaVolumeNow();
