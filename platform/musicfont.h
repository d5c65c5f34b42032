// A sound font as FluidSynth reads it for one piece: the file with only the presets of the
// programs the piece selects. FluidSynth keeps every preset's zones in memory, some 5 MB for a
// General MIDI font, though a piece plays a handful; the samples and instruments are the same
// bytes, so what is rendered is the same.
#pragma once
#include <fluidsynth.h>
#include <bitset>
#include <string>

struct CutFont;

// The font at `path` cut to the presets of `programs` (any bank; program 0 always, which
// channels start on), or nullptr when the file is not a sound font that can be cut.
CutFont* CutSoundFont(const std::string& path, const std::bitset<128>& programs);
// Loads the cut font into `synth` through a loader of its own; false when it fails.
bool LoadCutFont(fluid_synth_t* synth, fluid_settings_t* settings, CutFont* cut);
// Not before the synthesizer that loaded it is deleted: it reads samples as notes need them.
void FreeCutFont(CutFont* cut);
