// The byte side of a logo: which file bytes go to which frame row, and what is
// checked before the first frame.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QIODevice>
#include <functional>
#include <numeric>

#include "logo/picture/logo_rows.h"
#include "logo_files.h"

namespace {

std::vector<std::uint8_t> Span(const QByteArray& b) { return {b.begin(), b.end()}; }

// Data row k of a file, as its 24 bytes.
std::vector<std::uint8_t> DataRow(const std::vector<std::uint8_t>& file, int k) {
  // Pixel data starts at byte 62, just past the palette entries at 54 and 58. Each data row is 24
  // bytes, since 192 dots at one bit each fill 24 bytes. Row k therefore spans bytes 62 + 24k up
  // to, but not including, 62 + 24(k + 1).
  return {file.begin() + 62 + 24 * k, file.begin() + 62 + 24 * (k + 1)};
}

// A file whose every pixel byte tells its place, with a header of filler bytes.
std::vector<std::uint8_t> NumberedFile(int dataRows, std::uint8_t headerFill = 0xA5) {
  // Every byte starts as the header filler, and only the pixel bytes are overwritten afterwards.
  // So two files made with different fillers differ only in their first 62 bytes.
  std::vector<std::uint8_t> file(62 + 24 * dataRows, headerFill);
  for (int k = 0; k < dataRows; ++k)
    for (int j = 0; j < 24; ++j) file[62 + 24 * k + j] = static_cast<std::uint8_t>(k * 7 + j * 31 + (k >> 3));
  return file;
}

// Each case fills a whole file, header included, with one byte and expects every sent byte to be
// its complement. For example, 0x5A (0101 1010) goes out as 0xA5 (1010 0101). A file byte of 0
// therefore becomes 255 in every sent byte.
TEST(LogoRows, EveryBitIsInverted) {
  const struct {
    std::uint8_t file, sent;
  } cases[] = {{0, 255}, {255, 0}, {15, 240}, {240, 15}, {0x80, 0x7F}, {0x5A, 0xA5}};
  for (const auto& c : cases) {
    SCOPED_TRACE(int{c.file});
    EXPECT_EQ(InvertPixelByte(c.file), c.sent);
    std::vector<std::uint8_t> file(LogoFileBytes(48), c.file);
    const auto rows = BuildLogoRows(file, 48);
    ASSERT_EQ(rows.size(), 48u);
    for (const LogoRow& row : rows)
      for (std::uint8_t b : row) ASSERT_EQ(b, c.sent);
  }
}

// The bitmap is stored bottom-up, so frame row r must carry data row rows - 1 - r, inverted. With
// 48 rows, frame row 0 comes from data row 47, which starts at file byte 62 + 24 * 47 = 1190.
TEST(LogoRows, FrameRowZeroCarriesTheLastDataRow) {
  for (int rows : {48, 256}) {
    SCOPED_TRACE(rows);
    const auto file = NumberedFile(rows);
    const auto out = BuildLogoRows(file, rows);
    ASSERT_EQ(out.size(), static_cast<std::size_t>(rows));
    for (int r = 0; r < rows; ++r) {
      const auto data = DataRow(file, rows - 1 - r);
      for (int j = 0; j < 24; ++j) ASSERT_EQ(out[r][j], 255 - data[j]) << "frame row " << r << " byte " << j;
    }
  }
}

// The two files differ in every header byte but share their pixel bytes, so equal rows show that
// nothing before byte 62 affects the result.
TEST(LogoRows, HeaderIsNotRead) {
  auto a = NumberedFile(48, 0x00);
  auto b = NumberedFile(48, 0xFF);
  // Even a header that claims another size, depth or offset changes nothing.
  b[0] = 'X';
  b[10] = 200;
  b[28] = 24;
  EXPECT_EQ(BuildLogoRows(a, 48), BuildLogoRows(b, 48));
}

TEST(LogoRows, OnlyTheNeededBytesCount) {
  const auto exact = NumberedFile(48);
  ASSERT_EQ(static_cast<qint64>(exact.size()), LogoFileBytes(48));
  // Both sizes are 62 + 24 * rows: 62 + 1152 = 1214, and 62 + 6144 = 6206.
  EXPECT_EQ(LogoFileBytes(48), 1214);
  EXPECT_EQ(LogoFileBytes(256), 6206);

  // A taller file gives its first data rows, the highest of them as row 0.
  const auto taller = NumberedFile(300);
  // Only the first LogoFileBytes(48) bytes are used, so rows 48 to 299 of the taller file are
  // ignored. Data row 47, the highest one kept, becomes frame row 0.
  const auto fromTaller = BuildLogoRows(taller, 48);
  ASSERT_EQ(fromTaller.size(), 48u);
  EXPECT_EQ(fromTaller, BuildLogoRows(std::span(taller).first(LogoFileBytes(48)), 48));
  const auto row0 = DataRow(taller, 47);
  for (int j = 0; j < 24; ++j) EXPECT_EQ(fromTaller[0][j], 255 - row0[j]);

  // One byte short of the last data row gives nothing to send.
  EXPECT_TRUE(BuildLogoRows(std::span(exact).first(exact.size() - 1), 48).empty());
  EXPECT_TRUE(BuildLogoRows({}, 48).empty());
  EXPECT_TRUE(BuildLogoRows(std::span(exact).first(62), 48).empty());
  EXPECT_TRUE(BuildLogoRows(exact, 0).empty());
}

// A seekable device of `size` bytes, `prefix` then zeros, that counts what is read from it.
class CountingDevice : public QIODevice {
 public:
  // The device opens itself read-only, so ReadLogo receives it ready to read, just like the opened
  // buffers used in the other tests.
  CountingDevice(QByteArray prefix, qint64 size) : prefix_(std::move(prefix)), size_(size) {
    open(QIODevice::ReadOnly);
  }
  // The reported size has no memory behind it, which lets a 4 GiB file be simulated.
  qint64 size() const override { return size_; }
  // Being non-sequential, the device lets the reader seek and ask for its size.
  bool isSequential() const override { return false; }
  // This counts every byte that readData hands out, including any that QIODevice reads ahead into
  // its own buffer.
  qint64 served = 0;

 protected:
  qint64 readData(char* data, qint64 max) override {
    const qint64 at = pos();
    // At or past the end, size_ - at is zero or negative, and the clamp below turns that into a
    // read of 0 bytes. Bytes beyond the prefix come back as zeros.
    const qint64 n = std::min(max, size_ - at);
    for (qint64 i = 0; i < n; ++i) data[i] = at + i < prefix_.size() ? prefix_[at + i] : '\0';
    served += std::max<qint64>(n, 0);
    return std::max<qint64>(n, 0);
  }
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  QByteArray prefix_;
  qint64 size_;
};

// This uses the same pattern as the pixel bytes of the picture tests. The i / 24 term shifts each
// row by one, so no two rows are alike.
QByteArray Pixels(int dataRows) {
  QByteArray p(24 * dataRows, '\0');
  for (int i = 0; i < p.size(); ++i) p[i] = static_cast<char>(i * 13 + i / 24);
  return p;
}

TEST(ReadLogo, BitmapGivesRowsAndPicture) {
  for (bool blackFirst : {true, false}) {
    SCOPED_TRACE(blackFirst);
    const QByteArray bmp = OneBitBmp(48, Pixels(48), blackFirst);
    QBuffer buffer;
    buffer.setData(bmp);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    const LogoFile logo = ReadLogo(buffer, 48);
    EXPECT_EQ(logo.fault, LogoFault::None);
    // A 48-row file of exactly 1214 bytes is read to its end and no further.
    EXPECT_EQ(logo.bytesRead, 1214);
    // The colour table changes nothing that is sent.
    EXPECT_EQ(logo.rows, BuildLogoRows(Span(bmp), 48));
    EXPECT_EQ(logo.whiteFirst, !blackFirst);
    EXPECT_EQ(logo.picture.size(), QSize(192, 48));
    EXPECT_TRUE(LogoFaultMessage(logo, "a.bmp", 48).isEmpty());
  }
}

// The value is written lowest byte first over bytes that already exist. The cast to unsigned gives
// two's-complement bytes, so -48 is stored as D0 FF FF FF.
void Put32(QByteArray& b, int at, std::int32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
}

// Each breach carries the value read from the field. The expected lists show the order in which
// they are reported: InfoHeaderSize, DataOffset, Width, TooFewLines, BitsPerPixel, Compression.
// Bits per pixel is a 16-bit field at 28, so setting byte 29 to 1 reads as 257. A height above the
// logo's rows passes, and a negative height is reported as TopDown, not TooFewLines.
TEST(CheckLogoHeader, NamesEveryBreach) {
  using B = LogoBreach;
  const QByteArray good = OneBitBmp(48, Pixels(48));
  const struct {
    const char* name;
    std::function<void(QByteArray&)> patch;
    int rows;
    std::vector<LogoBreach> breaches;
  } cases[] = {
      {"two-colour bitmap, 192 x 48", [](QByteArray&) {}, 48, {}},
      {"taller than the logo", [](QByteArray& b) { Put32(b, 22, 300); }, 48, {}},
      {"as tall as the large logo", [](QByteArray& b) { Put32(b, 22, 256); }, 256, {}},
      {"one line short of the large logo", [](QByteArray& b) { Put32(b, 22, 255); }, 256, {{B::TooFewLines, 255}}},
      {"no lines", [](QByteArray& b) { Put32(b, 22, 0); }, 48, {{B::TooFewLines, 0}}},
      {"top-down", [](QByteArray& b) { Put32(b, 22, -48); }, 48, {{B::TopDown, -48}}},
      {"190 wide", [](QByteArray& b) { Put32(b, 18, 190); }, 48, {{B::Width, 190}}},
      {"200 wide", [](QByteArray& b) { Put32(b, 18, 200); }, 48, {{B::Width, 200}}},
      // Each field is all of its bytes, lowest first.
      {"192 in the wrong byte order", [](QByteArray& b) { Put32(b, 18, static_cast<std::int32_t>(0xC0000000u)); },
       48, {{B::Width, -1073741824}}},
      {"192 plus a high byte", [](QByteArray& b) { Put32(b, 18, 0x010000C0); }, 48, {{B::Width, 0x010000C0}}},
      {"24 bits a pixel", [](QByteArray& b) { b[28] = 24; }, 48, {{B::BitsPerPixel, 24}}},
      {"257 bits a pixel", [](QByteArray& b) { b[29] = 1; }, 48, {{B::BitsPerPixel, 257}}},
      {"8-bit RLE",
       [](QByteArray& b) {
         b[28] = 8;
         Put32(b, 30, 1);
       },
       48, {{B::BitsPerPixel, 8}, {B::Compression, 1}}},
      {"version 5 header",
       [](QByteArray& b) {
         // The offset 146 is 14 + 124 + 8, so the file is self-consistent, yet both fields are
         // still refused.
         Put32(b, 14, 124);
         Put32(b, 10, 146);
       },
       48, {{B::InfoHeaderSize, 124}, {B::DataOffset, 146}}},
      // The fields after the size mean something else in the old 12-byte header.
      {"12-byte header",
       [](QByteArray& b) {
         Put32(b, 14, 12);
         Put32(b, 10, 32);
         // Once the header size is 12, no Width breach is expected, even though the 32-bit field
         // at 18 now reads 0x00300010.
         Put32(b, 18, 0x00300010);
       },
       48, {{B::InfoHeaderSize, 12}, {B::DataOffset, 32}}},
      {"PNG named .bmp", [](QByteArray& b) { b.replace(0, 4, "\x89PNG"); }, 48, {{B::NotBitmap, 0}}},
      {"everything wrong at once",
       [](QByteArray& b) {
         Put32(b, 10, 54);
         Put32(b, 18, 100);
         Put32(b, 22, 10);
         b[28] = 4;
         Put32(b, 30, 2);
       },
       48, {{B::DataOffset, 54}, {B::Width, 100}, {B::TooFewLines, 10}, {B::BitsPerPixel, 4}, {B::Compression, 2}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray file = good;
    c.patch(file);
    const auto bytes = Span(file);
    EXPECT_EQ(CheckLogoHeader(LogoHeader(bytes.data(), kLogoHeaderBytes), c.rows), c.breaches);
  }
}

// The entries are stored blue, green, red, lowest byte first. Only a lighter first entry counts as
// white first, so two equal entries give false. Blue followed by yellow also gives false, because
// yellow is the lighter of the two.
TEST(LogoPaletteWhiteFirst, TheLighterEntryFirstMakesANegative) {
  const struct {
    std::uint32_t entry0, entry1;  // 0xRRGGBB
    bool whiteFirst;
  } cases[] = {
      {0x000000, 0xFFFFFF, false}, {0xFFFFFF, 0x000000, true}, {0x202020, 0xE0E0E0, false},
      {0xE0E0E0, 0x202020, true},  {0x000000, 0x000000, false}, {0x0000FF, 0xFFFF00, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.entry0);
    QByteArray file = OneBitBmp(48, Pixels(48));
    for (int i = 0; i < 3; ++i) {
      file[54 + i] = static_cast<char>((c.entry0 >> (8 * i)) & 0xFF);
      file[58 + i] = static_cast<char>((c.entry1 >> (8 * i)) & 0xFF);
    }
    const auto bytes = Span(file);
    EXPECT_EQ(LogoPaletteWhiteFirst(LogoHeader(bytes.data(), kLogoHeaderBytes)), c.whiteFirst);
  }
}

// Whatever the fault, the rows stay empty, and bytesRead never goes past LogoFileBytes(rows). Text
// of 3000 bytes stops at 1214, and 7000 zero bytes with a 256-row request stop at 6206. A 48-row
// bitmap asked for 256 rows is reported as Unusable, not TooShort, even though 1214 bytes fall
// short of 6206.
TEST(ReadLogo, FaultsLeaveNothingToSend) {
  const QByteArray bmp = OneBitBmp(48, Pixels(48));
  const struct {
    const char* name;
    QByteArray bytes;
    int rows;
    LogoFault fault;
    qint64 bytesRead;
  } cases[] = {
      {"one byte short", bmp.left(1213), 48, LogoFault::TooShort, 1213},
      {"empty", QByteArray(), 48, LogoFault::TooShort, 0},
      {"header only", bmp.left(62), 48, LogoFault::TooShort, 62},
      {"small bitmap for the large logo", bmp, 256, LogoFault::Unusable, 1214},
      {"text", QByteArray(3000, 'x'), 48, LogoFault::Unusable, 1214},
      {"bitmap mark, nothing behind it", QByteArray("BM") + QByteArray(7000, '\0'), 256, LogoFault::Unusable,
       6206},
      {"a header that will do, pixels the loader cannot show", bmp.left(30) + QByteArray(4, '\0') +
       QByteArray(2000, '\xff'), 48, LogoFault::NotPicture, 1214},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QBuffer buffer;
    buffer.setData(c.bytes);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    const LogoFile logo = ReadLogo(buffer, c.rows);
    EXPECT_EQ(logo.fault, c.fault);
    EXPECT_EQ(logo.bytesRead, c.bytesRead);
    EXPECT_TRUE(logo.rows.empty());
    EXPECT_FALSE(LogoFaultMessage(logo, "a.bmp", c.rows).isEmpty());
  }
}

// The device claims 4 GiB, but fewer than 1 MiB may be handed out. This shows ReadLogo reads a
// bounded prefix and never the whole file.
TEST(ReadLogo, HugeFileIsNotReadWhole) {
  constexpr qint64 kGiB = qint64{1} << 30;
  {
    SCOPED_TRACE("not a bitmap");
    CountingDevice device(QByteArray(8, 'x'), 4 * kGiB);
    const LogoFile logo = ReadLogo(device, 256);
    EXPECT_EQ(logo.fault, LogoFault::Unusable);
    EXPECT_LT(device.served, 1 << 20);
  }
  {
    SCOPED_TRACE("a bitmap with a huge tail");
    const QByteArray bmp = OneBitBmp(256, Pixels(256));
    // The valid 256-row bitmap is followed by zeros up to 4 GiB, yet it must give exactly the rows
    // of the bitmap on its own.
    CountingDevice device(bmp, 4 * kGiB);
    const LogoFile logo = ReadLogo(device, 256);
    EXPECT_EQ(logo.fault, LogoFault::None);
    EXPECT_EQ(logo.rows, BuildLogoRows(Span(bmp), 256));
    EXPECT_LT(device.served, 1 << 20);
  }
}

TEST(ReadLogo, UnreadableDevice) {
  // A device that was never opened is expected to give Unreadable, not CannotOpen.
  QBuffer buffer;  // never opened: every read fails
  const LogoFile logo = ReadLogo(buffer, 48);
  EXPECT_EQ(logo.fault, LogoFault::Unreadable);
  EXPECT_TRUE(logo.rows.empty());
}

TEST(LogoFaultMessage, NamesTheFileAndTheShortfall) {
  LogoFile logo;
  logo.fault = LogoFault::TooShort;
  logo.bytesRead = 1000;
  // For 256 rows, the message must name the path, the 6206 bytes needed and the 1000 bytes read.
  const QString m = LogoFaultMessage(logo, "/tmp/logo.bmp", 256);
  EXPECT_TRUE(m.contains("/tmp/logo.bmp")) << m.toStdString();
  EXPECT_TRUE(m.contains("6206")) << m.toStdString();
  EXPECT_TRUE(m.contains("1000")) << m.toStdString();
  // The other faults only have to name the path and share one fixed phrase.
  for (LogoFault f : {LogoFault::CannotOpen, LogoFault::Unreadable, LogoFault::Unusable, LogoFault::NotPicture}) {
    logo.fault = f;
    const QString text = LogoFaultMessage(logo, "/tmp/logo.bmp", 48);
    EXPECT_TRUE(text.contains("/tmp/logo.bmp")) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("nie zostało wysłane"))) << text.toStdString();
  }
}

}  // namespace
