// The end of a recorded, replayed or dumped run.
#include "replay/harness.h"
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include "platform/sys/sys.h"
#include "platform/time/time.h"
#include "replay/inspect.h"
#include "replay/keep.h"
#include "replay/record.h"
#include "replay/replay.h"

namespace {
std::string DumpPath;

// A new dump replaces the file whole or not at all; a pipe or a device takes it where it stands.
bool WriteDump(const std::string& text) {
  std::string why;
  if (IsSpecialFile(DumpPath)) {
    std::ofstream out(DumpPath, std::ios::binary);
    out << text << std::flush;
    if (out) return true;
    why = "cannot write the dump " + DumpPath + ": " + std::strerror(errno);
  } else if (ReplaceFile(DumpPath, text, why)) {
    return true;
  }
  std::fprintf(stderr, "type5806: %s\n", why.c_str());
  return false;
}
}  // namespace

void DumpAtExit(const std::string& path) { DumpPath = path; }

int HarnessLastWords(int64_t now, int exitStatus) {
  // One reading of the clock for the record's last line and the dump, so that they agree.
  std::string why;
  bool recorded = RecordEnd(now, why);
  KeepEnd(now);
  if (!recorded) std::fprintf(stderr, "type5806: %s\n", why.c_str());
  int status = ReplayAtExit();
  bool dumped = DumpPath.empty() || WriteDump(DumpState(Replaying() ? NowMs() : now) + "\n");
  ReplayCleanUp();
  if (status < 0 && (!recorded || !dumped) && exitStatus == 0) status = ExitMalformed;
  return status;
}
