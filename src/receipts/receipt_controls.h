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

// The receipt or operation number list inside its frame, filled by FillNumberList
// (shell/number_list.h): chosen from the list or typed whole.
QComboBox* MakeNumberList(QGroupBox* frame, const char* name);

// A value box inside its own captioned frame, showing initialText.
QLineEdit* MakeValueBox(QWidget* parent, const char* name, const QString& caption, const QString& initialText,
                        int x, int y, int w);

// Frame height of a value box.
inline constexpr int kValueFrameHeight = 735;
