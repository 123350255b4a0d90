#pragma once
#include <QList>

class QApplication;
class QWidget;

// Enter and keypad Enter press the focused button, as Space does. Buttons that are a
// dialog's default (Qt's own dialogs) already do so and are left to it.
void LetEnterPressButtons(QApplication& app);

// Tab stops of a window as it reads: the lists of `first` (the scale selector), then the
// boxes, then the buttons; within each, line by line from the top, left to right in a
// line. `entries` are boxes whose order is their numbering; they follow the other boxes.
QList<QWidget*> TabOrderByScreen(QWidget* window, QWidget* first, const QList<QWidget*>& entries = {});

// Tab and Shift+Tab: moves the focus to the next (previous) control of `order` that can
// take it, round the end. False when the focus is on none of them. A window does this
// itself rather than chain its widgets: a list that can be typed into hands Tab on to
// its edit field, which would move on from a place of its own in the chain.
bool MoveFocusAlong(const QList<QWidget*>& order, bool next);
