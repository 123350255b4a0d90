/*
 * Names each device's lock file after the first 32 hex digits of the SHA-256 of its path.
 */
#include <QCryptographicHash>

#include "link/controller_lock.h"

std::string ControllerLockFileName(const std::string& devicePath) {
  const QByteArray digest =
      QCryptographicHash::hash(QByteArray::fromStdString(devicePath), QCryptographicHash::Sha256).toHex();
  return "controller-" + digest.left(32).toStdString() + ".lock";
}
