// The process and its OS: the program's folder, files and the safe replacement of a saved
// one, the user's data folder and the one-copy lock; the signals that end the program; a
// background thread's priority.
#pragma once
#include <cstddef>
#include <string>
#include "platform/sys/exitstatus.h"
#include "platform/sys/filecalls.h"

std::string ExecutableFolder();  // without a trailing separator
bool FileExists(const std::string& path);
// Appends what fd holds to bytes, read by read, until its end or until bytes holds more than
// max (so that an endless file stops); false, with errno, when a read fails.
bool ReadUpTo(long (*read)(int, void*, size_t), int fd, size_t max, std::string& bytes);
enum class FileRead { Read, Missing, Refused };
// A regular file's bytes, read whole when it holds at most max of them. It is opened without
// waiting, so that a pipe or a device by its name is refused instead of holding the program
// up; Refused says why in words.
FileRead ReadRegularFile(const std::string& path, size_t max, std::string& bytes, std::string& why);
// Writes text to "<path>.<pid>.<n>.tmp" (a new file, never opened through a link, so that a
// pipe, a link or another copy's save by any name is never written to), flushes it to disk,
// renames it over path and syncs the folder, all through ActiveFileCalls. False with a reason
// when any step fails; before the rename the old file is untouched.
bool ReplaceFile(const std::string& path, const std::string& text, std::string& why);
// Names something other than a regular file (a pipe, a device such as /dev/stdout), which is
// written where it stands rather than replaced or removed.
bool IsSpecialFile(const std::string& path);
// Removes the temporary files beside path of saves whose process is gone: killed on its way,
// nothing else would finish or remove them.
void RemoveStaleTemps(const std::string& path);
// The process may make and replace files in the folder.
bool FolderWritable(const std::string& folder);
// $XDG_DATA_HOME, else ~/.local/share; "" when neither names an absolute folder.
std::string UserDataHome();
// Makes the folder and any missing parents, private to the user as the XDG rules ask.
bool MakeFolders(const std::string& folder, std::string& why);

enum class LockResult { Taken, HeldByAnother, Failed };
// An advisory lock on the folder's lock file, kept for the life of the process and released
// by the system when it dies. Failed (with why) when the lock file cannot be made or locked.
LockResult AcquireInstanceLock(const std::string& folder, std::string& why);

// The signals that end the program. SDL already turns SIGINT and SIGTERM into its quit event,
// which every wait for events answers as a close; a hang-up is made to take the same way.
// After the video system is up (SDL installs its handlers then).
void HangUpAsTerminate();
// The headless run has no video system to do that: from here on SIGINT, SIGTERM and SIGHUP
// only note that the run is to end, which it does at its next step (a read that the signal
// interrupts included), so that its record, dump and folders are left whole. A second signal
// ends the process at once, as the first would have without this.
void NoteEndSignals();
// The signal noted, or 0 while none came.
int EndSignal();

// Gives the calling thread alone the nice value `nice` (a background worker's); nothing where
// the OS has no such thing.
void LowerThreadPriority(int nice);
// Puts the calling thread alone in the OS's idle class, below every nice value, so that it runs
// only on CPU time nothing else wants; where that is refused, the nice value 19.
void AskForIdlePriority();
