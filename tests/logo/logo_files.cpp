/*
 * Builds and inspects the bitmap and PNG bytes the logo tests use: fixture paths, whole-file reads
 * and writes, a two-colour bitmap assembled field by field with little-endian helpers,
 * colour-table order checks, a bottom-up to top-down row flip, and a minimal grey PNG whose chunks
 * carry their own CRC-32. OneBitBmp, BlackFirst, WhiteFirst and TopDown all assume pixel data at
 * byte 62: a 14-byte file header, a 40-byte information header and two 4-byte colour entries.
 */
#include "logo_files.h"

#include <QColor>
#include <QFile>

QString Fixture(const char* name) { return QStringLiteral(LOGO_FIXTURES "/") + QLatin1String(name); }

QByteArray ReadAll(const QString& path) {
  QFile f(path);
  // A file that cannot be opened reads as empty, the same as an empty file.
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  // Also false on a short write, not only when opening fails.
  return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

namespace {
void Put32(QByteArray& b, std::int32_t v) {
  for (int i = 0; i < 4; ++i) b.append(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
}
void Put16(QByteArray& b, int v) {
  b.append(static_cast<char>(v & 0xFF));
  b.append(static_cast<char>((v >> 8) & 0xFF));
}
void Set32(QByteArray& b, int at, std::int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
}
std::uint32_t Crc32(const QByteArray& bytes) {
  std::uint32_t crc = 0xFFFFFFFF;
  for (char c : bytes) {
    crc ^= static_cast<std::uint8_t>(c);
    // 0 - (crc & 1) is all ones only when the low bit is set, so the polynomial is XORed in just
    // then.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
  }
  return ~crc;
}
}  // namespace

QByteArray OneBitBmp(int height, const QByteArray& pixels, bool blackFirst) {
  QByteArray b;
  b.append("BM");
  // File size is the 62 header bytes plus the pixel data.
  Put32(b, 62 + pixels.size());
  Put32(b, 0);
  Put32(b, 62);  // pixel data offset
  Put32(b, 40);  // information header
  // 192 one-bit pixels make 24 bytes a row, already a multiple of 4, so rows need no padding.
  Put32(b, 192);
  Put32(b, height);
  Put16(b, 1);
  Put16(b, 1);  // bits per pixel
  Put32(b, 0);
  Put32(b, pixels.size());
  Put32(b, 2835);
  Put32(b, 2835);
  Put32(b, 2);
  Put32(b, 2);
  const QByteArray black("\0\0\0\0", 4), white("\xff\xff\xff\0", 4);
  b.append(blackFirst ? black : white);
  b.append(blackFirst ? white : black);
  b.append(pixels);
  return b;
}

std::int32_t Field32(const QByteArray& file, int at) {
  std::uint32_t v = 0;
  // Byte `at` ends up lowest, so the field is read little-endian.
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(file[at + i]);
  return static_cast<std::int32_t>(v);
}

bool BlackFirst(const QByteArray& file) {
  // Compares only the first three bytes of the entries at 54 and 58, skipping each entry's fourth
  // byte.
  return file.size() >= 62 && file.mid(54, 3) == QByteArray(3, '\0') && file.mid(58, 3) == QByteArray(3, '\xff');
}

bool WhiteFirst(const QByteArray& file) {
  return file.size() >= 62 && file.mid(54, 3) == QByteArray(3, '\xff') && file.mid(58, 3) == QByteArray(3, '\0');
}

QByteArray TopDown(const QByteArray& bottomUp) {
  const int height = Field32(bottomUp, 22);
  QByteArray out = bottomUp.left(62);
  Set32(out, 22, -height);
  // Rows are copied last to first, so height 2 gives row 1 then row 0; the height must be positive
  // here.
  for (int k = height - 1; k >= 0; --k) out.append(bottomUp.mid(62 + 24 * k, 24));
  return out;
}

bool IsBlack(const QImage& picture, int x, int y) { return qGray(picture.pixel(x, y)) < 128; }

QByteArray GreyPngHeader(int width, int height) {
  auto chunk = [](const char* type, const QByteArray& data) {
    QByteArray c;
    for (int i = 3; i >= 0; --i) c.append(static_cast<char>((data.size() >> (8 * i)) & 0xFF));
    const QByteArray body = QByteArray(type) + data;
    c.append(body);
    const std::uint32_t crc = Crc32(body);
    for (int i = 3; i >= 0; --i) c.append(static_cast<char>((crc >> (8 * i)) & 0xFF));
    return c;
  };
  QByteArray header;
  for (int v : {width, height})
    for (int i = 3; i >= 0; --i) header.append(static_cast<char>((v >> (8 * i)) & 0xFF));
  header.append("\x08\x00\x00\x00\x00", 5);  // 8-bit grey, no interlace
  const QByteArray line = QByteArray(1, '\0') + QByteArray(width, '\xff');
  // qCompress puts a 4-byte length before the zlib stream; mid(4) drops it so IDAT holds only zlib
  // data.
  return QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + chunk("IDAT", qCompress(line).mid(4)) +
         chunk("IEND", {});
}
