#pragma once
#include <QImage>
#include <QString>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

class QIODevice;

// A logo file: a two-colour bitmap 192 pixels wide whose header is skipped unread
// and whose pixel rows are taken 24 bytes at a time from byte 62.
inline constexpr int kLogoHeaderBytes = 62;
inline constexpr int kLogoRowBytes = 24;

using LogoRow = std::array<std::uint8_t, kLogoRowBytes>;

// File bytes a logo of `rows` rows takes: the header and the data rows.
constexpr qint64 LogoFileBytes(int rows) { return kLogoHeaderBytes + qint64{kLogoRowBytes} * rows; }

// The scale takes set bits where the file has clear ones.
constexpr std::uint8_t InvertPixelByte(std::uint8_t b) { return static_cast<std::uint8_t>(255 - b); }

// The rows in the order they are sent: frame row r carries data row rows - 1 - r
// with every byte inverted, so a bottom-up bitmap goes top line first. Nothing of
// the header is looked at. Empty when the bytes end before the last data row.
std::vector<LogoRow> BuildLogoRows(std::span<const std::uint8_t> fileStart, int rows);

enum class LogoFault {
  None,
  CannotOpen,
  Unreadable,  // opened, but a read failed
  TooShort,    // it ends before the last data row
  NotPicture,  // the picture loader cannot show it
};

struct LogoFile {
  LogoFault fault = LogoFault::None;
  qint64 bytesRead = 0;       // of the bytes the logo needs
  std::vector<LogoRow> rows;  // frame order; filled only without a fault
  QImage picture;             // the preview
};

// Everything a transfer checks before its first frame: reads only the bytes the
// logo needs from an opened file, builds the rows, then loads the picture from
// the start of the same file.
LogoFile ReadLogo(QIODevice& file, int rows);

// The operator's message for a fault, naming the file.
QString LogoFaultMessage(const LogoFile& logo, const QString& path, int rows);
