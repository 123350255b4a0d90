#pragma once
#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QRect>

class QPushButton;
class QStyle;
class QWidget;

// Sizes and places are given in twips; the screen has 15 twips to a pixel at 96 dpi.
constexpr int Tw(int twips) { return (twips + 7) / 15; }
inline QRect TwRect(int x, int y, int w, int h) { return QRect(Tw(x), Tw(y), Tw(w), Tw(h)); }
void PlaceTw(QWidget* widget, int x, int y, int w, int h);

// Draws the pictures that stand for bytes without a printable character (U+2400 to
// U+2426), which the faces before it lack; Debian's fonts-freefont-ttf.
inline const QString kControlPicturesFamily = QStringLiteral("FreeSans");

// "MS Sans Serif" where the system has it, else its sans-serif stand-in, with the
// control pictures taken from kControlPicturesFamily.
QFont ToolFont(double points);

inline const QColor kBusyRed(255, 0, 0);
inline const QColor kAnswerGreen(0, 255, 0);
inline const QColor kMenuBlue(128, 128, 255);

// Fusion, with painted buttons filled flat in their colour, and the focused button
// marked by a dotted frame kFocusInset pixels inside its edge.
inline constexpr int kFocusInset = 2;
QStyle* MakeToolStyle();

void PaintButton(QPushButton* button, const QColor& colour);
void PaintButtonFace(QPushButton* button);
QColor ButtonColour(const QPushButton* button);
// For a button or a box straight on its window's plain background: it paints that
// background under its corners itself, so that a change of its colour or text repaints the
// control alone, not the window under it and every control beside.
void PaintOwnBackground(QWidget* control);

// The 250 x 61 banner of the menu and the command windows.
void SetBannerReadsDemo(bool demo);
QPixmap BannerPicture();
