#pragma once
#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

class QIODevice;

// A logo file: a two-colour bitmap 192 pixels wide whose pixel rows are taken 24 bytes
// at a time from byte 62. The header only decides whether the file is sent at all.
inline constexpr int kLogoHeaderBytes = 62;
inline constexpr int kLogoRowBytes = 24;
inline constexpr int kLogoWidth = 192;

using LogoRow = std::array<std::uint8_t, kLogoRowBytes>;

// File bytes a logo of `rows` rows takes: the header and the data rows.
constexpr qint64 LogoFileBytes(int rows) { return kLogoHeaderBytes + qint64{kLogoRowBytes} * rows; }

// The scale takes set bits where the file has clear ones.
constexpr std::uint8_t InvertPixelByte(std::uint8_t b) { return static_cast<std::uint8_t>(255 - b); }

// The rows in the order they are sent: frame row r carries data row rows - 1 - r
// with every byte inverted, so a bottom-up bitmap goes top line first. Nothing of
// the header is looked at. Empty when the bytes end before the last data row.
std::vector<LogoRow> BuildLogoRows(std::span<const std::uint8_t> fileStart, int rows);

// One way a file's header breaks what the row transfer takes for granted: anything
// else would reach the scale shifted, wrapped or as header bytes.
struct LogoBreach {
  enum Field {
    NotBitmap,       // does not start with "BM"
    InfoHeaderSize,  // not the 40-byte information header
    DataOffset,      // pixel data not at byte 62
    Width,           // not 192 pixels
    TopDown,         // negative height: the top line stored first
    TooFewLines,     // fewer lines than the logo has rows
    BitsPerPixel,    // not one bit a pixel
    Compression,     // compressed pixel data
  };
  Field field;
  qint64 found;  // the value in the file
  bool operator==(const LogoBreach&) const = default;
};

using LogoHeader = std::span<const std::uint8_t, kLogoHeaderBytes>;

// Every breach of the header, empty for a file the transfer can send as it is.
std::vector<LogoBreach> CheckLogoHeader(LogoHeader header, int rows);

// The colour table lists the lighter colour first: bits the file has clear are then
// white, and the scale, which takes clear bits as black, prints the negative.
bool LogoPaletteWhiteFirst(LogoHeader header);

enum class LogoFault {
  None,
  CannotOpen,
  Unreadable,  // opened, but a read failed
  TooShort,    // it ends before the last data row
  Unusable,    // its header breaks what the transfer takes for granted
  NotPicture,  // the picture loader cannot show it
};

struct LogoFile {
  LogoFault fault = LogoFault::None;
  qint64 bytesRead = 0;              // of the bytes the logo needs
  std::vector<LogoBreach> breaches;  // with LogoFault::Unusable
  bool whiteFirst = false;
  int lines = 0;              // the picture's height as the header gives it
  std::vector<LogoRow> rows;  // frame order; filled only without a fault
  QImage picture;             // the preview
};

// Everything a transfer checks before its first frame: reads only the bytes the
// logo needs from an opened file, checks the header, builds the rows, then loads
// the picture from the start of the same file.
LogoFile ReadLogo(QIODevice& file, int rows);

// The operator's message for a fault, naming the file and, for a header that breaks
// the rules, what is wrong and how to make a file that will do.
QString LogoFaultMessage(const LogoFile& logo, const QString& path, int rows);
