#pragma once
#include <QValidator>

class QLineEdit;

// A typing limit that limits typing only: text the program puts into the box
// may be longer, and the operator can still shorten it.
class TypingLimit : public QValidator {
 public:
  TypingLimit(QLineEdit* box, int limit);
  State validate(QString& input, int& pos) const override;

 private:
  QLineEdit* box_;
  int limit_;
  qsizetype accepted_ = 0;
};

void SetTypingLimit(QLineEdit* box, int limit);
