#include "shell/typing_limit.h"

#include <QLineEdit>

TypingLimit::TypingLimit(QLineEdit* box, int limit) : QValidator(box), box_(box), limit_(limit) {}

QValidator::State TypingLimit::validate(QString& input, int& /*pos*/) const {
  // The box still holds the text before the edit: refuse only growth past the limit.
  if (input.size() <= limit_ || input.size() <= box_->text().size()) return Acceptable;
  return Invalid;
}

void SetTypingLimit(QLineEdit* box, int limit) { box->setValidator(new TypingLimit(box, limit)); }
