// The executable's folder, file tests, the user's data folder and the one-copy-per-folder lock.
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include "platform/sys/filecalls.h"
#include "platform/sys/sys.h"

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

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ReadUpTo(long (*read)(int, void*, size_t), int fd, size_t max, std::string& bytes) {
  // One byte past max tells a file that grew while it was read from one that fits.
  while (bytes.size() <= max) {
    char buf[4096];
    long n = read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    bytes.append(buf, static_cast<size_t>(n));
  }
  return true;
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
  if (regular && !ReadUpTo(SystemFileCalls.read, fd, max, bytes)) why = std::strerror(errno);
  close(fd);
  if (!regular) why = "not a regular file";
  else if (bytes.size() > max) why = "larger than " + std::to_string(max) + " bytes";
  if (why.empty()) return FileRead::Read;
  bytes.clear();
  return FileRead::Refused;
}

bool FolderWritable(const std::string& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

std::string UserDataHome() {
  // A relative XDG_DATA_HOME is to be ignored, as the XDG rules say.
  const char* xdg = std::getenv("XDG_DATA_HOME");
  if (xdg && *xdg == '/') return xdg;
  const char* home = std::getenv("HOME");
  if (!home || *home != '/') {
    const passwd* pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : nullptr;
  }
  if (!home || *home != '/') return "";
  return std::string(home) + "/.local/share";
}

bool MakeFolders(const std::string& folder, std::string& why) {
  for (size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0700) == 0 || errno == EEXIST) continue;
    why = "cannot make the folder " + part + ": " + std::strerror(errno);
    return false;
  }
  struct stat st {};
  if (stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return true;
  why = "cannot make the folder " + folder + ": a file of that name is in the way";
  return false;
}

namespace {
// Not blocking: a pipe by the file's name reads as empty instead of holding up the start.
int OpenRead(const char* path) { return ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK); }
// Only a file made here and now: an existing file, or a link planted by that name, is refused.
int OpenWrite(const char* path) {
  return ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
}
int OpenFolder(const char* path) { return ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }
long Read(int fd, void* buf, size_t size) { return ::read(fd, buf, size); }
long Write(int fd, const void* buf, size_t size) { return ::write(fd, buf, size); }
int Sync(int fd) { return ::fsync(fd); }
int Close(int fd) { return ::close(fd); }
int Rename(const char* from, const char* to) { return ::rename(from, to); }
int Remove(const char* path) { return ::unlink(path); }
}  // namespace

const FileCalls SystemFileCalls = {OpenRead, OpenWrite, OpenFolder, Read,  Write,
                                   Sync,     Close,     Rename,     Remove};
FileCalls ActiveFileCalls = SystemFileCalls;

namespace {
std::string Reason(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    long n = ActiveFileCalls.write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool SyncFolder(const std::string& folder, std::string& why) {
  const FileCalls& fs = ActiveFileCalls;
  int fd = fs.openFolder(folder.c_str());
  if (fd < 0) {
    why = Reason("cannot open the folder", folder);
    return false;
  }
  if (fs.sync(fd) != 0) {
    why = Reason("cannot sync the folder", folder);
    fs.close(fd);
    return false;
  }
  fs.close(fd);
  return true;
}

const char* const TempEnd = ".tmp";

// A name no other save uses: this process's id and a count, then the next count while a
// file by the name is already there.
int CreateTemp(const std::string& path, std::string& fresh) {
  // The score file's saves and the settings' saver may make one at the same moment.
  static std::atomic<unsigned> Made = 0;
  int fd = -1;
  for (int tries = 0; tries < 100; ++tries) {
    fresh = path + "." + std::to_string(getpid()) + "." + std::to_string(++Made) + TempEnd;
    fd = ActiveFileCalls.openWrite(fresh.c_str());
    if (fd >= 0 || errno != EEXIST) break;
  }
  return fd;
}

// The process id in a temporary file's name ("<file>.<pid>.<n>.tmp"), or 0.
pid_t TempOwner(const std::string& entry, const std::string& file) {
  std::string prefix = file + ".";
  size_t endLen = std::strlen(TempEnd);
  if (entry.size() <= prefix.size() + endLen || entry.compare(0, prefix.size(), prefix) != 0 ||
      entry.compare(entry.size() - endLen, endLen, TempEnd) != 0)
    return 0;
  std::string middle = entry.substr(prefix.size(), entry.size() - prefix.size() - endLen);
  const char* const digits = "0123456789";
  size_t dot = middle.find_first_not_of(digits);
  if (dot == 0 || dot == std::string::npos || middle[dot] != '.' || dot + 1 == middle.size() ||
      middle.find_first_not_of(digits, dot + 1) != std::string::npos)
    return 0;
  long pid = std::strtol(middle.substr(0, dot).c_str(), nullptr, 10);
  return pid > 0 && pid <= 0x3fffffff ? static_cast<pid_t>(pid) : 0;
}

// A save killed on its way leaves its temporary file; once its process is gone, nothing
// will finish or remove it.
void RemoveStale(const std::string& folder, const std::string& file) {
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  while (dirent* e = readdir(d)) {
    pid_t owner = TempOwner(e->d_name, file);
    if (owner == 0 || owner == getpid()) continue;
    if (kill(owner, 0) != 0 && errno == ESRCH)
      ActiveFileCalls.remove((folder + "/" + e->d_name).c_str());
  }
  closedir(d);
}
}  // namespace

bool ReplaceFile(const std::string& path, const std::string& text, std::string& why) {
  const FileCalls& fs = ActiveFileCalls;
  std::string fresh;
  int fd = CreateTemp(path, fresh);
  if (fd < 0) {
    why = Reason("cannot create", fresh);
    return false;
  }
  bool written = WriteAll(fd, text);
  if (!written) why = Reason("cannot write", fresh);
  else if (fs.sync(fd) != 0) {
    why = Reason("cannot flush", fresh);
    written = false;
  }
  if (fs.close(fd) != 0 && written) {
    why = Reason("cannot close", fresh);
    written = false;
  }
  if (written && fs.rename(fresh.c_str(), path.c_str()) != 0) {
    why = Reason("cannot rename " + fresh + " to", path);
    written = false;
  }
  if (!written) {
    fs.remove(fresh.c_str());
    return false;
  }
  return SyncFolder(FolderOf(path), why);
}

bool IsSpecialFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

void RemoveStaleTemps(const std::string& path) {
  size_t slash = path.find_last_of('/');
  RemoveStale(FolderOf(path), slash == std::string::npos ? path : path.substr(slash + 1));
}

namespace {
// Why the lock file could not be opened, with errno as the open left it: a link, or a file that
// is there but another user's (a run as root made the folder), is named as such.
std::string LockFileRefusal(const std::string& path) {
  int error = errno;
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return "the lock file " + path + " is a link, which is never followed; remove it";
  std::string reason = std::strerror(error);
  if (error != EACCES || ::lstat(path.c_str(), &st) != 0 || st.st_uid == ::geteuid())
    return "cannot make the lock file " + path + ": " + reason;
  const passwd* owner = ::getpwuid(st.st_uid);
  std::string whose = owner ? std::string(owner->pw_name) + " (uid " : "uid ";
  whose += std::to_string(st.st_uid) + (owner ? ")" : "");
  return "cannot open the lock file " + path + ": it exists and belongs to " + whose + ": " +
         reason;
}
}  // namespace

LockResult AcquireInstanceLock(const std::string& folder, std::string& why) {
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  path += ".type5806.lock";
  // The descriptor stays open for the life of the process; the system drops the lock with it.
  // Never through a link: one planted there would make a file wherever it points.
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    why = LockFileRefusal(path);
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
