#pragma once
#include <QImage>
#include <QRect>
#include <QString>

// A logo from typed text: the shop's name and town. Needs fonts, so a running
// QGuiApplication: the windows draw it, the command line does not.
struct LogoText {
  QString line1;
  QString line2;  // may be empty: one line
  QString family = QStringLiteral("FreeSans");
  int height = 24;  // dots from the top of the highest letter to the bottom of the lowest
};

// What the text came out as.
struct LogoTextFit {
  int height = 0;      // dots from the top of the highest letter to the bottom of the lowest
  int lineHeight = 0;  // that height shared by the lines: lines lower than kLegibleLineHeight hardly read
};
inline constexpr int kLegibleLineHeight = 8;

// The text in black on a white picture of kLogoWidth x rows dots, both lines centred on
// one another and the whole centred in the picture, `height` dots tall (less when that
// would be wider than the logo); without antialiasing below 24 dots a line, so small
// letters stay crisp.
QImage DrawLogoText(const LogoText& text, int rows, LogoTextFit* fit = nullptr);

// The dots darker than mid-grey, as a rectangle; empty when there are none.
QRect InkRect(const QImage& picture);
