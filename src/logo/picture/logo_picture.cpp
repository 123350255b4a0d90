/*
 * Turns picture files into logo rows and rows back into a logo file. ReadLogoSource hands a
 * QImageReader to Read, which checks the file is readable, whole and within the allocation limit
 * before decoding. LogoSourceFromImage then shrinks the image to at most LogoReadSize and flattens
 * it onto white as greyscale. ConvertLogo places that grey in the kLogoWidth by rows area with
 * FitLogo and turns it into bits with LogoRowsOf, by threshold or by dithering. LogoRowsPicture
 * draws rows for the preview, NativeLogoFile writes them as a bitmap the transfer takes as it is,
 * and PrepareLogo tries a file as a native logo before converting it.
 */
#include "logo/picture/logo_picture.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QtEndian>
#include <array>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "logo/picture/picture_whole.h"

namespace {

// A source holding only a fault and an English error; its grey image stays null.
LogoSource Failed(LogoSourceFault fault, const QString& error) {
  LogoSource out;
  out.fault = fault;
  out.error = error;
  return out;
}

// Steps run in this order so that a cut or oversized file is refused before any decoding;
// auto-transform makes the reader apply the file's stored orientation.
LogoSource Read(QImageReader& reader, int rows) {
  reader.setAutoTransform(true);
  if (!reader.canRead())
    return Failed(LogoSourceFault::NotPicture,
                  QStringLiteral("not a picture that can be read (%1)").arg(reader.errorString()));
  // Checked before reading: Qt's readers fill a cut picture's missing part without a word.
  if (reader.device() != nullptr && PictureCutShort(*reader.device(), reader.format()))
    return Failed(LogoSourceFault::Cut, QStringLiteral("the picture is cut short: the file ends before its data does"));
  // When the reader cannot tell the size without decoding, the scaling and the limit check are
  // skipped and the picture is read at full size.
  const QSize stored = reader.size();
  if (stored.isValid()) {
    // The size wanted is that of the picture as shown; the reader scales before it turns.
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize shown = turned ? stored.transposed() : stored;
    // For example, a picture shown 4000 x 3000 with 256 rows gives a factor of max(384/4000,
    // 512/3000) = 0.1707, so it is read at 683 x 512.
    const QSize want = LogoReadSize(shown, rows);
    const bool scaled = want != shown;
    if (scaled) reader.setScaledSize(turned ? want.transposed() : want);
    // Readers other than JPEG's decode the whole picture before they scale it (PNG's too,
    // though it takes the option), and Qt refuses to allocate one past its limit: say so
    // rather than "unreadable". JPEG decodes at down to an eighth of each side.
    const int bits = reader.imageFormat() == QImage::Format_Invalid
                         ? 32
                         : std::max(1, int{QImage::toPixelFormat(reader.imageFormat()).bitsPerPixel()});
    // A scaled JPEG decodes at an eighth of each side, so its dots are counted at 1/64 and the
    // reported maximum is 64 times larger.
    const int shrink = scaled && reader.format() == "jpeg" ? 8 : 1;
    const double dots = static_cast<double>((stored.width() + shrink - 1) / shrink) *
                       ((stored.height() + shrink - 1) / shrink);
    const qint64 limit = qint64{QImageReader::allocationLimit()} << 20;
    // A limit of zero means the reader has no allocation limit. With a 256 MiB limit and 32 bits a
    // dot, maxDots is 268435456 * 8 / 32 = 67108864, shown as 67 million.
    if (limit > 0 && dots * bits / 8 > static_cast<double>(limit)) {
      LogoSource out = Failed(LogoSourceFault::TooLarge, {});
      out.size = shown;
      out.maxDots = limit * 8 / bits * shrink * shrink;
      out.error = QStringLiteral("the picture is too large: %1 x %2 dots; a picture of this kind can be read with at "
                                 "most %3 million dots")
                      .arg(shown.width())
                      .arg(shown.height())
                      .arg(out.maxDots / 1000000);
      return out;
    }
  }
  // A reader that fails here leaves a null image, reported as NotPicture with the reader's own
  // error text.
  const QImage image = reader.read();
  if (image.isNull())
    return Failed(LogoSourceFault::NotPicture,
                  QStringLiteral("the picture cannot be read (%1)").arg(reader.errorString()));
  return LogoSourceFromImage(image, rows);
}

// Writes the low 16 bits of v little-endian, as bitmap header fields are stored.
void Put16(QByteArray& b, int v) {
  const quint16 le = qToLittleEndian(static_cast<quint16>(v));
  b.append(reinterpret_cast<const char*>(&le), 2);
}
// Writes the low 32 bits of v little-endian.
void Put32(QByteArray& b, qint64 v) {
  const quint32 le = qToLittleEndian(static_cast<quint32>(v));
  b.append(reinterpret_cast<const char*>(&le), 4);
}

}  // namespace

// An empty size comes back unchanged. A 1000 x 100 picture with 48 rows gives factor max(0.384,
// 0.96) = 0.96, so 960 x 96; a factor of 1 or more never enlarges.
QSize LogoReadSize(QSize size, int rows) {
  if (size.isEmpty()) return size;
  // Twice the dots of the side that fills the logo when it is cut to fit: enough for every fit.
  const double factor = std::max(2.0 * kLogoWidth / size.width(), 2.0 * rows / size.height());
  if (factor >= 1.0) return size;
  return {std::max(1, static_cast<int>(std::lround(size.width() * factor))),
          std::max(1, static_cast<int>(std::lround(size.height() * factor)))};
}

// The reader starts at the device's current position, so a caller that has already read from it
// rewinds it first, as PrepareLogo does.
LogoSource ReadLogoSource(QIODevice& device, int rows) {
  QImageReader reader(&device);
  return Read(reader, rows);
}

LogoSource ReadLogoSource(const QString& path, int rows) {
  QImageReader reader(path);
  return Read(reader, rows);
}

// The operator's message, in Polish, naming the file; None gives an empty string, and NotPicture
// falls through to the last line.
QString LogoSourceMessage(const LogoSource& source, const QString& path) {
  const QString name = QDir::toNativeSeparators(path);
  switch (source.fault) {
    case LogoSourceFault::None:
      return {};
    case LogoSourceFault::Cut:
      return QStringLiteral("Plik %1 jest ucięty: kończy się, zanim kończą się dane obrazu. Logo nie zostało wysłane.")
          .arg(name);
    case LogoSourceFault::TooLarge:
      return QStringLiteral("Obraz %1 jest za duży: ma %2 × %3 punktów, a obraz tego rodzaju da się wczytać, gdy "
                            "ma najwyżej %4 mln punktów. Logo nie zostało wysłane.")
          .arg(name)
          .arg(source.size.width())
          .arg(source.size.height())
          .arg(source.maxDots / 1000000);
    case LogoSourceFault::NoMemory:
      return QStringLiteral("Za mało pamięci na obraz %1. Logo nie zostało wysłane.").arg(name);
    case LogoSourceFault::NotPicture:
      break;
  }
  return QStringLiteral("Plik %1 nie jest obrazem, który da się wyświetlić. Logo nie zostało wysłane.").arg(name);
}

// The image is shrunk before the conversion to ARGB32, so the full-size copy in that format is
// never made.
LogoSource LogoSourceFromImage(const QImage& image, int rows) {
  LogoSource out;
  if (image.isNull()) {
    out.fault = LogoSourceFault::NotPicture;
    out.error = QStringLiteral("the picture is empty");
    return out;
  }
  QImage argb = image;
  const QSize want = LogoReadSize(image.size(), rows);
  if (want != image.size()) argb = image.scaled(want, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  argb = argb.convertToFormat(QImage::Format_ARGB32);
  QImage grey(argb.size(), QImage::Format_Grayscale8);
  // A null image here means an allocation failed, not that the picture was bad.
  if (argb.isNull() || grey.isNull()) {
    out.fault = LogoSourceFault::NoMemory;
    out.error = QStringLiteral("not enough memory for the picture");
    return out;
  }
  // On white: a transparent dot is white whatever colour it stores.
  for (int y = 0; y < argb.height(); ++y) {
    const auto* in = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    uchar* o = grey.scanLine(y);
    for (int x = 0; x < argb.width(); ++x) {
      const int a = qAlpha(in[x]);
      // Alpha blends toward white: a = 0 gives 255, a = 255 gives the grey itself, and black at a
      // = 128 gives (255*127 + 127) / 255 = 127.
      o[x] = static_cast<uchar>((qGray(in[x]) * a + 255 * (255 - a) + 127) / 255);
    }
  }
  out.grey = grey;
  return out;
}

// The area starts all white. Contain keeps the aspect inside it, Cover keeps the aspect over it,
// and any other fit stretches the picture to the whole area.
FittedLogo FitLogo(const QImage& grey, int rows, LogoFit fit) {
  const QSize area(kLogoWidth, rows);
  FittedLogo f;
  f.grey = QImage(area, QImage::Format_Grayscale8);
  f.grey.fill(255);
  if (grey.isNull() || grey.size().isEmpty()) return f;
  QSize size = area;
  if (fit == LogoFit::Contain) size = grey.size().scaled(area, Qt::KeepAspectRatio);
  if (fit == LogoFit::Cover) size = grey.size().scaled(area, Qt::KeepAspectRatioByExpanding);
  size = size.expandedTo({1, 1});
  QImage scaled = grey;
  if (size != grey.size()) scaled = grey.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  scaled = scaled.convertToFormat(QImage::Format_Grayscale8);
  // Centred; a picture that covers more than the area loses as much on either side.
  const QPoint at((area.width() - size.width()) / 2, (area.height() - size.height()) / 2);
  f.placed = QRect(at, size) & QRect(QPoint(0, 0), area);
  // placed is clipped to the area, so each copy stays inside both images; the source offset undoes
  // any negative placement.
  for (int y = f.placed.top(); y <= f.placed.bottom(); ++y)
    std::memcpy(f.grey.scanLine(y) + f.placed.left(), scaled.constScanLine(y - at.y()) + (f.placed.left() - at.x()),
                static_cast<std::size_t>(f.placed.width()));
  return f;
}

// Otsu's method: below * above * d² is the between-class variance times total², so maximising it
// picks the same split. An empty area or a single grey leaves first at -1 and gives 128.
int OtsuThreshold(const QImage& grey, const QRect& area) {
  std::array<qint64, 256> histogram{};
  const QRect r = area & grey.rect();
  for (int y = r.top(); y <= r.bottom(); ++y) {
    const uchar* line = grey.constScanLine(y);
    for (int x = r.left(); x <= r.right(); ++x) ++histogram[line[x]];
  }
  double total = 0, sum = 0;
  for (int i = 0; i < 256; ++i) {
    total += static_cast<double>(histogram[i]);
    sum += static_cast<double>(i) * static_cast<double>(histogram[i]);
  }
  // The split t puts greys up to t on the black side; of equally good splits, the middle one.
  double below = 0, sumBelow = 0, best = -1;
  int first = -1, last = -1;
  for (int t = 0; t < 255; ++t) {
    below += static_cast<double>(histogram[t]);
    sumBelow += static_cast<double>(t) * static_cast<double>(histogram[t]);
    const double above = total - below;
    if (below == 0) continue;
    if (above == 0) break;
    const double d = sumBelow / below - (sum - sumBelow) / above;
    const double between = below * above * d * d;
    if (between > best) {
      best = between;
      first = last = t;
    } else if (between == best) {
      last = t;
    }
  }
  if (first < 0) return 128;
  // The +1 suits callers that test grey < threshold. With only 0 and 255 present, every t from 0
  // to 254 ties, so the result is (0 + 254) / 2 + 1 = 128.
  return (first + last) / 2 + 1;
}

std::vector<LogoRow> LogoRowsOf(const FittedLogo& fitted, const LogoStyle& style) {
  const QImage& grey = fitted.grey;
  const int width = std::min(grey.width(), kLogoWidth);
  std::vector<LogoRow> rows(static_cast<std::size_t>(grey.height()), LogoRow{});
  // Bit 0x80 is the leftmost dot of a byte: dot 10 is byte 1, mask 0x20. A set bit prints black
  // unless invert is on.
  auto setDot = [&](int y, int x, bool black) {
    if (black != style.invert) rows[y][x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  };
  if (style.dither) {
    // Floyd-Steinberg at mid-grey, left to right; errors kept in sixteenths.
    std::vector<int> here(static_cast<std::size_t>(width) + 2, 0), next(here.size(), 0);
    for (int y = 0; y < grey.height(); ++y) {
      const uchar* line = grey.constScanLine(y);
      std::fill(next.begin(), next.end(), 0);
      for (int x = 0; x < width; ++x) {
        const int v = line[x] + here[x + 1] / 16;
        const bool black = v < 128;
        setDot(y, x, black);
        const int e = v - (black ? 0 : 255);
        here[x + 2] += e * 7;
        next[x] += e * 3;
        next[x + 1] += e * 5;
        next[x + 2] += e;
      }
      std::swap(here, next);
    }
    return rows;
  }
  // The automatic threshold looks only at the placed picture, so the white margins FitLogo adds do
  // not pull it toward white.
  const int threshold =
      style.threshold == kAutoThreshold ? OtsuThreshold(grey, fitted.placed) : std::clamp(style.threshold, 0, 255);
  for (int y = 0; y < grey.height(); ++y) {
    const uchar* line = grey.constScanLine(y);
    for (int x = 0; x < width; ++x) setDot(y, x, line[x] < threshold);
  }
  return rows;
}

std::vector<LogoRow> ConvertLogo(const QImage& grey, int rows, const LogoStyle& style) {
  return LogoRowsOf(FitLogo(grey, rows, style.fit), style);
}

// Format_Mono stores the leftmost dot in the high bit, the same order LogoRowsOf uses, so each
// 24-byte row copies straight in.
QImage LogoRowsPicture(const std::vector<LogoRow>& rows) {
  QImage picture(kLogoWidth, static_cast<int>(rows.size()), QImage::Format_Mono);
  if (picture.isNull()) return picture;
  // Bit set, colour 1: black, as the scale prints it.
  picture.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
  for (int y = 0; y < picture.height(); ++y) std::memcpy(picture.scanLine(y), rows[y].data(), kLogoRowBytes);
  return picture;
}

// The header is 14 + 40 bytes plus a two-entry colour table, 62 in all. Data row k holds
// rows[lines - 1 - k] inverted; the transfer reverses the rows and inverts again, so frame row r
// is rows[r] once more.
QByteArray NativeLogoFile(const std::vector<LogoRow>& rows) {
  const int lines = static_cast<int>(rows.size());
  QByteArray b;
  b.reserve(static_cast<int>(LogoFileBytes(lines)));
  b.append("BM");
  Put32(b, LogoFileBytes(lines));
  Put32(b, 0);
  Put32(b, kLogoHeaderBytes);
  Put32(b, 40);
  Put32(b, kLogoWidth);
  Put32(b, lines);  // bottom-up
  Put16(b, 1);
  Put16(b, 1);  // one bit a dot
  Put32(b, 0);  // not compressed
  Put32(b, qint64{kLogoRowBytes} * lines);
  Put32(b, 2835);  // 72 dots an inch
  Put32(b, 2835);
  // Two colours used and two important.
  Put32(b, 2);
  Put32(b, 2);
  // Black first: a clear bit is black, and the transfer, which inverts every byte,
  // sends it as the set bit the scale prints.
  b.append("\0\0\0\0", 4);
  b.append("\xff\xff\xff\0", 4);
  for (int k = 0; k < lines; ++k)
    for (std::uint8_t byte : rows[lines - 1 - k]) b.append(static_cast<char>(InvertPixelByte(byte)));
  return b;
}

// Without forceConvert, a file the transfer can take as it is comes back as Native with its rows
// untouched and the style unused.
PreparedLogo PrepareLogo(const QString& path, int rows, const LogoStyle& style, bool forceConvert) {
  PreparedLogo out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    out.error = QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
    return out;
  }
  if (!forceConvert) {
    LogoFile native = ReadLogo(file, rows);
    if (native.fault == LogoFault::None) {
      out.kind = PreparedLogo::Native;
      out.rows = std::move(native.rows);
      out.whiteFirst = native.whiteFirst;
      out.lines = native.lines;
      return out;
    }
    // The native read moved the file position, so it is rewound before the picture reader starts.
    // Only an unreadable file stops here; TooShort and NotPicture files go on to be read as
    // pictures.
    if (native.fault == LogoFault::Unreadable || !file.seek(0)) {
      out.error = QStringLiteral("cannot read %1").arg(path);
      return out;
    }
  }
  const LogoSource source = ReadLogoSource(file, rows);
  if (!source.Ok()) {
    out.error = QStringLiteral("%1: %2").arg(path, source.error);
    return out;
  }
  out.kind = PreparedLogo::Converted;
  out.rows = ConvertLogo(source.grey, rows, style);
  return out;
}
