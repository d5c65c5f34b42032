// What the media players play through: the mixer (the audio device and the music stream) in
// the window, nothing in the headless run, where a piece opens when its file exists and ends
// only when the script says so. The players' state machine (media.cpp) is the same over both.
#pragma once
#include "sound/media.h"

struct MediaBackend {
  bool (*init)();
  void (*halt)();
  // Reads the player's file for its device; false leaves the player closed.
  bool (*load)(MediaPlayer& p);
  void (*free)(MediaPlayer& p);  // stops it and lets its handle go
  void (*start)(MediaPlayer& p);
  void (*hold)(MediaPlayer& p);  // a stopped piece keeps its place
  void (*resume)(MediaPlayer& p);
  void (*stop)(MediaPlayer& p);  // where it was is forgotten
  bool (*over)(MediaPlayer& p);  // a running piece has played to its end by itself
};

extern const MediaBackend MixerBackend, NullBackend;
// When set, the backend in place of the run's own: the export's, which plays as the headless
// run's does and hears every command the players are given.
extern const MediaBackend* MediaBackendOverride;
