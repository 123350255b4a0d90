/*
 * Reads a logo bitmap twice over. The first LogoFileBytes(rows) bytes become the rows sent to the
 * printer, and the whole file is decoded again by QImageReader for the preview. Either failing
 * sets a LogoFault, which LogoFaultMessage turns into the operator's message.
 */
#include "logo/logo_rows.h"

#include <QDir>
#include <QIODevice>
#include <QImageReader>

// Gives no rows when rows is not positive or the bytes are fewer than the file needs.
std::vector<LogoRow> BuildLogoRows(std::span<const std::uint8_t> fileStart, int rows) {
  if (rows <= 0 || static_cast<qint64>(fileStart.size()) < LogoFileBytes(rows)) return {};
  const std::span<const std::uint8_t> pixels = fileStart.subspan(kLogoHeaderBytes);
  std::vector<LogoRow> out(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    // The data rows are taken in reverse: with rows = 3, output row 0 comes from data row 2 and
    // output row 2 from data row 0.
    const std::size_t dataRow = static_cast<std::size_t>(rows - 1 - r);
    for (int j = 0; j < kLogoRowBytes; ++j)
      out[r][j] = InvertPixelByte(pixels[dataRow * kLogoRowBytes + j]);
  }
  return out;
}

// The file must already be open. rows is filled only when every check passes; otherwise fault says
// which one failed.
LogoFile ReadLogo(QIODevice& file, int rows) {
  LogoFile logo;
  const qint64 need = LogoFileBytes(rows);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(need));
  // Only the bytes the logo needs, however big the file; a read may stop short, so go on until the end.
  while (logo.bytesRead < need) {
    const qint64 n = file.read(reinterpret_cast<char*>(bytes.data()) + logo.bytesRead, need - logo.bytesRead);
    if (n < 0) {
      logo.fault = LogoFault::Unreadable;
      return logo;
    }
    // A read of 0 means the end of the file; the length check below decides whether that came too
    // early.
    if (n == 0) break;
    logo.bytesRead += n;
  }
  if (logo.bytesRead < need) {
    // bytesRead is kept so the message can say how many bytes the file had.
    logo.fault = LogoFault::TooShort;
    return logo;
  }
  // The preview comes from the whole file, read by the picture loader afresh.
  if (file.isSequential() || !file.seek(0)) {
    logo.fault = LogoFault::NotPicture;
    return logo;
  }
  QImageReader reader(&file);
  logo.picture = reader.read();
  if (logo.picture.isNull()) {
    logo.fault = LogoFault::NotPicture;
    return logo;
  }
  // The rows come from the bytes already read, not from the decoded picture.
  logo.rows = BuildLogoRows(bytes, rows);
  return logo;
}

// rows is needed only for the byte count in the TooShort message.
QString LogoFaultMessage(const LogoFile& logo, const QString& path, int rows) {
  const QString name = QDir::toNativeSeparators(path);
  switch (logo.fault) {
    case LogoFault::None:
      return {};
    case LogoFault::CannotOpen:
      return QStringLiteral("Nie można otworzyć pliku %1. Logo nie zostało wysłane.").arg(name);
    case LogoFault::Unreadable:
      return QStringLiteral("Nie można odczytać pliku %1. Logo nie zostało wysłane.").arg(name);
    case LogoFault::TooShort:
      return QStringLiteral("Plik %1 jest za krótki: logo potrzebuje %2 bajtów, a plik ma tylko %3. "
                            "Logo nie zostało wysłane.")
          .arg(name)
          .arg(LogoFileBytes(rows))
          .arg(logo.bytesRead);
    case LogoFault::NotPicture:
      return QStringLiteral("Plik %1 nie jest obrazem, który da się wyświetlić. Logo nie zostało wysłane.")
          .arg(name);
  }
  // Reached only for a fault value outside the listed cases.
  return {};
}
