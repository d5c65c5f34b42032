// The program's folder, file tests and the one-copy-per-folder lock.
#pragma once
#include <string>

std::string ExecutableFolder();          // without a trailing separator
bool FileExists(const std::string& path);
// An advisory lock on the folder's lock file, released by the system when the process dies.
// False when another process holds it.
bool AcquireInstanceLock(const std::string& folder);
