// The end of a recorded, replayed or dumped run.
#include "replay/harness.h"
#include <cstdio>
#include <fstream>
#include "app/events.h"
#include "platform/sys/clock.h"
#include "replay/inspect.h"
#include "replay/record.h"
#include "replay/replay.h"

namespace {
std::string DumpPath;
}  // namespace

void DumpAtExit(const std::string& path) {
  DumpPath = path;
  SetLastWords(HarnessLastWords);
}

int HarnessLastWords(int64_t now, int exitStatus) {
  // One reading of the clock for the record's last line and the dump, so that they agree.
  std::string why;
  bool recorded = RecordEnd(now, why);
  if (!recorded) std::fprintf(stderr, "type5806: %s\n", why.c_str());
  int status = ReplayAtExit();
  if (!DumpPath.empty()) {
    std::ofstream out(DumpPath, std::ios::binary);
    out << DumpState(Replaying() ? NowMs() : now) << "\n";
    if (!out) std::fprintf(stderr, "type5806: cannot write the dump %s\n", DumpPath.c_str());
  }
  ReplayCleanUp();
  if (status < 0 && !recorded && exitStatus == 0) status = RecordWriteStatus;
  return status;
}
