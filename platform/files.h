// The program's folder, file and folder tests, the user's data folder and the one-copy lock.
#pragma once
#include <cstddef>
#include <string>

std::string ExecutableFolder();  // without a trailing separator
bool FileExists(const std::string& path);
enum class FileRead { Read, Missing, Refused };
// A regular file's bytes, read whole when it holds at most max of them. It is opened without
// waiting, so that a pipe or a device by its name is refused instead of holding the program
// up; Refused says why in words.
FileRead ReadRegularFile(const std::string& path, size_t max, std::string& bytes, std::string& why);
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
