// The executable's folder, file tests, the user's data folder and the one-copy-per-folder lock.
#include "platform/files.h"
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

// readlink writes no terminating zero, so the string is built from the length it returns.
// "/opt/game/run" gives "/opt/game", "/run" gives "/", and a failed read falls back to the current
// folder.
std::string ExecutableFolder() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return ".";
  std::string path(buf, static_cast<size_t>(n));
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// stat follows symbolic links, so a link to a regular file counts, while a folder or a dangling
// link does not.
bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

FileRead ReadRegularFile(const std::string& path, size_t max, std::string& bytes,
                         std::string& why) {
  why.clear();
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return FileRead::Missing;
    why = std::strerror(errno);
    return FileRead::Refused;
  }
  struct stat st {};
  bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  bytes.clear();
  // One byte past max tells a file that grew while it was read from one that fits.
  while (regular && bytes.size() <= max) {
    char buf[4096];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n < 0) why = std::strerror(errno);
      break;
    }
    bytes.append(buf, static_cast<size_t>(n));
  }
  close(fd);
  if (!regular) why = "not a regular file";
  else if (bytes.size() > max) why = "larger than " + std::to_string(max) + " bytes";
  // An empty why is what marks success, so each failure after the open has to set it. A file of
  // exactly max bytes passes, because the loop then reads once more and meets the end.
  if (why.empty()) return FileRead::Read;
  bytes.clear();
  return FileRead::Refused;
}

// Making or renaming entries in a folder takes search permission as well as write permission,
// hence X_OK.
bool FolderWritable(const std::string& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

std::string UserDataHome() {
  // A relative XDG_DATA_HOME is to be ignored, as the XDG rules say.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  // An unset, empty or relative HOME falls back to the home folder in the user's passwd entry.
  if (!home || *home != '/') {
    const passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  if (!home || *home != '/') return "";
  return std::string(home) + "/.local/share";
}

bool MakeFolders(const std::string& folder, std::string& why) {
  // Makes one prefix per separator, parents first: "/a/b" tries "/a" at 2 and "/a/b" at 4.
  // Starting at 1 skips the root's slash.
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0700) == 0 || errno == EEXIST) continue;
    why = "cannot make the folder " + part + ": " + std::strerror(errno);
    return false;
  }
  // EEXIST is also what mkdir reports for a plain file of that name, so only this test proves that
  // the last part is a folder.
  struct stat st {};
  if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  why = "cannot make the folder " + folder + ": a file of that name is in the way";
  return false;
}

// The lock is what counts, not the file, which stays on disk between runs. O_CLOEXEC keeps a
// program started with exec from inheriting the descriptor and holding the lock after this process
// ends.
LockResult AcquireInstanceLock(const std::string& folder, std::string& why) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += ".type5806.lock";
  // The descriptor stays open for the life of the process; the system drops the lock with it.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = "cannot make the lock file " + path + ": " + std::strerror(errno);
    return LockResult::Failed;
  }
  while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return LockResult::HeldByAnother;
    why = "cannot lock " + path + ": " + std::strerror(errno);
    return LockResult::Failed;
  }
  return LockResult::Taken;
}
