// Any file bytes, any length, as both logo windows read them.
#include <QBuffer>
#include <QByteArray>

#include "logo/picture/logo_rows.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  for (int rows : {48, 256}) {
    QBuffer file;
    file.setData(bytes);
    file.open(QIODevice::ReadOnly);
    const LogoFile logo = ReadLogo(file, rows);
    if (logo.fault == LogoFault::None) {
      if (static_cast<int>(logo.rows.size()) != rows || static_cast<qint64>(size) < LogoFileBytes(rows)) __builtin_trap();
      // Frame row 0 is the last data row, inverted.
      const std::size_t last = kLogoHeaderBytes + static_cast<std::size_t>(kLogoRowBytes) * (rows - 1);
      if (logo.rows[0][0] != static_cast<std::uint8_t>(255 - data[last])) __builtin_trap();
    } else if (!logo.rows.empty()) {
      __builtin_trap();  // nothing to send after a fault
    }
  }
  return 0;
}
