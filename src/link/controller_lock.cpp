#include "link/controller_lock.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <memory>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
std::string DefaultLockFolder() {
#ifdef Q_OS_UNIX
  // Not QDir::tempPath(): TMPDIR may differ from user to user, and copies run by
  // different users must find each other's locks.
  return "/tmp/tarvix-locks";
#else
  return QDir(QDir::tempPath()).filePath(QStringLiteral("tarvix-locks")).toStdString();
#endif
}

std::string g_lockFolder = DefaultLockFolder();
// Kept until the process ends; the file is removed on a normal exit, and a lock
// left by a process that died is taken over by the next search.
std::unique_ptr<QLockFile> g_lock;

// The lock folder, made when missing. Open to every local user, and without the
// sticky bit of /tmp: a lock left by another user's dead copy must be removable.
bool MakeLockFolder(const QString& folder) {
#ifdef Q_OS_UNIX
  const QByteArray native = QFile::encodeName(folder);
  if (::mkdir(native.constData(), 0777) == 0) ::chmod(native.constData(), 0777);  // past the umask
  struct stat st {};
  return ::lstat(native.constData(), &st) == 0 && S_ISDIR(st.st_mode);
#else
  return QDir().mkpath(folder);
#endif
}

// Lets other users read the holder's pid and take the lock over once it is stale.
// Through a descriptor opened without following links: the folder is writable by all.
void OpenLockToOthers(const QString& file) {
#ifdef Q_OS_UNIX
  const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return;
  ::fchmod(fd, 0666);
  ::close(fd);
#else
  Q_UNUSED(file);
#endif
}

}  // namespace

bool LockController(const std::string& devicePath, long long* holderPid) {
  *holderPid = 0;
  const QString folder = QString::fromStdString(g_lockFolder);
  const QString name = folder + QLatin1Char('/') + QString::fromStdString(ControllerLockFileName(devicePath));
  if (g_lock && g_lock->fileName() == name) return true;  // searched again: ours already
  std::unique_ptr<QLockFile> lock;
  bool taken = false;
  if (MakeLockFolder(folder)) {
    lock = std::make_unique<QLockFile>(name);
    // Held for the life of the process: a lock is stale when its holder is gone, never by its age.
    lock->setStaleLockTime(0);
    taken = lock->tryLock(0);
    if (!taken && lock->error() == QLockFile::LockFailedError) {
      // The file stays behind whenever a copy ends without unwinding (the program's usual
      // end), and its pid may by now belong to another program. What tells a live holder
      // is the file lock it keeps on the file: the removal fails while one is there.
      // One remover at a time, as QLockFile does it, or a late one could remove the
      // lock the first has just made.
      QLockFile remover(name + QStringLiteral(".rmlock"));
      taken = remover.tryLock(0) && lock->removeStaleLockFile() && lock->tryLock(0);
      if (!taken) {
        qint64 pid = 0;
        if (!lock->getLockInfo(&pid, nullptr, nullptr)) pid = 0;
        *holderPid = pid;
        return false;
      }
    }
  }
  if (!taken) {
    qWarning("TARVIX: cannot lock the controller in %s", qPrintable(folder));
    return true;
  }
  OpenLockToOthers(name);
  g_lock = std::move(lock);
  return true;
}

void SetControllerLockFolder(const std::string& folder) {
  g_lock.reset();
  g_lockFolder = folder;
}

std::string ControllerLockFolder() { return g_lockFolder; }

std::string ControllerLockFileName(const std::string& devicePath) {
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(devicePath), QCryptographicHash::Sha256).toHex();
  return "controller-" + digest.left(32).toStdString() + ".lock";
}
