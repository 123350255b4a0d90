#include "link/access_io_device.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

HidHandle DeviceHandle = kNoHidHandle;

namespace {
HidBus* g_bus = nullptr;
bool g_listedButNotOpened = false;
bool g_heldElsewhere = false;
qint64 g_holderPid = 0;
DeviceErrorPresenter g_presenter;  // empty: the message box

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

enum class LockOutcome { Taken, HeldElsewhere };

LockOutcome LockController(const std::string& devicePath) {
  const QString folder = QString::fromStdString(g_lockFolder);
  const QString name = folder + QLatin1Char('/') + QString::fromStdString(ControllerLockFileName(devicePath));
  if (g_lock && g_lock->fileName() == name) return LockOutcome::Taken;  // searched again: ours already
  std::unique_ptr<QLockFile> lock;
  bool taken = false;
  if (MakeLockFolder(folder)) {
    lock = std::make_unique<QLockFile>(name);
    // Held for the life of the process: a lock is stale when its holder is gone, never by its age.
    lock->setStaleLockTime(0);
    taken = lock->tryLock(0);
    if (!taken && lock->error() == QLockFile::LockFailedError) {
      qint64 pid = 0;
      if (!lock->getLockInfo(&pid, nullptr, nullptr)) {
        // No holder written in it: a copy ended between making the file and filling it.
        // The removal fails while a live process holds the file.
        pid = 0;
        taken = lock->removeStaleLockFile() && lock->tryLock(0);
      }
      if (!taken) {
        g_holderPid = pid;
        return LockOutcome::HeldElsewhere;
      }
    }
  }
  if (!taken) {
    // No lock can be made there (rights of the folder, a full disk): going on unguarded
    // is better than keeping the operator from the controller.
    qWarning("TARVIX: cannot lock the controller in %s", qPrintable(folder));
    return LockOutcome::Taken;
  }
  OpenLockToOthers(name);
  g_lock = std::move(lock);
  return LockOutcome::Taken;
}
}  // namespace

void SetHidBus(HidBus* bus) { g_bus = bus; }
HidBus* CurrentHidBus() { return g_bus; }
bool ControllerListedButNotOpened() { return g_listedButNotOpened; }

bool ControllerHeldElsewhere(qint64* pid) {
  if (pid != nullptr) *pid = g_heldElsewhere ? g_holderPid : 0;
  return g_heldElsewhere;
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

void SetDeviceErrorPresenter(DeviceErrorPresenter presenter) { g_presenter = std::move(presenter); }

std::string ProductNameFromUtf16(const std::u16string& units) {
  // The system writes at most 128 code units into its 256-byte buffer.
  constexpr std::size_t kMaxUnits = 128;
  std::string name;
  for (std::size_t i = 0; i < units.size() && i < kMaxUnits; ++i) {
    const auto low = static_cast<char>(units[i] & 0xFF);
    if (low == 0) break;
    name.push_back(low);
  }
  return name;
}

bool OpenUSBdevice(const std::string& productName) {
  g_listedButNotOpened = false;
  g_heldElsewhere = false;
  g_holderPid = 0;
  if (g_bus == nullptr) ReportDeviceError(kMsgPnpNode);
  auto list = g_bus->Enumerate();
  if (!list) ReportDeviceError(kMsgPnpNode);

  for (const HidInterface& iface : *list) {
    if (iface.path.empty() || iface.path.size() > kMaxDevicePath) ReportDeviceError(kMsgDeviceName);
    DeviceHandle = g_bus->Open(iface.path);
    std::u16string product;
    if (DeviceHandle != kNoHidHandle && g_bus->ProductString(DeviceHandle, product) &&
        ProductNameFromUtf16(product) == productName) {
      // A second copy on the same controller would interleave its frames with ours:
      // one held by another process is left alone, a free one further on may serve.
      if (!g_bus->SharedWithOtherProcesses() || LockController(iface.path) == LockOutcome::Taken) return true;
      g_heldElsewhere = true;
      g_bus->Close(DeviceHandle);
      DeviceHandle = kNoHidHandle;
      continue;
    }
    if (DeviceHandle == kNoHidHandle) {
      if (ProductNameFromUtf16(iface.listedProduct) == productName) g_listedButNotOpened = true;
    } else {
      g_bus->Close(DeviceHandle);
    }
    DeviceHandle = kNoHidHandle;
  }
  return false;
}

void WriteUSBdevice(const std::uint8_t* data, std::int32_t byteCount) {
  if (byteCount > kReportDataBytes) ReportDeviceError(kMsgWriteMax);
  // A count below 1 would copy a negative length; refuse it before anything is sent.
  if (byteCount < 1) ReportDeviceError(kMsgWriteMin);
  std::uint8_t work[257] = {};
  std::memcpy(work + 1, data, static_cast<std::size_t>(byteCount));
  work[0] = 0;  // report number
  if (g_bus == nullptr || g_bus->Write(DeviceHandle, work, static_cast<std::size_t>(byteCount) + 1) < 0)
    ReportDeviceError(kMsgWriteFailed);
}

void ReadUSBdevice(std::uint8_t* data, std::int32_t byteCount) {
  if (byteCount > kReportDataBytes) ReportDeviceError(kMsgReadMax);
  if (byteCount < 1) ReportDeviceError(kMsgReadMin);
  std::uint8_t work[257] = {};
  if (g_bus == nullptr) ReportDeviceError(kMsgReadFailed);
  // The report number is not handed over for unnumbered reports: data lands at index 1.
  const int got = g_bus->Read(DeviceHandle, work + 1, static_cast<std::size_t>(byteCount), kReadTimeoutMs);
  if (got < 0) ReportDeviceError(kMsgReadFailed);
  if (got == 0) ReportDeviceError(kMsgReadTimeout);
  const int count = got > byteCount ? byteCount : got;
  std::memcpy(data, work + 1, static_cast<std::size_t>(count));
}

void ReportDeviceError(const std::string& message) {
  if (g_presenter)
    g_presenter(message);
  else
    ShowDeviceErrorBox(message);
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}
