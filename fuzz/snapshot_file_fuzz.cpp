// Any bytes as a snapshot file: the reader never crashes, and a file it accepts is
// written again and read back as the same snapshot.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <unistd.h>

#include "jobs/snapshot_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  QStringList errors;
  const auto snapshot =
      ParseSnapshot(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), &errors);
  if (!snapshot) {
    if (errors.isEmpty()) __builtin_trap();  // a refusal always says why
    return 0;
  }
  static const QString path = QDir::temp().filePath(QStringLiteral("fuzz-snapshot-%1.json").arg(getpid()));
  if (!SaveSnapshot(path, *snapshot)) __builtin_trap();
  const auto back = LoadSnapshot(path, &errors);
  QFile::remove(path);
  if (!back || !(*back == *snapshot)) __builtin_trap();
  return 0;
}
