// A sound font as FluidSynth reads it for one piece: the file with only the presets of the
// programs the piece plays, and of those only the zones of the keys it plays. FluidSynth keeps
// every preset's zones in memory, some 5 MB for a General MIDI font, and the samples of every
// zone of a preset in use, though a piece plays a handful of each; the zones kept and their
// samples are the same bytes, so what is rendered is the same.
#pragma once
#include <fluidsynth.h>
#include <string>
#include "sound/engine/midi.h"

struct CutFont;

// The font at `path` cut to what a piece plays: the presets of its programs (any bank) and of
// them the zones of its keys; nullptr when the file is not a sound font that can be cut.
CutFont* CutSoundFont(const std::string& path, const MidiUse& use);
// Loads the cut font into `synth` through a loader of its own; false when it fails.
bool LoadCutFont(fluid_synth_t* synth, fluid_settings_t* settings, CutFont* cut);
// Not before the synthesizer that loaded it is deleted: it reads samples as notes need them.
void FreeCutFont(CutFont* cut);
