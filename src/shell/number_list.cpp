/*
 * Makes combo boxes of numbers choosable by typing. FillNumberList makes a list editable, with a
 * NumberValidator that bounds the digits and a textEdited handler that moves the current item to a
 * whole typed number. TypedChoice and NumberRefusal read that validator back through ValidatorOf,
 * to turn the text into an item position or to say why there is none. A position is always taken
 * as the number minus first, the order FillNumberList adds the items in. For lists that stay
 * choose-only, LetNumberBeTyped installs NumberKeys, which gathers quickly typed digits and picks
 * the item whose text ends in that number.
 */
#include "shell/number_list.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStringList>

namespace {
constexpr int kVisibleItems = 15;

// An empty text counts as all digits, so callers that need a number check for emptiness or range
// themselves.
bool AllDigits(const QString& text) {
  for (QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

// The number an item's text ends in, or -1.
int TrailingNumber(const QString& text) {
  // Walks back from the end over ASCII digits: "grupa towarowa27" gives 27 and "007" gives 7,
  // while "abc" or a run of more than six digits gives -1.
  qsizetype start = text.size();
  while (start > 0 && text.at(start - 1) >= QLatin1Char('0') && text.at(start - 1) <= QLatin1Char('9')) --start;
  if (start == text.size() || text.size() - start > 6) return -1;
  return text.mid(start).toInt();
}

class NumberKeys : public QObject {
 public:
  explicit NumberKeys(QComboBox* list) : QObject(list), list_(list) {}

  bool eventFilter(QObject* /*watched*/, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const QString digit = key->text();
    if (digit.size() != 1 || digit.at(0) < QLatin1Char('0') || digit.at(0) > QLatin1Char('9') ||
        (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0)
      return false;
    // Digits further apart than the platform's keyboard input interval start a new number; an
    // invalid timer means no digit has been typed yet.
    if (!typing_.isValid() || typing_.elapsed() > QApplication::keyboardInputInterval()) typed_.clear();
    typing_.restart();
    typed_ += digit;
    // With items 1 to 31, a quick "2" "7" gives "27" and item 27; "4" "5" gives "45", which no
    // item has, so the search starts over with "5".
    int item = ItemNumbered(typed_);
    if (item < 0) {
      typed_ = digit;
      item = ItemNumbered(typed_);
    }
    // The key is consumed even when nothing matches, so the choice then stays as it was.
    if (item >= 0) list_->setCurrentIndex(item);
    return true;  // never Qt's search by first character
  }

 private:
  // The first item whose trailing number equals the digits wins, so a later item with the same
  // number is never reached this way.
  int ItemNumbered(const QString& digits) const {
    if (digits.size() > 6) return -1;
    const int n = digits.toInt();
    for (int i = 0; i < list_->count(); ++i)
      if (TrailingNumber(list_->itemText(i)) == n) return i;
    return -1;
  }

  QComboBox* list_;
  QString typed_;
  QElapsedTimer typing_;
};

// Null for a choose-only list or for one whose validator is not a NumberValidator; callers then
// fall back to the plain current index or the nothing-chosen message.
const NumberValidator* ValidatorOf(const QComboBox* list) {
  return list->isEditable() ? dynamic_cast<const NumberValidator*>(list->validator()) : nullptr;
}
}  // namespace

// digits_ is the length of last in decimal: last 31 gives 2, so a third digit is refused as it is
// typed.
NumberValidator::NumberValidator(int first, int last, QObject* parent)
    : QValidator(parent), first_(first), last_(last), digits_(static_cast<int>(QString::number(last).size())) {}

QValidator::State NumberValidator::validate(QString& input, int& /*pos*/) const {
  // Invalid makes the line edit reject the keystroke, while an empty or out-of-range text is only
  // Intermediate and may stay in the box until sending refuses it. With 1 to 31, "45" is
  // Intermediate, "123" is Invalid and "07" is Acceptable.
  if (input.size() > digits_ || !AllDigits(input)) return Invalid;
  return Number(input) >= 0 ? Acceptable : Intermediate;
}

int NumberValidator::Number(const QString& text) const {
  if (text.isEmpty() || text.size() > digits_ || !AllDigits(text)) return -1;
  const int n = text.toInt();
  return n >= first_ && n <= last_ ? n : -1;
}

void FillNumberList(QComboBox* list, int first, int last) {
  QStringList numbers;
  numbers.reserve(last - first + 1);
  for (int n = first; n <= last; ++n) numbers << QString::number(n);
  list->clear();
  // Made editable before the validator is set, since QComboBox hands the validator to its line
  // edit, which exists only once the list is editable.
  list->setEditable(true);
  // Qt's completer would complete "1" to the next item that starts with it.
  list->setCompleter(nullptr);
  // NoInsert keeps Enter from adding the typed text as a new item, so the items stay first to last
  // in order and a position stays the number minus first.
  list->setInsertPolicy(QComboBox::NoInsert);
  list->setValidator(new NumberValidator(first, last, list));
  list->addItems(numbers);
  list->setCurrentIndex(0);
  ShowFifteenAtATime(list);

  // A whole number typed chooses its item at once, so the list and the frames agree.
  QLineEdit* edit = list->lineEdit();
  edit->setAccessibleName(list->accessibleName());
  // textEdited fires only for the operator's edits, not for the text that setCurrentIndex writes,
  // so choosing the item here does not run this handler again.
  QObject::connect(edit, &QLineEdit::textEdited, list, [list, edit](const QString& text) {
    const NumberValidator* v = ValidatorOf(list);
    if (v == nullptr) return;
    const int n = v->Number(text);
    // Only a text the item shows as it is ("7", not "07"), so the operator's text stays.
    if (n < 0 || text != QString::number(n) || list->currentIndex() == n - v->First()) return;
    // setCurrentIndex rewrites the edit text and moves the cursor; the text is the same, so only
    // the cursor needs putting back.
    const int cursor = edit->cursorPosition();
    list->setCurrentIndex(n - v->First());
    edit->setCursorPosition(cursor);
  });
}

int TypedChoice(QComboBox* list) {
  const NumberValidator* v = ValidatorOf(list);
  if (v == nullptr) return list->currentIndex();
  // With first 1 and 31 items, "7" gives position 6; the count check catches a list whose items no
  // longer reach the validator's last.
  const int n = v->Number(list->currentText());
  if (n < 0) return -1;
  const int position = n - v->First();
  if (position >= list->count()) return -1;
  // Choosing the item keeps the list's current index in step with the number that is sent.
  if (list->currentIndex() != position) list->setCurrentIndex(position);
  return position;
}

QString NumberRefusal(const QString& label, const QComboBox* list) {
  const NumberValidator* v = ValidatorOf(list);
  const QString text = list->currentText();
  // An empty text, or a list without a NumberValidator, gets the message that nothing was chosen
  // or typed; any other text is reported as out of range.
  if (v == nullptr || text.isEmpty())
    return QStringLiteral("Na liście „%1” nie wybrano ani nie wpisano numeru. Wybierz go z listy albo wpisz.")
        .arg(label);
  const int first = v->First();
  // The range shown comes from first and the item count: first 1 with 31 items reads 1 to 31.
  const int last = first + list->count() - 1;
  return QStringLiteral("Numer „%1” w polu „%2” jest spoza zakresu: wpisz liczbę od %3 do %4 albo wybierz ją "
                        "z listy.")
      .arg(text, label, QString::number(first), QString::number(last));
}

// The filter's QObject parent is the list, which owns and deletes it.
void LetNumberBeTyped(QComboBox* list) { list->installEventFilter(new NumberKeys(list)); }

// Setting the style sheet replaces any style sheet the list had before.
void ShowFifteenAtATime(QComboBox* list) {
  list->setMaxVisibleItems(kVisibleItems);
  // Fusion shows the whole list around the chosen item, ignoring the limit, unless the
  // popup is the plain list view.
  list->setStyleSheet(QStringLiteral("QComboBox { combobox-popup: 0; }"));
}
