#include "shell/typing_limit.h"

#include <QLineEdit>

TypingLimit::TypingLimit(QLineEdit* box, int limit)
    : QValidator(box), box_(box), limit_(limit), before_(static_cast<int>(box->text().size())) {
  connect(box, &QLineEdit::textChanged, this, [this](const QString& text) { before_ = static_cast<int>(text.size()); });
}

QValidator::State TypingLimit::validate(QString& input, int& /*pos*/) const {
  // setText clears the undo history before it validates: text set by the program is
  // never refused (a refusal there would also keep the box from undoing later edits).
  if (!box_->isUndoAvailable()) return Acceptable;
  // An edit may shorten any text and lengthen it only up to the limit.
  if (input.size() <= limit_ || input.size() <= before_) return Acceptable;
  return Invalid;
}

void SetTypingLimit(QLineEdit* box, int limit) { box->setValidator(new TypingLimit(box, limit)); }
