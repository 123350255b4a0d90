#include "shell/look.h"

#include <QAbstractItemView>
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
#include <functional>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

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
const char* const kOwnBackground = "tarvixOwnBackground";
}  // namespace

// The fill rides on the button, not on its palette: each palette change makes Qt work out
// afresh, at the next paint, which of the window's controls cover others (124 in the grid).
void PaintButton(QPushButton* button, const QColor& colour) {
  const QVariant fill = button->property(kFlatFill);
  if (fill.isValid() && fill.value<QColor>() == colour) return;
  button->setProperty(kFlatFill, colour);
  button->update();
}

void PaintButtonFace(QPushButton* button) {
  if (!button->property(kFlatFill).isValid()) return;
  button->setProperty(kFlatFill, QVariant());
  button->update();
}

void PaintOwnBackground(QWidget* control) {
  control->setProperty(kOwnBackground, true);
  control->setAttribute(Qt::WA_OpaquePaintEvent);
}

namespace {
// The flat fill of a painted button; invalid for a button in its face.
QColor FlatFill(const QWidget* widget) {
  return widget != nullptr ? widget->property(kFlatFill).value<QColor>() : QColor();
}
}  // namespace

// Styles shade the palette's button colour into a gradient; a painted button is
// filled flat so that it shows exactly its colour.
class FlatFillStyle : public QProxyStyle {
 public:
  using QProxyStyle::QProxyStyle;
  using QProxyStyle::polish;

  // Polishing a widget makes Qt work out afresh whether it covers all it paints.
  void polish(QWidget* widget) override {
    QProxyStyle::polish(widget);
    if (widget->property(kOwnBackground).toBool()) widget->setAttribute(Qt::WA_OpaquePaintEvent);
  }

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    if (element == PE_PanelButtonCommand && FlatFill(widget).isValid()) {
      painter->save();
      painter->fillRect(option->rect.adjusted(1, 1, -1, -1), FlatFill(widget));
      painter->setPen(option->palette.color(QPalette::Shadow));
      painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
      painter->restore();
      return;
    }
    if (element == PE_PanelLineEdit) {
      if (DrawCopiedPanel(element, option, painter, widget)) return;
      if (widget != nullptr && widget->testAttribute(Qt::WA_OpaquePaintEvent))
        painter->fillRect(option->rect, option->palette.window());
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
  }

  // Group boxes are drawn again under every box in them that changes.
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                          const QWidget* widget) const override {
    if (control == CC_GroupBox && DrawCopiedGroupBox(option, painter, widget)) return;
    QProxyStyle::drawComplexControl(control, option, painter, widget);
  }

  // A key for a picture: the bytes of every value it depends on.
  class PictureKey {
   public:
    PictureKey() { bytes_.reserve(192); }
    template <typename T>
      requires std::is_arithmetic_v<T>
    PictureKey& operator<<(T value) {
      bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
      return *this;
    }
    PictureKey& operator<<(const QString& text) {
      *this << text.size();
      bytes_.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
      return *this;
    }
    PictureKey& operator<<(const QColor& colour) { return *this << colour.rgba(); }
    const QByteArray& Bytes() const { return bytes_; }

   private:
    QByteArray bytes_;
  };

  // What the style draws for option, made once per key into a see-through picture of the
  // option's size and copied after: box frames, captions and group boxes cost more to draw
  // than to copy, and are drawn again whenever a box's text changes. draw may decline (a
  // caption wider than its place spills over it); false then, and the caller draws afresh.
  // A picture that covers all of its place (ground, a solid colour under all of it) is made
  // without see-through pixels, and is copied as it is rather than blended.
  bool DrawCopied(PictureKey& key, const QStyleOption* option, QPainter* painter,
                  const std::function<bool(QPainter&, QRect)>& draw, const QColor& ground = QColor()) const {
    const QSize size = option->rect.size();
    if (size.isEmpty() || size.width() > 2048 || size.height() > 1024 ||
        painter->transform().type() > QTransform::TxTranslate)
      return false;
    const qreal ratio = painter->device() != nullptr ? painter->device()->devicePixelRatioF() : 1.0;
    key << size.width() << size.height() << static_cast<unsigned>(option->state) << static_cast<int>(option->direction)
        << ratio << FontKey(painter->font()) << static_cast<int>(painter->layoutDirection());
    auto it = pictures_.find(key.Bytes());
    if (it == pictures_.end()) {
      // A few sizes and states come back again and again; anything else gets a fresh start.
      if (pictures_.size() >= kMaxPictures) pictures_.clear();
      const bool opaque = ground.isValid() && ground.alpha() == 255;
      QImage picture(size * ratio, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
      picture.setDevicePixelRatio(ratio);
      picture.fill(opaque ? ground : QColor(Qt::transparent));
      QPainter p(&picture);
      p.setFont(painter->font());
      p.setLayoutDirection(painter->layoutDirection());
      const bool drawn = draw(p, QRect(QPoint(0, 0), size));
      p.end();
      it = pictures_.emplace(key.Bytes(), drawn ? QPixmap::fromImage(std::move(picture)) : QPixmap()).first;
    }
    if (it->second.isNull()) return false;
    painter->drawPixmap(option->rect.topLeft(), it->second);
    return true;
  }

  // QFont::key() spells the whole font out each time; the same few fonts come again and
  // again (a window's own, and the larger ones of a few boxes).
  const QString& FontKey(const QFont& font) const {
    for (const auto& [known, key] : fontKeys_)
      if (known == font) return key;
    if (fontKeys_.size() >= kMaxFontKeys) fontKeys_.clear();
    fontKeys_.emplace_back(font, font.key());
    return fontKeys_.back().second;
  }

  // A whole button, face or painted, caption and focus mark included: the grid of the row
  // test repaints a button at every answer.
  bool DrawCopiedButton(const QStyleOption* option, QPainter* painter, const QWidget* widget) const {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (button == nullptr || !button->icon.isNull()) return false;
    const QColor fill = FlatFill(widget);
    const bool ownBackground = widget != nullptr && widget->testAttribute(Qt::WA_OpaquePaintEvent);
    const QBrush& window = option->palette.window();
    PictureKey key;
    key << -3 << button->text << static_cast<int>(button->features) << option->palette.cacheKey()
        << (fill.isValid() ? fill.rgba() : 0u) << fill.isValid() << ownBackground;
    return DrawCopied(
        key, option, painter,
        [&](QPainter& p, QRect rect) {
          QStyleOptionButton at(*button);
          at.rect = rect;
          DrawControlAfresh(CE_PushButton, &at, &p, widget);
          return true;
        },
        ownBackground && window.style() == Qt::SolidPattern ? window.color() : QColor());
  }

  bool DrawCopiedPanel(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const {
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    if (frame == nullptr) return false;
    const bool ownBackground = widget != nullptr && widget->testAttribute(Qt::WA_OpaquePaintEvent);
    const QBrush& window = option->palette.window();
    PictureKey key;
    key << static_cast<int>(element) << option->palette.cacheKey() << frame->lineWidth << frame->midLineWidth
        << static_cast<int>(frame->features) << ownBackground;
    return DrawCopied(
        key, option, painter,
        [&](QPainter& p, QRect rect) {
          QStyleOptionFrame at(*frame);
          at.rect = rect;
          if (ownBackground) p.fillRect(rect, window);
          QProxyStyle::drawPrimitive(element, &at, &p, widget);
          return true;
        },
        ownBackground && window.style() == Qt::SolidPattern ? window.color() : QColor());
  }

  bool DrawCopiedLabel(const QStyleOption* option, QPainter* painter, const QWidget* widget) const {
    const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
    if (button == nullptr || !button->icon.isNull()) return false;
    // The colours, not the palette's key: a painted button gets a palette of its own each time.
    const QPalette& pal = option->palette;
    PictureKey key;
    key << -1 << button->text << static_cast<int>(button->features) << pal.color(QPalette::Normal, QPalette::ButtonText)
        << pal.color(QPalette::Disabled, QPalette::ButtonText) << pal.color(QPalette::Disabled, QPalette::Light);
    return DrawCopied(key, option, painter, [&](QPainter& p, QRect rect) {
      const QSize text = QFontMetrics(p.font()).size(Qt::TextShowMnemonic, button->text);
      if (text.width() > rect.width() || text.height() > rect.height()) return false;
      QStyleOptionButton at(*button);
      at.rect = rect;
      QProxyStyle::drawControl(CE_PushButtonLabel, &at, &p, widget);
      return true;
    });
  }

  bool DrawCopiedGroupBox(const QStyleOptionComplex* option, QPainter* painter, const QWidget* widget) const {
    const auto* group = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
    if (group == nullptr) return false;
    PictureKey key;
    key << -2 << group->text << option->palette.cacheKey() << static_cast<int>(group->features)
        << static_cast<int>(group->textAlignment) << group->textColor << group->lineWidth << group->midLineWidth
        << static_cast<int>(group->subControls) << static_cast<int>(group->activeSubControls);
    return DrawCopied(key, option, painter, [&](QPainter& p, QRect rect) {
      QStyleOptionGroupBox at(*group);
      at.rect = rect;
      QProxyStyle::drawComplexControl(CC_GroupBox, &at, &p, widget);
      return true;
    });
  }

  static constexpr std::size_t kMaxPictures = 1024;
  mutable std::map<QByteArray, QPixmap> pictures_;
  static constexpr std::size_t kMaxFontKeys = 16;
  mutable std::vector<std::pair<QFont, QString>> fontKeys_;

  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override {
    if (element == CE_PushButton && DrawCopiedButton(option, painter, widget)) return;
    DrawControlAfresh(element, option, painter, widget);
  }

  // The focused button carries a dotted frame just inside its edge, whatever its fill:
  // the style's own mark is pale blue, lost on the menu's blue and on painted buttons.
  void DrawControlAfresh(ControlElement element, const QStyleOption* option, QPainter* painter,
                         const QWidget* widget) const {
    if (element == CE_PushButtonLabel && DrawCopiedLabel(option, painter, widget)) return;
    // A button that paints its own background stands on its window's plain background.
    if (element == CE_PushButton && widget != nullptr && widget->testAttribute(Qt::WA_OpaquePaintEvent))
      painter->fillRect(option->rect, option->palette.window());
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

QColor ButtonColour(const QPushButton* button) {
  const QColor fill = FlatFill(button);
  return fill.isValid() ? fill : button->palette().color(QPalette::Button);
}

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
