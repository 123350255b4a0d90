#pragma once
#include <QValidator>

class QComboBox;

// Lists of numbers (PLU, receipt, operation): the operator picks an item or types the
// number whole. The frame bytes still come from the chosen item, so a typed number
// chooses its item, and a text that names no item leaves the list without a choice
// that may be sent.

// Digits only, no more of them than the last number has; a number outside first to
// last can be typed but is not acceptable, so that sending refuses it with a message.
class NumberValidator : public QValidator {
 public:
  NumberValidator(int first, int last, QObject* parent);
  State validate(QString& input, int& pos) const override;
  // The number the text names when it lies within first to last, else -1.
  int Number(const QString& text) const;
  int First() const { return first_; }

 private:
  int first_;
  int last_;
  int digits_;
};

// Items "first" to "last" (position 0 is first), the item "first" chosen; the number
// can be typed, with no completion to another item ("1" stays 1, never 10).
void FillNumberList(QComboBox* list, int first, int last);

// The chosen position for sending: the typed number's item, which it then chooses,
// or -1 when the text names no item (empty, out of range). A list that cannot be
// typed into gives its chosen position.
int TypedChoice(QComboBox* list);

// Why TypedChoice gave -1, naming the list by its label: "nr PLU".
QString NumberRefusal(const QString& label, const QComboBox* list);

// For a choose-only list whose items end in numbers ("12", "grupa towarowa27"): digits
// typed in quick succession choose the item with that number, so "1" chooses 1 even
// when 2 is chosen (a plain list would jump to the next item starting with "1", 10),
// and "2" "7" chooses 27. A number no item has starts over with the last digit.
void LetNumberBeTyped(QComboBox* list);

// A drop-down of about fifteen entries with a scroll bar, for lists longer than that.
void ShowFifteenAtATime(QComboBox* list);
