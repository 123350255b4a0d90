#include "shell/keys.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QPushButton>
#include <algorithm>

namespace {
class EnterPressesButton : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
    if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    auto* button = qobject_cast<QPushButton*>(watched);
    if (button == nullptr || button->autoDefault() || button->isDefault() || !button->isEnabled()) return false;
    // Held down, Enter presses once, as Space does.
    if (!key->isAutoRepeat()) button->click();
    return true;
  }
};

// A control the operator tabs to, not a part inside one (a list's edit field or popup,
// a scroll bar).
bool TabStop(const QWidget* window, const QWidget* w) {
  if (!(w->focusPolicy() & Qt::TabFocus) || !w->isVisibleTo(window)) return false;
  for (const QWidget* p = w->parentWidget(); p != nullptr && p != window; p = p->parentWidget())
    if (qobject_cast<const QComboBox*>(p) != nullptr || p->inherits("QAbstractScrollArea") ||
        p->inherits("QAbstractSpinBox"))
      return false;
  return !w->inherits("QComboBoxPrivateContainer") && !w->objectName().startsWith(QLatin1String("qt_"));
}

// Line by line from the top, left to right in a line. A control starts a new line when
// its top lies below the middle of the line's first control.
void SortAsRead(const QWidget* window, QList<QWidget*>& controls) {
  auto place = [window](const QWidget* w) { return QRect(w->mapTo(window, QPoint(0, 0)), w->size()); };
  std::stable_sort(controls.begin(), controls.end(),
                   [&](const QWidget* a, const QWidget* b) { return place(a).top() < place(b).top(); });
  QList<QList<QWidget*>> lines;
  int lineMiddle = 0;
  for (QWidget* w : controls) {
    const QRect r = place(w);
    if (lines.isEmpty() || r.top() > lineMiddle) {
      lines.append(QList<QWidget*>());
      lineMiddle = r.top() + r.height() / 2;
    }
    lines.last().append(w);
  }
  controls.clear();
  for (QList<QWidget*>& line : lines) {
    std::stable_sort(line.begin(), line.end(),
                     [&](const QWidget* a, const QWidget* b) { return place(a).left() < place(b).left(); });
    controls += line;
  }
}
}  // namespace

void LetEnterPressButtons(QApplication& app) { app.installEventFilter(new EnterPressesButton(&app)); }

QList<QWidget*> TabOrderByScreen(QWidget* window, QWidget* first, const QList<QWidget*>& entries) {
  QList<QWidget*> lead, boxes, buttons;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!TabStop(window, w) || entries.contains(w)) continue;
    if (first != nullptr && first->isAncestorOf(w))
      lead << w;
    else if (qobject_cast<QPushButton*>(w) != nullptr)
      buttons << w;
    else
      boxes << w;
  }
  SortAsRead(window, lead);
  SortAsRead(window, boxes);
  SortAsRead(window, buttons);
  return lead + boxes + entries + buttons;
}

bool MoveFocusAlong(const QList<QWidget*>& order, bool next) {
  qsizetype at = -1;
  // The focus may be on a part inside a control (a list's edit field).
  for (QWidget* w = QApplication::focusWidget(); w != nullptr && at < 0; w = w->parentWidget())
    at = order.indexOf(w);
  if (at < 0) return false;
  const qsizetype n = order.size();
  for (qsizetype step = 1; step < n; ++step) {
    QWidget* w = order[((next ? at + step : at - step) % n + n) % n];
    if (w->isEnabled() && w->isVisible() && (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return true;
    }
  }
  return true;
}
