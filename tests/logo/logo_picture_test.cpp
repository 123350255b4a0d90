// Any picture to the rows of a logo: reading, fit, black and white, and the bitmap
// written back as a file the transfer sends as it is.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QColor>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <functional>

#include "logo/picture/logo_picture.h"
#include "logo_files.h"

namespace {

// The black dots of a test logo: a pattern with no symmetry and both colours in every row.
bool PatternBlack(int x, int y) { return ((x * 131 + y * 71) ^ (x * y)) % 5 < 2 || x == y; }

bool SetBit(const LogoRow& row, int x) { return (row[x / 8] >> (7 - x % 8)) & 1; }

// The rows a pattern gives: set bit for a black dot.
std::vector<LogoRow> RowsOf(int rows, const std::function<bool(int, int)>& black) {
  std::vector<LogoRow> out(static_cast<std::size_t>(rows), LogoRow{});
  for (int y = 0; y < rows; ++y)
    for (int x = 0; x < kLogoWidth; ++x)
      if (black(x, y)) out[y][x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
  return out;
}

// The pixel bytes of a black-first bottom-up bitmap that the transfer sends as these rows.
QByteArray RowsBytes(const std::vector<LogoRow>& rows) {
  QByteArray pixels;
  for (auto row = rows.rbegin(); row != rows.rend(); ++row)
    for (std::uint8_t b : *row) pixels.append(static_cast<char>(255 - b));
  return pixels;
}

// The pattern at twice the logo's size, every dot a 2 x 2 block. White is sometimes
// stored as transparent black, as many programs store it.
QImage TwoTone(int rows, bool alpha, QImage::Format format = QImage::Format_ARGB32) {
  QImage picture(2 * kLogoWidth, 2 * rows, format);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x) {
      QRgb c = PatternBlack(x / 2, y / 2) ? qRgb(0, 0, 0) : qRgb(255, 255, 255);
      if (alpha && c != qRgb(0, 0, 0) && (x / 2 + y / 2) % 3 == 0) c = qRgba(0, 0, 0, 0);
      picture.setPixel(x, y, c);
    }
  return picture;
}

QByteArray Encoded(const QImage& picture, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(picture.save(&buffer, format));
  return bytes;
}

void Append16(QByteArray& b, int v) {
  b.append(static_cast<char>(v & 0xFF));
  b.append(static_cast<char>((v >> 8) & 0xFF));
}
void Append32(QByteArray& b, qint64 v) {
  for (int i = 0; i < 4; ++i) b.append(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A 24-bit bitmap with the 124-byte (version 5) information header, written byte by byte.
QByteArray V5Bmp(const QImage& picture, int width = -1, int height = -1) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  if (width < 0) width = rgb.width();
  if (height < 0) height = rgb.height();
  const int stride = (3 * rgb.width() + 3) / 4 * 4;
  QByteArray b("BM");
  Append32(b, 14 + 124 + qint64{stride} * rgb.height());
  Append32(b, 0);
  Append32(b, 14 + 124);
  Append32(b, 124);
  Append32(b, width);
  Append32(b, height);
  Append16(b, 1);
  Append16(b, 24);
  Append32(b, 0);
  Append32(b, qint64{stride} * rgb.height());
  Append32(b, 2835);
  Append32(b, 2835);
  Append32(b, 0);
  Append32(b, 0);
  b.append(QByteArray(124 - 40, '\0'));  // masks, colour space, gamma, intent, profile
  for (int y = rgb.height() - 1; y >= 0; --y) {
    QByteArray line;
    for (int x = 0; x < rgb.width(); ++x) {
      const QRgb c = rgb.pixel(x, y);
      line.append(static_cast<char>(qBlue(c)));
      line.append(static_cast<char>(qGreen(c)));
      line.append(static_cast<char>(qRed(c)));
    }
    line.append(QByteArray(stride - line.size(), '\0'));
    b.append(line);
  }
  return b;
}

LogoSource FromBytes(const QByteArray& bytes, int rows) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return ReadLogoSource(buffer, rows);
}

// Colour gradient the size of the small logo: grey rises left to right through every hue.
QImage Gradient() {
  QImage picture(kLogoWidth, kSmallLogoRows, QImage::Format_RGB32);
  for (int y = 0; y < picture.height(); ++y)
    for (int x = 0; x < picture.width(); ++x)
      picture.setPixel(x, y, QColor::fromHsv((x * 7 + y * 3) % 360, 200, x * 255 / 191).rgb());
  return picture;
}

TEST(LogoPicture, PicturesGiveTheirRows) {
  const QImage gradient = Gradient();
  auto gradientBlack = [&](int threshold) {
    return [=](int x, int y) { return qGray(gradient.pixel(x, y)) < threshold; };
  };
  // A one-dot-wide picture: black above, white below.
  QImage column(1, kSmallLogoRows, QImage::Format_RGB32);
  for (int y = 0; y < column.height(); ++y) column.setPixel(0, y, y < 24 ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
  // A tall narrow black bar, 10 x 400: one dot wide in the small logo.
  QImage bar(10, 400, QImage::Format_RGB32);
  bar.fill(Qt::black);

  const struct {
    const char* name;
    QByteArray file;
    int rows;
    LogoStyle style;
    std::function<bool(int, int)> black;
  } cases[] = {
      {"two-tone PNG with alpha, small", Encoded(TwoTone(48, true), "PNG"), 48, {}, PatternBlack},
      {"two-tone PNG with alpha, large", Encoded(TwoTone(256, true), "PNG"), 256, {}, PatternBlack},
      {"two-tone, inverted", Encoded(TwoTone(48, false), "PNG"), 48, {.invert = true},
       [](int x, int y) { return !PatternBlack(x, y); }},
      {"24-bit BMP", Encoded(TwoTone(48, false, QImage::Format_RGB888), "BMP"), 48, {}, PatternBlack},
      {"version 5 header BMP", V5Bmp(TwoTone(48, false)), 48, {}, PatternBlack},
      {"colour gradient at 100", Encoded(gradient, "PNG"), 48, {.threshold = 100}, gradientBlack(100)},
      {"colour gradient at 200, inverted", Encoded(gradient, "PNG"), 48, {.threshold = 200, .invert = true},
       [&](int x, int y) { return !gradientBlack(200)(x, y); }},
      {"threshold 0 prints nothing", Encoded(gradient, "PNG"), 48, {.threshold = 0}, [](int, int) { return false; }},
      {"one dot wide, whole", Encoded(column, "PNG"), 48, {},
       [](int x, int y) { return x == (kLogoWidth - 1) / 2 && y < 24; }},
      {"one dot wide, stretched", Encoded(column, "PNG"), 48, {.fit = LogoFit::Stretch},
       [](int, int y) { return y < 24; }},
      {"tall and narrow", Encoded(bar, "PNG"), 48, {}, [](int x, int) { return x == (kLogoWidth - 1) / 2; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LogoSource source = FromBytes(c.file, c.rows);
    ASSERT_TRUE(source.Ok()) << source.error.toStdString();
    const auto rows = ConvertLogo(source.grey, c.rows, c.style);
    const auto expected = RowsOf(c.rows, c.black);
    ASSERT_EQ(rows.size(), expected.size());
    int wrong = 0;
    for (int y = 0; y < c.rows; ++y)
      for (int x = 0; x < kLogoWidth; ++x)
        if (SetBit(rows[y], x) != SetBit(expected[y], x) && wrong++ < 5) ADD_FAILURE() << "dot " << x << ", " << y;
    EXPECT_EQ(wrong, 0);
  }
}

TEST(LogoPicture, DitheringIsRepeatableAndKeepsTheGreys) {
  // Grey rising left to right: dithered, each band of columns is about as dark as its grey.
  QImage ramp(kLogoWidth, kLargeLogoRows, QImage::Format_Grayscale8);
  for (int y = 0; y < ramp.height(); ++y)
    for (int x = 0; x < ramp.width(); ++x) ramp.scanLine(y)[x] = static_cast<uchar>(x * 255 / 191);
  const LogoStyle dither{.dither = true};
  const auto rows = ConvertLogo(LogoSourceFromImage(ramp, 256).grey, 256, dither);
  EXPECT_EQ(ConvertLogo(LogoSourceFromImage(ramp, 256).grey, 256, dither), rows);
  for (int band = 0; band < 8; ++band) {
    SCOPED_TRACE(band);
    int black = 0;
    double wanted = 0;
    for (int x = band * 24; x < band * 24 + 24; ++x) {
      wanted += 1.0 - (x * 255 / 191) / 255.0;
      for (int y = 0; y < 256; ++y) black += SetBit(rows[y], x);
    }
    EXPECT_NEAR(black / 256.0, wanted, 1.0);
  }
  // A threshold would give solid halves instead.
  EXPECT_NE(rows, ConvertLogo(ramp, 256, {}));
  // Inverted dithering is the exact negative.
  const auto negative = ConvertLogo(ramp, 256, {.dither = true, .invert = true});
  for (int y = 0; y < 256; ++y)
    for (int j = 0; j < 24; ++j) ASSERT_EQ(negative[y][j], 255 - rows[y][j]);
}

TEST(LogoPicture, FitModesOnASquare) {
  // A 96 x 96 square with a black frame 12 dots wide, white inside, to the small logo.
  QImage square(96, 96, QImage::Format_RGB32);
  square.fill(Qt::white);
  {
    QPainter p(&square);
    p.fillRect(0, 0, 96, 12, Qt::black);
    p.fillRect(0, 84, 96, 12, Qt::black);
    p.fillRect(0, 0, 12, 96, Qt::black);
    p.fillRect(84, 0, 12, 96, Qt::black);
  }
  // The frame in the logo: left, top, size and frame width of the square as placed.
  struct Frame {
    double left, top, width, height, thick;
  };
  const struct {
    LogoFit fit;
    Frame frame;
    QRect placed;
  } cases[] = {
      // Whole: 48 x 48 in the middle, white either side.
      {LogoFit::Contain, {72, 0, 48, 48, 6}, QRect(72, 0, 48, 48)},
      // Filled: 192 x 192, the middle 48 lines of it.
      {LogoFit::Cover, {0, -72, 192, 192, 24}, QRect(0, 0, 192, 48)},
      // Stretched: 192 x 48, the frame 24 dots at the sides and 6 lines at top and bottom.
      {LogoFit::Stretch, {0, 0, 192, 48, 0}, QRect(0, 0, 192, 48)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.fit));
    const FittedLogo fitted = FitLogo(LogoSourceFromImage(square, 48).grey, 48, c.fit);
    EXPECT_EQ(fitted.grey.size(), QSize(192, 48));
    EXPECT_EQ(fitted.placed, c.placed);
    const auto rows = LogoRowsOf(fitted, {});
    const Frame f = c.frame;
    const double thickX = c.fit == LogoFit::Stretch ? 24 : f.thick, thickY = c.fit == LogoFit::Stretch ? 6 : f.thick;
    int wrong = 0, checked = 0;
    for (int y = 0; y < 48; ++y)
      for (int x = 0; x < 192; ++x) {
        // Dot centre in the square's placed coordinates; within a dot of an edge anything goes.
        const double px = x + 0.5 - f.left, py = y + 0.5 - f.top;
        auto near = [](double v, double edge) { return std::abs(v - edge) < 1.0; };
        if (near(px, 0) || near(px, f.width) || near(py, 0) || near(py, f.height) || near(px, thickX) ||
            near(px, f.width - thickX) || near(py, thickY) || near(py, f.height - thickY))
          continue;
        const bool inside = px > 0 && px < f.width && py > 0 && py < f.height;
        const bool frame = inside && (px < thickX || px > f.width - thickX || py < thickY || py > f.height - thickY);
        ++checked;
        if (SetBit(rows[y], x) != frame && wrong++ < 5) ADD_FAILURE() << "dot " << x << ", " << y;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(checked, 192 * 48 / 2);
  }
}

TEST(LogoPicture, OtsuSplitsBetweenTheGreys) {
  const struct {
    const char* name;
    std::vector<int> greys;  // one dot each
    int threshold;
  } cases[] = {
      {"black and white", {0, 255}, 128},
      {"two greys", {40, 40, 200}, 120},
      {"one grey", {90, 90, 90}, 128},
      // The dark pair apart from the light pair.
      {"two pairs", {10, 20, 230, 240}, 125},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QImage grey(static_cast<int>(c.greys.size()), 1, QImage::Format_Grayscale8);
    for (int x = 0; x < grey.width(); ++x) grey.scanLine(0)[x] = static_cast<uchar>(c.greys[x]);
    EXPECT_EQ(OtsuThreshold(grey, grey.rect()), c.threshold);
  }
  // Only the area counts: the white margins of a whole picture do not move the split.
  QImage grey(4, 1, QImage::Format_Grayscale8);
  const uchar dots[] = {255, 40, 90, 255};
  std::memcpy(grey.scanLine(0), dots, 4);
  EXPECT_EQ(OtsuThreshold(grey, QRect(1, 0, 2, 1)), 65);
}

TEST(LogoPicture, LargePicturesAreReadScaledDown) {
  EXPECT_EQ(LogoReadSize({4000, 3000}, 256), QSize(683, 512));
  EXPECT_EQ(LogoReadSize({4000, 3000}, 48), QSize(384, 288));
  EXPECT_EQ(LogoReadSize({384, 96}, 48), QSize(384, 96));
  EXPECT_EQ(LogoReadSize({100000, 10}, 48), QSize(100000, 10));
  EXPECT_EQ(LogoReadSize({1, 1}, 256), QSize(1, 1));
  // A JPEG photograph comes out at the size it is read at.
  QImage photo(1600, 1200, QImage::Format_RGB32);
  photo.fill(qRgb(200, 100, 50));
  const LogoSource source = FromBytes(Encoded(photo, "JPEG"), 48);
  ASSERT_TRUE(source.Ok()) << source.error.toStdString();
  EXPECT_EQ(source.grey.size(), QSize(384, 288));
  EXPECT_EQ(source.grey.format(), QImage::Format_Grayscale8);
}

// A JPEG whose camera says it was held turned: an EXIF block with orientation 6 (turn a
// quarter clockwise to show it) put right after the start marker.
QByteArray TurnedJpeg(const QImage& stored) {
  QByteArray jpeg = Encoded(stored, "JPEG");
  QByteArray tiff("II*\0", 4);
  Append32(tiff, 8);     // the first directory
  Append16(tiff, 1);     // one entry
  Append16(tiff, 0x0112);  // orientation
  Append16(tiff, 3);     // a 16-bit number
  Append32(tiff, 1);
  Append16(tiff, 6);
  Append16(tiff, 0);
  Append32(tiff, 0);     // no next directory
  const QByteArray exif = QByteArray("Exif\0\0", 6) + tiff;
  QByteArray segment("\xff\xe1", 2);
  segment.append(static_cast<char>((exif.size() + 2) >> 8));
  segment.append(static_cast<char>((exif.size() + 2) & 0xFF));
  jpeg.insert(2, segment + exif);
  return jpeg;
}

TEST(LogoPicture, APhotoIsTurnedAsItsCameraSays) {
  // Stored 1600 x 800, black on the left: shown 800 x 1600, black at the top.
  QImage stored(1600, 800, QImage::Format_RGB32);
  stored.fill(Qt::white);
  for (int y = 0; y < 800; ++y)
    for (int x = 0; x < 800; ++x) stored.setPixel(x, y, qRgb(0, 0, 0));
  const LogoSource source = FromBytes(TurnedJpeg(stored), kLargeLogoRows);
  ASSERT_TRUE(source.Ok()) << source.error.toStdString();
  // Read scaled down for the picture as shown.
  EXPECT_EQ(source.grey.size(), LogoReadSize({800, 1600}, kLargeLogoRows));
  EXPECT_EQ(source.grey.size(), QSize(384, 768));
  const int w = source.grey.width(), h = source.grey.height();
  EXPECT_LT(source.grey.pixelColor(w / 2, h / 4).value(), 60);
  EXPECT_GT(source.grey.pixelColor(w / 2, 3 * h / 4).value(), 200);
}

TEST(LogoPicture, PicturesThatCannotBeHadGiveAMessage) {
  // A bitmap header that asks for 60000 x 60000 dots of 24 bits: more than Qt allocates.
  QByteArray huge = V5Bmp(QImage(4, 4, QImage::Format_RGB32), 60000, 60000);
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"too big to allocate", huge},
      {"text", QByteArray(3000, 'x')},
      {"empty", QByteArray()},
      {"PNG cut short", Encoded(TwoTone(48, false), "PNG").left(60)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LogoSource source = FromBytes(c.bytes, 48);
    EXPECT_FALSE(source.Ok());
    EXPECT_FALSE(source.error.isEmpty());
  }
}

// A photograph-like picture with fine detail, so that its JPEG is long.
QImage Noisy(int width, int height) {
  QImage picture(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) picture.setPixel(x, y, qRgb((x * 7) ^ y, (y * 3 + x) & 255, (x * y) & 255));
  return picture;
}

QByteArray ProgressiveJpeg(const QImage& picture) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setProgressiveScanWrite(true);
  EXPECT_TRUE(writer.write(picture));
  return bytes;
}

TEST(LogoPicture, PicturesCutShortAreRefusedWholeOnesRead) {
  const QByteArray bmp24 = V5Bmp(Gradient());
  const QByteArray rle = ReadAll(Fixture("im_rle.bmp"));
  const QByteArray native = ReadAll(Fixture("im_small.bmp"));
  const QByteArray gif = ReadAll(Fixture("im_small.gif"));
  const QByteArray jpeg = Encoded(Noisy(800, 600), "JPEG");
  const QByteArray progressive = ProgressiveJpeg(Noisy(400, 300));
  const QByteArray png = Encoded(TwoTone(48, true), "PNG");
  for (const QByteArray* whole : {&rle, &native, &gif}) ASSERT_GT(whole->size(), 100);
  ASSERT_GT(jpeg.size(), 120000);
  const struct {
    const char* name;
    QByteArray bytes;
    LogoSourceFault fault;
  } cases[] = {
      {"24-bit BMP", bmp24, LogoSourceFault::None},
      {"24-bit BMP a byte short", bmp24.chopped(1), LogoSourceFault::Cut},
      {"RLE BMP", rle, LogoSourceFault::None},
      {"RLE BMP without its end", rle.chopped(2), LogoSourceFault::Cut},
      {"RLE BMP cut in half", rle.left(rle.size() / 2), LogoSourceFault::Cut},
      {"one-bit BMP cut at 600", native.left(600), LogoSourceFault::Cut},
      {"JPEG", jpeg, LogoSourceFault::None},
      {"JPEG with bytes after its end", jpeg + QByteArray(300, '\0'), LogoSourceFault::None},
      {"JPEG cut at 100 kB", jpeg.left(100000), LogoSourceFault::Cut},
      {"JPEG without its end marker", jpeg.chopped(2), LogoSourceFault::Cut},
      {"progressive JPEG", progressive, LogoSourceFault::None},
      {"progressive JPEG cut", progressive.left(progressive.size() * 2 / 3), LogoSourceFault::Cut},
      {"GIF", gif, LogoSourceFault::None},
      {"GIF without its trailer", gif.chopped(1), LogoSourceFault::Cut},
      {"GIF cut in its data", gif.left(gif.size() - 20), LogoSourceFault::Cut},
      {"PNG", png, LogoSourceFault::None},
      {"PNG cut", png.left(png.size() / 2), LogoSourceFault::Cut},
      {"text named anything", QByteArray(19, 't'), LogoSourceFault::NotPicture},
  };
  QTemporaryDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const LogoSource source = FromBytes(c.bytes, 48);
    EXPECT_EQ(source.fault, c.fault) << source.error.toStdString();
    EXPECT_EQ(source.Ok(), c.fault == LogoSourceFault::None);
    // The command line's way, and the message the windows show.
    const QString path = dir.filePath(QStringLiteral("picture"));
    ASSERT_TRUE(WriteFile(path, c.bytes));
    const PreparedLogo prepared = PrepareLogo(path, 48, {}, true);
    EXPECT_EQ(prepared.kind == PreparedLogo::Failed, c.fault != LogoSourceFault::None);
    if (c.fault == LogoSourceFault::Cut) {
      EXPECT_TRUE(prepared.error.contains(QStringLiteral("cut short"))) << prepared.error.toStdString();
      EXPECT_TRUE(LogoSourceMessage(source, path).contains(QStringLiteral("jest ucięty")));
    }
    if (c.fault == LogoSourceFault::NotPicture) {
      EXPECT_TRUE(prepared.error.contains(QStringLiteral("not a picture"))) << prepared.error.toStdString();
      EXPECT_TRUE(LogoSourceMessage(source, path).contains(QStringLiteral("nie jest obrazem")));
    }
  }
}

TEST(LogoPicture, APictureTooLargeToReadSaysSo) {
  // Read whole before it is scaled: 400 million grey dots, past Qt's allocation limit.
  const QByteArray png = GreyPngHeader(20000, 20000);
  QBuffer buffer;
  buffer.setData(png);
  QImageReader reader(&buffer);
  ASSERT_EQ(reader.size(), QSize(20000, 20000));
  ASSERT_EQ(reader.imageFormat(), QImage::Format_Grayscale8);
  const LogoSource source = FromBytes(png, 48);
  EXPECT_EQ(source.fault, LogoSourceFault::TooLarge);
  EXPECT_EQ(source.size, QSize(20000, 20000));
  EXPECT_TRUE(source.error.contains(QStringLiteral("too large: 20000 x 20000 dots"))) << source.error.toStdString();
  EXPECT_TRUE(LogoSourceMessage(source, QStringLiteral("a.png")).contains(QStringLiteral("za duży: ma 20000 × 20000")));
  // The same kind at a size it can be read at.
  const LogoSource small = FromBytes(GreyPngHeader(2000, 1), 48);
  EXPECT_TRUE(small.Ok()) << small.error.toStdString();
}

TEST(LogoPicture, SavedAsBitmapItGoesOutAsTheSameRows) {
  QTemporaryDir dir;
  for (int rows : {48, 256}) {
    SCOPED_TRACE(rows);
    const LogoSource source = FromBytes(Encoded(TwoTone(rows, true), "PNG"), rows);
    ASSERT_TRUE(source.Ok());
    for (const LogoStyle& style : {LogoStyle{}, LogoStyle{.dither = true}, LogoStyle{.invert = true}}) {
      const auto converted = ConvertLogo(source.grey, rows, style);
      const QByteArray file = NativeLogoFile(converted);
      ASSERT_EQ(file.size(), LogoFileBytes(rows));
      EXPECT_TRUE(BlackFirst(file));
      // A file the transfer takes as it is, giving the same rows.
      QBuffer buffer;
      buffer.setData(file);
      buffer.open(QIODevice::ReadOnly);
      const LogoFile logo = ReadLogo(buffer, rows);
      ASSERT_EQ(logo.fault, LogoFault::None);
      EXPECT_FALSE(logo.whiteFirst);
      EXPECT_EQ(logo.rows, converted);
      // Shown by the picture loader as the scale prints it.
      EXPECT_EQ(logo.picture.convertToFormat(QImage::Format_RGB32),
                LogoRowsPicture(converted).convertToFormat(QImage::Format_RGB32));
      const QString path = dir.filePath(QStringLiteral("saved.bmp"));
      ASSERT_TRUE(WriteFile(path, file));
      const PreparedLogo again = PrepareLogo(path, rows, {.invert = !style.invert}, false);
      EXPECT_EQ(again.kind, PreparedLogo::Native);
      EXPECT_EQ(again.rows, converted);
    }
  }
  // The picture of what prints: a set bit is a black dot.
  const auto rows = RowsOf(48, PatternBlack);
  const QImage printed = LogoRowsPicture(rows);
  ASSERT_EQ(printed.size(), QSize(192, 48));
  for (int y = 0; y < 48; ++y)
    for (int x = 0; x < 192; ++x) ASSERT_EQ(IsBlack(printed, x, y), PatternBlack(x, y)) << x << "," << y;
}

TEST(LogoPicture, PrepareTakesANativeFileAsItIs) {
  QTemporaryDir dir;
  auto temp = [&](const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QLatin1String(name));
    EXPECT_TRUE(WriteFile(path, bytes));
    return path;
  };
  QByteArray pixels(24 * 300, '\0');
  for (int i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<char>(i * 13 + i / 24);
  const QByteArray small = OneBitBmp(48, pixels.left(24 * 48));
  const QByteArray tall = OneBitBmp(300, pixels);
  const QByteArray whiteFirst = OneBitBmp(48, pixels.left(24 * 48), false);
  auto bytesOf = [](const QByteArray& b) { return std::vector<std::uint8_t>(b.begin(), b.end()); };
  const QByteArray png = Encoded(TwoTone(48, true), "PNG");
  const struct {
    const char* name;
    QString path;
    int rows;
    bool forceConvert;
    PreparedLogo::Kind kind;
    std::vector<LogoRow> rowsSent;
    bool whiteFirst;
    int lines;
  } cases[] = {
      {"native", temp("n.bmp", small), 48, false, PreparedLogo::Native, BuildLogoRows(bytesOf(small), 48), false, 48},
      {"native, white first", temp("w.bmp", whiteFirst), 48, false, PreparedLogo::Native,
       BuildLogoRows(bytesOf(whiteFirst), 48), true, 48},
      {"native, taller", temp("t.bmp", tall), 256, false, PreparedLogo::Native, BuildLogoRows(bytesOf(tall), 256),
       false, 300},
      {"native, converted when asked", temp("c.bmp", OneBitBmp(48, RowsBytes(RowsOf(48, PatternBlack)))), 48, true,
       PreparedLogo::Converted, RowsOf(48, PatternBlack), false, 0},
      {"PNG", temp("p.png", png), 48, false, PreparedLogo::Converted, RowsOf(48, PatternBlack), false, 0},
      {"PNG named .bmp", temp("p.bmp", png), 48, false, PreparedLogo::Converted, RowsOf(48, PatternBlack), false, 0},
      {"small native to the large logo", temp("s.bmp", small), 256, false, PreparedLogo::Converted, {}, false, 0},
      {"text", temp("x.bmp", QByteArray(3000, 'x')), 48, false, PreparedLogo::Failed, {}, false, 0},
      {"missing", dir.filePath("none.png"), 48, false, PreparedLogo::Failed, {}, false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const PreparedLogo logo = PrepareLogo(c.path, c.rows, {}, c.forceConvert);
    EXPECT_EQ(logo.kind, c.kind);
    EXPECT_EQ(logo.error.isEmpty(), c.kind != PreparedLogo::Failed) << logo.error.toStdString();
    if (c.kind == PreparedLogo::Failed) {
      EXPECT_TRUE(logo.rows.empty());
      EXPECT_TRUE(logo.error.contains(c.path)) << logo.error.toStdString();
      continue;
    }
    EXPECT_EQ(static_cast<int>(logo.rows.size()), c.rows);
    if (!c.rowsSent.empty()) {
      EXPECT_EQ(logo.rows, c.rowsSent);
    }
    EXPECT_EQ(logo.whiteFirst, c.whiteFirst);
    EXPECT_EQ(logo.lines, c.lines);
  }
}

}  // namespace
