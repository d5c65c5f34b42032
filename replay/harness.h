// The harness's part in the end of the program: the record's last lines, the replay's verdict
// and the state dump, in that order, once the program has stopped running events.
#pragma once
#include <cstdint>
#include <string>

// Writes the state dump to this file when the process ends.
void DumpAtExit(const std::string& path);
// The program's last words while a record, a replay or a dump is under way, given the clock's
// last reading and the status the program ends with: the status to end with instead, or -1 to
// keep it. A run that would end with 0 ends with ExitMalformed when its record or its dump
// could not be written whole; neither is then left cut short. main hands this to the shell
// before anything runs; with nothing under way it keeps every status.
int HarnessLastWords(int64_t now, int exitStatus);
