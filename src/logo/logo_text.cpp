#include "logo/logo_text.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <algorithm>
#include <cmath>

#include "logo/picture/logo_rows.h"

namespace {

constexpr int kCrispBelow = 24;  // line height in dots under which letters are not smoothed
constexpr int kOutlineSize = 200;  // font pixel size the outlines are taken at, then scaled

QStringList Lines(const LogoText& text) {
  QStringList lines{text.line1};
  if (!text.line2.isEmpty()) lines << text.line2;
  return lines;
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

QImage DrawLogoText(const LogoText& text, int rows, LogoTextFit* fit) {
  QImage out(kLogoWidth, rows, QImage::Format_RGB32);
  out.fill(Qt::white);
  QFont font(text.family);
  font.setPixelSize(kOutlineSize);
  const QFontMetricsF metrics(font);
  // The outlines of the lines, each centred on x = 0, one line spacing apart.
  QPainterPath outline;
  const QStringList lines = Lines(text);
  for (int i = 0; i < lines.size(); ++i) {
    QPainterPath line;
    line.addText(0, 0, font, lines[i]);
    const QRectF box = line.boundingRect();
    outline.addPath(line.translated(-box.center().x(), i * metrics.lineSpacing()));
  }
  const QRectF box = outline.boundingRect();
  if (box.isEmpty()) return out;
  // As tall as asked unless that is too wide; the box's top and bottom on dot edges, so
  // the letters take exactly the height.
  const int height = std::clamp(text.height, 1, rows);
  double scale = height / box.height();
  if (box.width() * scale > kLogoWidth) scale = kLogoWidth / box.width();
  const double inkHeight = box.height() * scale;
  const double top = std::floor((rows - inkHeight) / 2);
  if (fit != nullptr) {
    fit->height = static_cast<int>(std::lround(inkHeight));
    fit->lineHeight = static_cast<int>(std::lround(inkHeight / lines.size()));
  }
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing, metrics.lineSpacing() * scale >= kCrispBelow);
  p.translate(kLogoWidth / 2.0, top);
  p.scale(scale, scale);
  p.translate(0, -box.top());
  p.fillPath(outline, Qt::black);
  return out;
}
