#pragma once
#include <QString>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QWidget;

// Controls the two receipt reading windows share. Places and sizes in twips.

// A captioned frame.
QGroupBox* MakeFrame(QWidget* parent, const QString& name, const QString& caption, int x, int y, int w,
                     int h);

// The receipt or operation number list inside its frame: choose-only, so that a
// number that is not an entry cannot be typed; typing a digit jumps to an entry.
QComboBox* MakeNumberList(QGroupBox* frame, const char* name);
// Fills "0" to last and chooses "0".
void FillNumberList(QComboBox* list, int last);

// A value box inside its own captioned frame, showing initialText.
QLineEdit* MakeValueBox(QWidget* parent, const char* name, const QString& caption, const QString& initialText,
                        int x, int y, int w);

// Frame height of a value box.
inline constexpr int kValueFrameHeight = 735;
