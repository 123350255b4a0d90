#include "shell/typing_limit.h"

#include <QBackingStore>
#include <QHash>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPaintEvent>
#include <algorithm>
#include <optional>

TypingLimit::TypingLimit(QLineEdit* box, int limit) : QValidator(box), box_(box), limit_(limit) {
  // The box already holds the edited text while it asks; remember the text before it.
  accepted_ = box->text();
  connect(box, &QLineEdit::textChanged, this, [this](const QString& text) { accepted_ = text; });
}

QValidator::State TypingLimit::validate(QString& input, int& pos) const {
  // Text the program sets is never cut (the box is not "modified" then); of the
  // operator's edits only growth past the limit is refused, so a longer text can be shortened.
  const qsizetype allowed = std::max<qsizetype>(limit_, accepted_.size());
  if (!box_->isModified() || input.size() <= allowed) return Acceptable;
  // A paste (or a drop) that would grow past the limit keeps as much of its start as
  // fits, as a box with a length limit does. The inserted text ends at the cursor,
  // and it is at least as long as the growth, so only inserted characters are cut.
  qsizetype excess = input.size() - allowed;
  if (excess > pos) return Invalid;
  // Never keep half of a surrogate pair.
  if (pos - excess > 0 && input.at(pos - excess - 1).isHighSurrogate()) ++excess;
  if (excess > pos) return Invalid;
  const QString cut = QString(input).remove(pos - excess, excess);
  // Nothing of the insertion left (a key typed at the limit): refused as before, which
  // keeps the box's undo history.
  if (cut == accepted_) return Invalid;
  input = cut;
  pos -= static_cast<int>(excess);
  return Acceptable;
}

void SetTypingLimit(QLineEdit* box, int limit) { box->setValidator(new TypingLimit(box, limit)); }

namespace {

// Everything a box's paint depends on, its text taken without the spaces at its end (and
// whether it has any): spaces added after a space change nothing it shows.
struct BoxLook {
  QString text;
  bool trailingSpace = false;
  int cursor = 0;
  bool selection = false, focus = false, enabled = false, readOnly = false, underMouse = false, active = false;
  bool frame = false, placeholderShown = false, masked = false, clearButton = false;
  int echo = 0, alignment = 0, direction = 0;
  QSize size;
  qint64 palette = 0;
  QFont font;
  qreal ratio = 1.0;
  bool operator==(const BoxLook&) const = default;
};

BoxLook LookOf(const QLineEdit* box) {
  BoxLook look;
  const QString text = box->text();
  qsizetype end = text.size();
  while (end > 0 && text.at(end - 1) == QLatin1Char(' ')) --end;
  look.text = text.left(end);
  look.trailingSpace = end < text.size();
  look.cursor = box->cursorPosition();
  look.selection = box->hasSelectedText();
  look.focus = box->hasFocus();
  look.enabled = box->isEnabled();
  look.readOnly = box->isReadOnly();
  look.underMouse = box->underMouse();
  look.active = box->isActiveWindow();
  look.frame = box->hasFrame();
  look.placeholderShown = text.isEmpty() && !box->placeholderText().isEmpty();
  look.masked = !box->inputMask().isEmpty();
  look.clearButton = box->isClearButtonEnabled();
  look.echo = box->echoMode();
  look.alignment = static_cast<int>(box->alignment());
  look.direction = box->layoutDirection();
  look.size = box->size();
  look.palette = box->palette().cacheKey();
  look.font = box->font();
  look.ratio = box->devicePixelRatioF();
  return look;
}

// A box whose text only gets more spaces after a space looks as before, yet Qt lays the
// whole text out again to paint it (a "Nadaj" pads every text box, and the paint of nine
// boxes cost more than the nine frames). The box's pixels are kept from the window's
// picture before the text changes and put back at its next paint instead.
class PaddingKeeper : public QObject {
 public:
  explicit PaddingKeeper(QLineEdit* box) : QObject(box), box_(box) {
    box->installEventFilter(this);
    Keepers().insert(box, this);
  }
  ~PaddingKeeper() override { Keepers().remove(box_); }

  // The box's keeper, made with its first text; a lookup by property name costs more than
  // the rest of a text that does not change.
  static PaddingKeeper* Of(QLineEdit* box) {
    if (PaddingKeeper* keeper = Keepers().value(box)) return keeper;
    return new PaddingKeeper(box);
  }

  // Before spaces are added to the box's text: keeps what the box shows, if the window's
  // picture holds it and spaces at the end can show nothing.
  void KeepShown() {
    kept_ = QImage();
    const BoxLook now = LookOf(box_);
    if (!painted_ || !(now == *painted_) || !now.trailingSpace || now.cursor != 0 || now.focus || now.selection ||
        now.masked || now.clearButton || now.echo != QLineEdit::Normal || now.direction != Qt::LeftToRight ||
        (box_->alignment() & Qt::AlignHorizontal_Mask) != Qt::AlignLeft || now.ratio != 1.0 || !box_->isVisible())
      return;
    const QFont& font = now.font;
    if (font.underline() || font.strikeOut() || font.overline()) return;
    QBackingStore* store = box_->window()->backingStore();
    QPaintDevice* device = store != nullptr ? store->paintDevice() : nullptr;
    if (device == nullptr || device->devType() != QInternal::Image) return;
    const QImage& picture = *static_cast<const QImage*>(device);
    const QRect at(box_->mapTo(box_->window(), QPoint(0, 0)), box_->size());
    if (picture.devicePixelRatio() != 1.0 || !picture.rect().contains(at)) return;
    kept_ = picture.copy(at);
    keptLook_ = now;
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != box_ || event->type() != QEvent::Paint) return false;
    const BoxLook now = LookOf(box_);
    const bool putBack = !kept_.isNull() && now == keptLook_;
    if (putBack) {
      QPainter painter(box_);
      painter.setCompositionMode(QPainter::CompositionMode_Source);
      painter.drawImage(QPoint(0, 0), kept_);
    }
    kept_ = QImage();
    painted_ = now;
    return putBack;
  }

 private:
  static QHash<const QLineEdit*, PaddingKeeper*>& Keepers() {
    static QHash<const QLineEdit*, PaddingKeeper*> keepers;
    return keepers;
  }

  QLineEdit* box_;
  std::optional<BoxLook> painted_;  // as the box was at its last paint
  QImage kept_;
  BoxLook keptLook_;
};

bool SpacesOnlyAdded(const QString& before, const QString& after) {
  if (after.size() <= before.size() || !after.startsWith(before)) return false;
  for (qsizetype i = before.size(); i < after.size(); ++i)
    if (after.at(i) != QLatin1Char(' ')) return false;
  return true;
}

}  // namespace

void SetBoxText(QLineEdit* box, const QString& text) {
  // The same text again would repaint the box for nothing: a read of many boxes mostly
  // finds what they show.
  const QString shown = box->text();
  PaddingKeeper* keeper = PaddingKeeper::Of(box);
  if (shown != text) {
    if (SpacesOnlyAdded(shown, text)) keeper->KeepShown();
    box->setText(text);
  }
  box->setCursorPosition(0);
}
