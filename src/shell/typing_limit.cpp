#include "shell/typing_limit.h"

#include <QLineEdit>

TypingLimit::TypingLimit(QLineEdit* box, int limit) : QValidator(box), box_(box), limit_(limit) {
  // The box already holds the edited text while it asks; remember the length before it.
  accepted_ = box->text().size();
  connect(box, &QLineEdit::textChanged, this, [this](const QString& text) { accepted_ = text.size(); });
}

QValidator::State TypingLimit::validate(QString& input, int& /*pos*/) const {
  // Text the program sets is never cut (the box is not "modified" then); of the
  // operator's edits only growth past the limit is refused, so a longer text can be shortened.
  if (!box_->isModified() || input.size() <= limit_ || input.size() <= accepted_) return Acceptable;
  return Invalid;
}

void SetTypingLimit(QLineEdit* box, int limit) { box->setValidator(new TypingLimit(box, limit)); }
