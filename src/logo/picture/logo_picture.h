#pragma once
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <vector>

#include "logo/picture/logo_rows.h"

class QIODevice;

// Any picture made into the rows of a logo: read, laid on white, made grey, fitted into
// the logo's 192 x rows dots and made black and white. Qt Gui only: the command line
// uses it without a display.

inline constexpr int kSmallLogoRows = 48;
inline constexpr int kLargeLogoRows = 256;
inline constexpr int kAutoThreshold = -1;

enum class LogoFit {
  Contain,  // the whole picture, aspect kept, centred on white
  Cover,    // fills the logo, aspect kept, the edges cut off
  Stretch,  // fills the logo, aspect not kept
};

struct LogoStyle {
  LogoFit fit = LogoFit::Contain;
  // A dot prints black when its grey (0 black to 255 white) is below this; kAutoThreshold
  // takes Otsu's threshold of the picture.
  int threshold = kAutoThreshold;
  bool dither = false;  // Floyd-Steinberg instead of a threshold
  bool invert = false;
  bool operator==(const LogoStyle&) const = default;
};

// A picture read for a logo: grey (Format_Grayscale8), transparency laid on white, turned
// as the photo says, and no bigger than any fit needs (about twice the logo's dots across
// the side that fills it). A null grey with a message when it cannot be had.
enum class LogoSourceFault {
  None,
  NotPicture,  // no reader takes it, or its reader fails
  Cut,         // the file ends before the picture's data does
  TooLarge,    // more dots than a picture of its kind can be read with
  NoMemory,
};
struct LogoSource {
  QImage grey;
  LogoSourceFault fault = LogoSourceFault::None;
  QString error;  // English, for the command line
  QSize size;     // TooLarge: the picture's dots
  qint64 maxDots = 0;  // TooLarge: the most a picture of its kind can have
  bool Ok() const { return !grey.isNull(); }
};
LogoSource ReadLogoSource(QIODevice& device, int rows);
LogoSource ReadLogoSource(const QString& path, int rows);
// The operator's message for a picture that could not be had, naming the file.
QString LogoSourceMessage(const LogoSource& source, const QString& path);
// From a picture already in memory (a drawn text, a test's picture).
LogoSource LogoSourceFromImage(const QImage& image, int rows);

// The scaled-down size a picture of `size` is read at for a logo of `rows` rows: the
// size itself when it is small enough.
QSize LogoReadSize(QSize size, int rows);

// The grey picture placed into the logo's area: kLogoWidth x rows, white around it.
struct FittedLogo {
  QImage grey;   // Format_Grayscale8, kLogoWidth x rows
  QRect placed;  // the part the picture covers; only it decides the automatic threshold
};
FittedLogo FitLogo(const QImage& grey, int rows, LogoFit fit);

// Otsu's threshold of the area, in the "black below" sense of LogoStyle::threshold
// (1 to 255); 128 for a picture of one grey.
int OtsuThreshold(const QImage& grey, const QRect& area);

// Black and white of a fitted picture: the rows in frame order (top line first, a set
// bit a black dot, the first dot in the top bit) as the scale takes them.
std::vector<LogoRow> LogoRowsOf(const FittedLogo& fitted, const LogoStyle& style);

// Everything at once: a picture read with ReadLogoSource to its rows.
std::vector<LogoRow> ConvertLogo(const QImage& grey, int rows, const LogoStyle& style);

// What the scale prints, black on white, 192 x rows dots (square dots assumed).
QImage LogoRowsPicture(const std::vector<LogoRow>& rows);

// A file the logo windows send as it is, byte for byte, giving these rows: the 62-byte
// header of a 192-dot-wide one-bit bitmap, black first in the colour table, the lines
// bottom-up.
QByteArray NativeLogoFile(const std::vector<LogoRow>& rows);

// A logo file chosen by the operator, read as the transfer takes it: the file as it is
// when the transfer can use it, else the picture converted with `style`.
struct PreparedLogo {
  enum Kind {
    Native,     // the bytes go as they are
    Converted,  // a picture made into rows
    Failed,     // nothing to send: error says why
  };
  Kind kind = Failed;
  std::vector<LogoRow> rows;
  bool whiteFirst = false;  // Native: prints as a negative
  int lines = 0;            // Native: lines in the file (more than rows: only its bottom part goes)
  QString error;            // Failed: English, for the command line
};
// forceConvert converts even a native file (the options asked for a conversion).
PreparedLogo PrepareLogo(const QString& path, int rows, const LogoStyle& style, bool forceConvert);
