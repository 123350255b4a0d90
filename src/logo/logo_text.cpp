#include "logo/logo_text.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QStringList>
#include <algorithm>

#include "logo/picture/logo_rows.h"

namespace {

constexpr int kCrispBelow = 24;  // font pixel size under which letters are not smoothed

QStringList Lines(const LogoText& text) {
  QStringList lines{text.line1};
  if (!text.line2.isEmpty()) lines << text.line2;
  return lines;
}

// The lines at one font size on a canvas big enough for them, centred on one another.
QImage Draw(const QStringList& lines, const QString& family, int pixelSize) {
  QFont font(family);
  font.setPixelSize(pixelSize);
  if (pixelSize < kCrispBelow) font.setStyleStrategy(QFont::NoAntialias);
  const QFontMetrics metrics(font);
  int width = 0;
  for (const QString& line : lines) width = std::max(width, metrics.horizontalAdvance(line));
  const int margin = pixelSize;
  QImage canvas(width + 2 * margin, metrics.lineSpacing() * static_cast<int>(lines.size()) + 2 * margin,
                QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  p.setFont(font);
  p.setPen(Qt::black);
  for (int i = 0; i < lines.size(); ++i)
    p.drawText(QRect(0, margin + i * metrics.lineSpacing(), canvas.width(), metrics.lineSpacing()),
               Qt::AlignHCenter | Qt::AlignTop, lines[i]);
  return canvas;
}

}  // namespace

QRect InkRect(const QImage& picture) {
  const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
  int left = rgb.width(), right = -1, top = rgb.height(), bottom = -1;
  for (int y = 0; y < rgb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
    for (int x = 0; x < rgb.width(); ++x)
      if (qGray(line[x]) < 128) {
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
      }
  }
  if (right < 0) return {};
  return QRect(QPoint(left, top), QPoint(right, bottom));
}

QImage DrawLogoText(const LogoText& text, int rows) {
  QImage out(kLogoWidth, rows, QImage::Format_RGB32);
  out.fill(Qt::white);
  const QStringList lines = Lines(text);
  const int height = std::clamp(text.height, 1, rows);
  // The largest font whose ink is no taller than asked and no wider than the logo.
  QImage best;
  QRect bestInk;
  int low = 1, high = 4 * height + 8;
  while (low <= high) {
    const int size = (low + high) / 2;
    const QImage drawn = Draw(lines, text.family, size);
    const QRect ink = InkRect(drawn);
    if (ink.isEmpty() || (ink.height() <= height && ink.width() <= kLogoWidth)) {
      if (!ink.isEmpty()) {
        best = drawn;
        bestInk = ink;
      }
      low = size + 1;
    } else {
      high = size - 1;
    }
  }
  if (best.isNull()) return out;
  // The ink alone, centred.
  QPainter p(&out);
  p.drawImage(QPoint((kLogoWidth - bestInk.width()) / 2, (rows - bestInk.height()) / 2), best, bestInk);
  return out;
}
