// The synthesizers: one FluidSynth per piece rendered, with the sound font cut to what the
// piece plays, sharing one settings record that goes with the last of them.
#include <fluidsynth.h>
#include "sound/engine/midi.h"
#include "sound/engine/music.h"
#include "sound/engine/musicfont.h"
#include "sound/engine/stream.h"

namespace music {
namespace {
// The sound font of the piece's programs, else the whole file.
bool LoadFont(Piece& p, fluid_synth_t* synth) {
  p.font = CutSoundFont(S.soundFont, MidiUsed(p.midi));
  if (p.font && LoadCutFont(synth, S.settings, p.font)) return true;
  return fluid_synth_sfload(synth, S.soundFont.c_str(), 1) != FLUID_FAILED;
}

void DeleteSynth(Piece& p) {
  delete_fluid_synth(p.synth);
  p.synth = nullptr;
  FreeCutFont(p.font);
  p.font = nullptr;
}

fluid_synth_t* NewSynth(Piece& p) {
  if (S.synthFailed) return nullptr;
  if (!S.settings) {
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
      fluid_set_log_function(level, nullptr, nullptr);
    S.settings = new_fluid_settings();
    if (!S.settings) {
      S.synthFailed = true;
      return nullptr;
    }
    fluid_settings_setnum(S.settings, "synth.sample-rate", S.rate);
    fluid_settings_setnum(S.settings, "synth.gain", 1.0);
    // Only the instruments a piece plays are read from the font: a few hundred kB, not all of it.
    fluid_settings_setint(S.settings, "synth.dynamic-sample-loading", 1);
    fluid_settings_setint(S.settings, "synth.polyphony", Voices);
  }
  p.synth = new_fluid_synth(S.settings);
  if (p.synth && !LoadFont(p, p.synth)) DeleteSynth(p);
  if (p.synth) ++S.synths;
  S.synthFailed = p.synth == nullptr;
  if (S.synths == 0 && S.synthFailed) {
    delete_fluid_settings(S.settings);
    S.settings = nullptr;
  }
  return p.synth;
}
}  // namespace

void FreeSynth(Piece& p) {
  if (p.player) delete_fluid_player(p.player);
  p.player = nullptr;
  if (!p.synth) return;
  DeleteSynth(p);
  if (--S.synths > 0) return;
  delete_fluid_settings(S.settings);
  S.settings = nullptr;
  // The synthesizers' 10 MB or so would otherwise stay with the feeder's heap for good.
  GiveHeapBack();
}

bool StartPlayer(Piece& p) {
  if (p.player) delete_fluid_player(p.player);
  p.player = nullptr;
  if (!p.synth) NewSynth(p);
  if (!p.synth) return false;
  fluid_synth_system_reset(p.synth);
  p.player = new_fluid_player(p.synth);
  p.tailFrames = 0;
  if (p.player && fluid_player_add_mem(p.player, p.midi.data(), p.midi.size()) == FLUID_OK &&
      fluid_player_play(p.player) == FLUID_OK)
    return true;
  FreeSynth(p);
  return false;
}

int Synthesise(Piece& p, int16_t* out) {
  if (!p.player) return 0;
  bool ended = fluid_player_get_status(p.player) == FLUID_PLAYER_DONE;
  if (ended &&
      (fluid_synth_get_active_voice_count(p.synth) == 0 || p.tailFrames >= MaxTailSeconds * S.rate))
    return 0;
  if (static_cast<double>(p.rendered) >= (p.seconds + MaxTailSeconds) * S.rate) return 0;
  if (ended) p.tailFrames += BlockFrames;
  fluid_synth_write_s16(p.synth, BlockFrames, out, 0, Channels, out, 1, Channels);
  S.synthesised += BlockFrames;
  return BlockFrames;
}
}  // namespace music

std::string MusicDefaultSoundFont() {
  fluid_settings_t* settings = new_fluid_settings();
  if (!settings) return "";
  char* font = nullptr;
  std::string out;
  if (fluid_settings_getstr_default(settings, "synth.default-soundfont", &font) == FLUID_OK && font)
    out = font;
  delete_fluid_settings(settings);
  return out;
}
