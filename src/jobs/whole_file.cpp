#include "jobs/whole_file.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

bool OpenWhole(QSaveFile& file) { return file.open(QIODevice::WriteOnly | QIODevice::Unbuffered); }

bool WriteWhole(QSaveFile& file, QByteArrayView bytes) {
  if (file.error() != QFileDevice::NoError) return false;
  while (!bytes.isEmpty()) {
    const qint64 written = file.write(bytes.data(), bytes.size());
    if (written <= 0) {
      // Not seen from a file (the system gives a reason), but never let it pass unmarked.
      if (file.error() == QFileDevice::NoError) file.cancelWriting();
      return false;
    }
    bytes = bytes.sliced(written);
  }
  return true;
}

bool CommitWhole(QSaveFile& file, QString* error) {
  QString reason;
  if (!file.isOpen() || file.error() != QFileDevice::NoError) {
    reason = file.errorString();
  } else if (!file.flush()) {  // nothing to flush after OpenWhole, but a buffered file would have
    reason = file.errorString();
  }
  if (reason.isEmpty()) {
    int synced;
    do synced = ::fdatasync(file.handle());
    while (synced != 0 && errno == EINTR);
    if (synced != 0) reason = qt_error_string(errno);
  }
  if (!reason.isEmpty()) {
    // cancelWriting() puts its own text in place of the reason, which is why it was kept.
    if (file.isOpen()) {
      file.cancelWriting();
      file.commit();  // removes the temporary file
    }
  } else if (!file.commit()) {
    reason = file.errorString();
  }
  if (!reason.isEmpty() && error) *error = reason;
  return reason.isEmpty();
}

void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }
