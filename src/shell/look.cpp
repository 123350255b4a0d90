#include "shell/look.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>

namespace {
bool g_demoBanner = false;
}

void PlaceTw(QWidget* widget, int x, int y, int w, int h) { widget->setGeometry(TwRect(x, y, w, h)); }

QFont ToolFont(double points) {
  QFont font;
  // The metric twins of the original face come first where the system has them.
  font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                    QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Nimbus Sans"),
                    QStringLiteral("Helvetica"), kControlPicturesFamily});
  font.setStyleHint(QFont::SansSerif);
  font.setPointSizeF(points);
  return font;
}

namespace {
const char* const kFlatFill = "tarvixFlatFill";

void SetButtonPalette(QPushButton* button, const QColor& colour) {
  QPalette p = button->palette();
  p.setColor(QPalette::Button, colour);
  button->setPalette(p);
}
}  // namespace

void PaintButton(QPushButton* button, const QColor& colour) {
  button->setProperty(kFlatFill, true);
  SetButtonPalette(button, colour);
  button->update();
}

void PaintButtonFace(QPushButton* button) {
  button->setProperty(kFlatFill, false);
  // Back to the inherited palette: a palette of its own would get a new cache key each
  // time, and the style would cache a new picture of the button for every one.
  button->setPalette(QPalette());
  button->update();
}

// Styles shade the palette's button colour into a gradient; a painted button is
// filled flat so that it shows exactly its colour.
class FlatFillStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_PanelButtonCommand && widget != nullptr && widget->property(kFlatFill).toBool()) {
      painter->save();
      painter->fillRect(option->rect.adjusted(1, 1, -1, -1), option->palette.button());
      painter->setPen(option->palette.color(QPalette::Shadow));
      painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
      painter->restore();
      return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }

  // The focused button carries a dotted frame just inside its edge, whatever its fill:
  // the style's own mark is pale blue, lost on the menu's blue and on painted buttons.
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_ShapedFrame && (option->state & State_HasFocus) &&
        qobject_cast<const QAbstractItemView*>(widget) != nullptr) {
      // A table or list with the focus is framed, rows or none: the style marks only a
      // current cell, and an empty table has none.
      painter->save();
      painter->setPen(QPen(option->palette.color(QPalette::Highlight), 2));
      painter->setBrush(Qt::NoBrush);
      painter->drawRect(QRectF(option->rect).adjusted(1, 1, -1, -1));
      painter->restore();
      return;
    }
    if (element != CE_PushButton || !(option->state & State_HasFocus)) return;
    painter->save();
    painter->setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(option->rect.adjusted(kFocusInset, kFocusInset, -kFocusInset - 1, -kFocusInset - 1));
    painter->restore();
  }
};

QStyle* MakeToolStyle() { return new FlatFillStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }

QColor ButtonColour(const QPushButton* button) { return button->palette().color(QPalette::Button); }

void SetBannerReadsDemo(bool demo) { g_demoBanner = demo; }

QPixmap BannerPicture() {
  QImage image(250, 61, QImage::Format_RGB888);
  QPainter p(&image);
  QLinearGradient g(0, 0, 250, 61);
  g.setColorAt(0, QColor(20, 40, 120));
  g.setColorAt(1, g_demoBanner ? QColor(200, 110, 20) : QColor(60, 140, 200));
  p.fillRect(image.rect(), g);
  p.setPen(QColor(255, 255, 255));
  QFont big = ToolFont(20);
  big.setBold(true);
  p.setFont(big);
  p.drawText(QRect(8, 2, 234, 34), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("TARVIX"));
  p.setFont(ToolFont(8));
  p.drawText(QRect(8, 36, 234, 22), Qt::AlignLeft | Qt::AlignVCenter,
             g_demoBanner ? QStringLiteral("DEMO \u2013 wagi symulowane") : QStringLiteral("serwis sieci wag"));
  p.end();
  return QPixmap::fromImage(image);
}
