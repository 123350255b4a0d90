#pragma once
#include <QValidator>

class QLineEdit;

// A typing limit that limits typing only: text the program puts into the box
// may be longer, and the operator can still shorten it. A paste longer than the
// room left is cut to fit.
class TypingLimit : public QValidator {
 public:
  TypingLimit(QLineEdit* box, int limit);
  State validate(QString& input, int& pos) const override;

 private:
  QLineEdit* box_;
  int limit_;
  QString accepted_;  // the box's text before the edit under validation
};

void SetTypingLimit(QLineEdit* box, int limit);

// Puts text into a box showing its start, not its end: a read or a write can leave
// more in the box than it shows (a header line with 24 spaces appended).
void SetBoxText(QLineEdit* box, const QString& text);
