#include "shell/typing_limit.h"

#include <QLineEdit>
#include <algorithm>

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

void SetBoxText(QLineEdit* box, const QString& text) {
  // The same text again would repaint the box for nothing: a read of many boxes mostly
  // finds what they show.
  if (box->text() != text) box->setText(text);
  box->setCursorPosition(0);
}
