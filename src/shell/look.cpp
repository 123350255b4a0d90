#include "shell/look.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <map>
#include <tuple>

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
    if (element == PE_PanelLineEdit && DrawCachedPanel(element, option, painter, widget)) return;
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }

  // A box's rounded, smoothed frame costs more to draw than its text, and a box is drawn
  // again whenever its text changes: the frame is drawn once per size, state and palette
  // and then copied.
  bool DrawCachedPanel(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const {
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    const QSize size = option->rect.size();
    if (frame == nullptr || size.isEmpty() || size.width() > 2048 || size.height() > 512 ||
        painter->transform().type() > QTransform::TxTranslate)
      return false;
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    const PanelKey key{element,
                       size.width(),
                       size.height(),
                       static_cast<unsigned>(option->state),
                       option->direction,
                       option->palette.cacheKey(),
                       frame->lineWidth,
                       static_cast<int>(frame->features),
                       ratio};
    auto it = panels_.find(key);
    if (it == panels_.end()) {
      // Boxes come in a few sizes; a window system that keeps changing them gets a fresh start.
      if (panels_.size() >= kMaxPanels) panels_.clear();
      QPixmap picture(size * ratio);
      picture.setDevicePixelRatio(ratio);
      picture.fill(Qt::transparent);
      QPainter p(&picture);
      QStyleOptionFrame at(*frame);
      at.rect = QRect(QPoint(0, 0), size);
      QProxyStyle::drawPrimitive(element, &at, &p, widget);
      p.end();
      it = panels_.emplace(key, std::move(picture)).first;
    }
    painter->drawPixmap(option->rect.topLeft(), it->second);
    return true;
  }

  // A button's caption is laid out anew at each paint; the row test paints a button before
  // every probe. The caption is drawn once per text, size, font, colours and state, then copied.
  bool DrawCachedLabel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    const QSize size = option->rect.size();
    if (button == nullptr || !button->icon.isNull() || size.isEmpty() || size.width() > 2048 ||
        size.height() > 512 || painter->transform().type() > QTransform::TxTranslate)
      return false;
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    const QPalette& pal = option->palette;
    const LabelKey key{button->text,
                       painter->font().key(),
                       size.width(),
                       size.height(),
                       static_cast<unsigned>(option->state),
                       option->direction,
                       static_cast<int>(button->features),
                       pal.color(QPalette::Normal, QPalette::ButtonText).rgba(),
                       pal.color(QPalette::Disabled, QPalette::ButtonText).rgba(),
                       pal.color(QPalette::Disabled, QPalette::Light).rgba(),
                       ratio};
    auto it = labels_.find(key);
    if (it == labels_.end()) {
      if (labels_.size() >= kMaxLabels) labels_.clear();
      // A caption wider than its place spills over it: that one is drawn afresh each time.
      const QSize text = QFontMetrics(painter->font()).size(Qt::TextShowMnemonic, button->text);
      QPixmap picture;
      if (text.width() <= size.width() && text.height() <= size.height()) {
        picture = QPixmap(size * ratio);
        picture.setDevicePixelRatio(ratio);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setFont(painter->font());
        p.setLayoutDirection(painter->layoutDirection());
        QStyleOptionButton at(*button);
        at.rect = QRect(QPoint(0, 0), size);
        QProxyStyle::drawControl(CE_PushButtonLabel, &at, &p, widget);
      }
      it = labels_.emplace(key, std::move(picture)).first;
    }
    if (it->second.isNull()) return false;
    painter->drawPixmap(option->rect.topLeft(), it->second);
    return true;
  }

  struct LabelKey {
    QString text, font;
    int width, height;
    unsigned state;
    int direction, features;
    QRgb text0, text1, light;
    qreal ratio;
    bool operator<(const LabelKey& o) const {
      return std::tie(text, font, width, height, state, direction, features, text0, text1, light, ratio) <
             std::tie(o.text, o.font, o.width, o.height, o.state, o.direction, o.features, o.text0, o.text1, o.light,
                      o.ratio);
    }
  };
  static constexpr std::size_t kMaxLabels = 1024;
  mutable std::map<LabelKey, QPixmap> labels_;

  struct PanelKey {
    int element, width, height;
    unsigned state;
    int direction;
    qint64 palette;
    int lineWidth, features;
    qreal ratio;
    auto operator<=>(const PanelKey&) const = default;
  };
  static constexpr std::size_t kMaxPanels = 256;
  mutable std::map<PanelKey, QPixmap> panels_;

  // The focused button carries a dotted frame just inside its edge, whatever its fill:
  // the style's own mark is pale blue, lost on the menu's blue and on painted buttons.
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_PushButtonLabel && DrawCachedLabel(option, painter, widget)) return;
    QProxyStyle::drawControl(element, option, painter, widget);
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
