/*
 * Reads a logo bitmap for the transfer. ReadLogo takes only the first LogoFileBytes(rows) bytes of
 * an opened device, and CheckLogoHeader lists every way the 62-byte header breaks the fixed
 * layout. Only a file with no breach goes on to get its colour-table order, its height, a preview
 * from QImageReader and its frame rows from BuildLogoRows. LogoFaultMessage turns the fault and
 * the breaches into the operator's Polish message.
 */
#include "logo/picture/logo_rows.h"

#include <QColor>
#include <QDir>
#include <QIODevice>
#include <QImageReader>
#include <QStringList>
#include <QtEndian>

// The length check covers the header and every data row, so each index below stays inside the
// span. For 48 rows it needs 62 + 24 × 48 = 1214 bytes, and frame row 0 then comes from data row
// 47, at file byte 62 + 47 × 24 = 1190.
std::vector<LogoRow> BuildLogoRows(std::span<const std::uint8_t> fileStart, int rows) {
  if (rows <= 0 || static_cast<qint64>(fileStart.size()) < LogoFileBytes(rows)) return {};
  const std::span<const std::uint8_t> pixels = fileStart.subspan(kLogoHeaderBytes);
  std::vector<LogoRow> out(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    const std::size_t dataRow = static_cast<std::size_t>(rows - 1 - r);
    for (int j = 0; j < kLogoRowBytes; ++j)
      out[r][j] = InvertPixelByte(pixels[dataRow * kLogoRowBytes + j]);
  }
  return out;
}

namespace {
// Offsets of the header fields: the 14-byte file header, then the information header.
constexpr int kDataOffsetAt = 10, kInfoSizeAt = 14, kWidthAt = 18, kHeightAt = 22, kBitsAt = 28,
              kCompressionAt = 30, kPaletteAt = 54;
constexpr int kInfoHeaderBytes = 40;

// Reads a field of T's size at byte `at`, low byte first. Every offset used lies inside the
// fixed-size span; the furthest, the second colour entry, ends exactly at byte 62.
template <typename T>
T Field(LogoHeader header, int at) {
  return qFromLittleEndian<T>(header.data() + at);
}

// qGray weighs red, green and blue 11:16:5 over 32, so a white entry gives 255 and a black one
// gives 0.
int Grey(LogoHeader header, int entry) {
  // Colour-table entries are blue, green, red and a reserved byte.
  const int at = kPaletteAt + 4 * entry;
  return qGray(header[at + 2], header[at + 1], header[at]);
}
}  // namespace

// Without "BM" nothing else is read and the single breach is returned. Past that point the checks
// do not stop at the first breach, so one file can report several. A height above rows passes,
// because only the bottom rows lines of a bottom-up bitmap are taken.
std::vector<LogoBreach> CheckLogoHeader(LogoHeader header, int rows) {
  if (header[0] != 'B' || header[1] != 'M') return {{LogoBreach::NotBitmap, 0}};
  std::vector<LogoBreach> breaches;
  const auto infoSize = Field<quint32>(header, kInfoSizeAt);
  if (infoSize != kInfoHeaderBytes) breaches.push_back({LogoBreach::InfoHeaderSize, infoSize});
  const auto offset = Field<quint32>(header, kDataOffsetAt);
  if (offset != kLogoHeaderBytes) breaches.push_back({LogoBreach::DataOffset, offset});
  // A shorter information header lays its fields out otherwise; nothing more can be told.
  if (infoSize < kInfoHeaderBytes) return breaches;
  const auto width = Field<qint32>(header, kWidthAt);
  if (width != kLogoWidth) breaches.push_back({LogoBreach::Width, width});
  const auto height = Field<qint32>(header, kHeightAt);
  if (height < 0)
    breaches.push_back({LogoBreach::TopDown, height});
  else if (height < rows)
    breaches.push_back({LogoBreach::TooFewLines, height});
  const auto bits = Field<quint16>(header, kBitsAt);
  if (bits != 1) breaches.push_back({LogoBreach::BitsPerPixel, bits});
  const auto compression = Field<quint32>(header, kCompressionAt);
  if (compression != 0) breaches.push_back({LogoBreach::Compression, compression});
  return breaches;
}

// A table listing white, then black gives 255 > 0 and true; two entries of equal grey give false.
bool LogoPaletteWhiteFirst(LogoHeader header) { return Grey(header, 0) > Grey(header, 1); }

// The header is judged before the length, so a wrong header is called Unusable even when the file
// is also short. Only a correct header with too little data after it gets TooShort.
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
    if (n == 0) break;
    logo.bytesRead += n;
  }
  // With fewer than 62 bytes, a start other than "BM" is NotBitmap at once; zero or one byte, or a
  // "BM" start, counts as TooShort.
  if (logo.bytesRead < kLogoHeaderBytes) {
    // Only a bitmap is judged by the bitmap's length; anything else is for the picture reader.
    if (logo.bytesRead >= 2 && (bytes[0] != 'B' || bytes[1] != 'M')) {
      logo.fault = LogoFault::Unusable;
      logo.breaches = {{LogoBreach::NotBitmap, 0}};
    } else {
      logo.fault = LogoFault::TooShort;
    }
    return logo;
  }
  const LogoHeader header(bytes.data(), kLogoHeaderBytes);
  logo.breaches = CheckLogoHeader(header, rows);
  if (!logo.breaches.empty()) {
    logo.fault = LogoFault::Unusable;
    return logo;
  }
  if (logo.bytesRead < need) {
    logo.fault = LogoFault::TooShort;
    return logo;
  }
  logo.whiteFirst = LogoPaletteWhiteFirst(header);
  logo.lines = Field<qint32>(header, kHeightAt);
  // The preview comes from the whole file, read by the picture loader afresh.
  if (file.isSequential() || !file.seek(0)) {
    logo.fault = LogoFault::NotPicture;
    return logo;
  }
  // The read loop left the device past the logo's bytes, which is why it was sought back to 0
  // above; a sequential device cannot go back and was given NotPicture.
  QImageReader reader(&file);
  logo.picture = reader.read();
  if (logo.picture.isNull()) {
    logo.fault = LogoFault::NotPicture;
    return logo;
  }
  // The rows are built last, after the preview has loaded, so rows are filled only when the fault
  // is None.
  logo.rows = BuildLogoRows(bytes, rows);
  return logo;
}

namespace {
QString BreachText(const LogoBreach& b, int rows) {
  switch (b.field) {
    case LogoBreach::NotBitmap:
      return QStringLiteral("to nie jest plik BMP (nie zaczyna się od „BM”)");
    case LogoBreach::InfoHeaderSize:
      return QStringLiteral("nagłówek informacyjny ma rozmiar %1, a nie 40").arg(b.found);
    case LogoBreach::DataOffset:
      return QStringLiteral("dane obrazu zaczynają się od bajtu %1, a nie 62").arg(b.found);
    case LogoBreach::Width:
      return QStringLiteral("szerokość obrazu to %1 px, a nie 192 px").arg(b.found);
    case LogoBreach::TopDown:
      return QStringLiteral("wiersze zapisane od góry do dołu (wysokość %1)").arg(b.found);
    case LogoBreach::TooFewLines:
      return QStringLiteral("wysokość obrazu to %1 px, a logo potrzebuje co najmniej %2 px").arg(b.found).arg(rows);
    case LogoBreach::BitsPerPixel:
      return QStringLiteral("liczba bitów na piksel to %1, a nie 1").arg(b.found);
    case LogoBreach::Compression:
      return QStringLiteral("dane obrazu są skompresowane (rodzaj kompresji %1)").arg(b.found);
  }
  return {};
}
}  // namespace

// TooShort gives both the need and the bytes read, e.g. 1214 and 600 for 48 rows; bytesRead never
// exceeds the need, because the read loop stops there.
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
    // Each breach becomes one clause with the value found in the file, joined with "; ", followed
    // by the fixed requirements with rows filled in.
    case LogoFault::Unusable: {
      QStringList faults;
      for (const LogoBreach& b : logo.breaches) faults << BreachText(b, rows);
      return QStringLiteral("Plik %1 nie nadaje się na logo: %2. Logo nie zostało wysłane.\n\n"
                            "Potrzebny jest plik BMP o wymiarach 192 × %3, 1 bit na piksel, bez kompresji, "
                            "z 40-bajtowym nagłówkiem informacyjnym i wierszami od dołu. Zrobi go na przykład:\n"
                            "convert obraz.png -resize 192x%3! -monochrome -type bilevel BMP3:logo.bmp")
          .arg(name, faults.join(QStringLiteral("; ")), QString::number(rows));
    }
    case LogoFault::NotPicture:
      return QStringLiteral("Plik %1 nie jest obrazem, który da się wyświetlić. Logo nie zostało wysłane.")
          .arg(name);
  }
  return {};
}
