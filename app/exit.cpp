// The single way out, and what is said on the way.
#include "app/exit.h"
#include <cstdio>
#include <cstdlib>
#include "app/options.h"
#include "app/stats.h"
#include "platform/time/time.h"
#include "sound/media.h"
#include "sound/sound.h"
#include "storage/scorefile.h"
#include "storage/settingsfile.h"

namespace {
// Brings the quit and the failures together in EndProcess, which waits for settings saves, halts
// the media, lets the last words change the status and leaves. It ends with _Exit, which runs no
// destructors or exit handlers, hence the flushes by hand.
int (*LastWords)(int64_t now, int exitStatus) = nullptr;
bool DisplayLost = false;

// The statistics, then the last words set above.
void LastWordsAtExit(int exitStatus) {
  if (Opts.stats) StatsPrint();
  if (!LastWords) return;
  int status = LastWords(NowMs(), exitStatus);
  // Zero counts as an answer too, so the last words can turn a failing status into success.
  if (status < 0) return;
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}
}  // namespace

void SetLastWords(int (*lastWords)(int64_t now, int exitStatus)) { LastWords = lastWords; }

void EndProcess(int status) {
  FinishSettingsSaves();
  MediaHalt();
  LastWordsAtExit(status);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

void Fail(ExitStatus status, const std::string& line) {
  std::fprintf(stderr, "type5806: %s\n", line.c_str());
  EndProcess(status);
}

void NoteDisplayLost() { DisplayLost = true; }

void QuitGame() {
  // Comes first, so that the lost-display message can truthfully say the scores are saved.
  if (std::string why; !SaveScores(why)) Fail(ExitScoreUnsavable, why);
  StopMusic();
  CloseMedia();
  if (DisplayLost)
    Fail(ExitDisplayLost, "lost the connection to the display; the scores are saved");
  EndProcess(ExitOk);
}
