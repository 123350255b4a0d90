#include "link/controller_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

// No Qt here: the kernel check runs this lock in a guest without it.

namespace {

// Not the temporary folder of the environment: TMPDIR may differ from user to user, and
// copies run by different users must find each other's locks.
std::string g_lockFolder = "/tmp/tarvix-locks";

// The descriptor holding the lock, until the process ends or the lock moves on.
int g_lockFd = -1;
std::string g_lockedFile;  // the node or the lock file it was opened by
std::string g_warning;

struct Attempt {
  enum State { Taken, Held, Failed } state = Failed;
  int fd = -1;
  long long holderPid = 0;
  std::string why;  // for Failed
};

Attempt Failure(std::string why) {
  Attempt a;
  a.why = std::move(why);
  return a;
}

std::string SystemError(const std::string& what, int error) { return what + ": " + std::strerror(error); }

void Release() {
  if (g_lockFd >= 0) ::close(g_lockFd);
  g_lockFd = -1;
  g_lockedFile.clear();
}

// Process holding a flock on the file open as fd, from /proc/locks; 0 when it does not
// say (another system, a holder in another pid namespace). Its FLOCK lines name the file
// by the device of the file system it is on (for a device node that of /dev, not the
// node's own device number) and its inode; waiters ("->") are passed over.
long long FlockHolder(int fd) {
#ifdef __linux__
  struct stat st {};
  if (::fstat(fd, &st) != 0) return 0;
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream words(line);
    std::string number, kind, previous, word;
    words >> number >> kind;
    if (kind != "FLOCK") continue;
    while (words >> word) {
      unsigned fsMajor = 0, fsMinor = 0;
      unsigned long long inode = 0;
      char more = 0;
      // "1: FLOCK  ADVISORY  WRITE 1234 00:05:812 0 EOF": the pid comes just before the file.
      if (std::sscanf(word.c_str(), "%x:%x:%llu%c", &fsMajor, &fsMinor, &inode, &more) == 3) {
        if (fsMajor == major(st.st_dev) && fsMinor == minor(st.st_dev) && inode == st.st_ino)
          return std::atoll(previous.c_str());
        break;
      }
      previous = word;
    }
  }
#else
  (void)fd;
#endif
  return 0;
}

Attempt Lock(int fd, const std::string& file) {
  Attempt a;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    a.state = Attempt::Taken;
    a.fd = fd;
    return a;
  }
  const int error = errno;
  if (error == EWOULDBLOCK) {
    a.state = Attempt::Held;
    a.holderPid = FlockHolder(fd);
  } else {
    a.why = SystemError("cannot lock " + file, error);
  }
  ::close(fd);
  return a;
}

// A descriptor of its own, read-only: the device's reports go to every open of the node
// separately, so this one takes nothing from the link's, and sends nothing.
Attempt LockNode(const std::string& node) {
  const int fd = ::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return Failure(SystemError("cannot open " + node, errno));
  return Lock(fd, node);
}

// The shared folder, used as it is found when safe: made here when missing, sticky when
// anyone may write in it. Never followed through a symbolic link.
Attempt OpenLockFolder(const std::string& folder) {
  const bool made = ::mkdir(folder.c_str(), 0700) == 0;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int error = errno;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
      return Failure("the lock folder " + folder + " is a symbolic link");
    if (error == ENOTDIR) return Failure("the lock folder " + folder + " is not a folder");
    return Failure(SystemError("cannot open the lock folder " + folder, error));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    const int error = errno;
    ::close(fd);
    return Failure(SystemError("cannot open the lock folder " + folder, error));
  }
  const bool ours = st.st_uid == ::geteuid();
  mode_t mode = st.st_mode & 07777;
  if (made) mode = 01777;  // for every local user, past the umask
  if (ours && (mode & (S_IWGRP | S_IWOTH)) != 0) mode |= S_ISVTX;  // as a folder of older copies was left
  if (ours && mode != (st.st_mode & 07777) && ::fchmod(fd, mode) == 0) st.st_mode = (st.st_mode & ~07777) | mode;
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (st.st_mode & S_ISVTX) == 0) {
    ::close(fd);
    return Failure("the lock folder " + folder + " lets any user remove the locks in it (it is not sticky)");
  }
  Attempt a;
  a.state = Attempt::Taken;
  a.fd = fd;
  return a;
}

Attempt LockInFolder(const std::string& devicePath, const std::string& file) {
  const Attempt folder = OpenLockFolder(g_lockFolder);
  if (folder.state != Attempt::Taken) return folder;
  const int folderFd = folder.fd;
  // Read-only is all flock needs, and other users can then open a lock file this one made.
  // Not following a link, not waiting on a FIFO made at the name.
  const std::string name = ControllerLockFileName(devicePath);
  const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                          0644);
  const int error = errno;
  ::close(folderFd);
  if (fd < 0) {
    if (error == ELOOP) return Failure("the lock file " + file + " is a symbolic link");
    if (error == EISDIR) return Failure("the lock file " + file + " is a folder");
    return Failure(SystemError("cannot open the lock file " + file, error));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Failure("the lock file " + file + " is not a regular file");
  }
  // Readable by other users whatever the umask of the copy that made it.
  if (st.st_uid == ::geteuid() && st.st_nlink == 1 && (st.st_mode & 0444) != 0444)
    ::fchmod(fd, (st.st_mode & 0777) | 0444);
  return Lock(fd, file);
}

// Whether the lock held is still on what the name now stands for: a device unplugged and
// plugged in again gets a new node under the same name.
bool StillLocked(const std::string& file) {
  if (g_lockFd < 0 || g_lockedFile != file) return false;
  struct stat held {}, now {};
  return ::fstat(g_lockFd, &held) == 0 && ::stat(file.c_str(), &now) == 0 && held.st_dev == now.st_dev &&
         held.st_ino == now.st_ino;
}

}  // namespace

bool LockController(const std::string& devicePath, LockPlace place, long long* holderPid) {
  *holderPid = 0;
  g_warning.clear();
  const std::string file = place == LockPlace::DeviceNode
                               ? devicePath
                               : g_lockFolder + '/' + ControllerLockFileName(devicePath);
  if (StillLocked(file)) return true;  // searched again: ours already
  const Attempt a = place == LockPlace::DeviceNode ? LockNode(devicePath) : LockInFolder(devicePath, file);
  switch (a.state) {
    case Attempt::Taken:
      Release();
      g_lockFd = a.fd;
      g_lockedFile = file;
      return true;
    case Attempt::Held:
      *holderPid = a.holderPid;
      return false;
    case Attempt::Failed:
      break;
  }
  g_warning = a.why;
  std::fprintf(stderr,
               "%s: warning: the controller is not locked against another copy of TARVIX (%s); "
               "do not start another copy on it while this one works\n",
               program_invocation_short_name, a.why.c_str());
  std::fflush(stderr);
  return true;
}

std::string ControllerLockWarning() { return g_warning; }

void SetControllerLockFolder(const std::string& folder) {
  Release();
  g_lockFolder = folder;
}

std::string ControllerLockFolder() { return g_lockFolder; }
