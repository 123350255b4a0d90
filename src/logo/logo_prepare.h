#pragma once
#include <QDialog>
#include <QImage>
#include <functional>
#include <vector>

#include "logo/logo_text.h"
#include "logo/picture/logo_picture.h"

class QCheckBox;
class QFontComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;

class QFileDialog;
// Asks the operator where to save the bitmap with the dialog set up for it (Qt's own, in the
// picture's folder, ".bmp" added to a name typed without it before the dialog asks whether
// to replace a file of that name); an empty path means cancelled.
using LogoSaveChooser = std::function<QString(QFileDialog& dialog)>;
// Replaces running the dialog (tests); null puts it back.
void SetLogoSaveChooser(LogoSaveChooser chooser);

// The preparation step of a logo window: a picture, or typed text, made into the black
// and white logo the scale prints, shown at 1:1 and enlarged while the operator chooses
// the fit, the threshold or dithering and the negative. Nothing goes to a scale from
// here: "Wyślij" hands the rows to the window.
class LogoPrepareDialog : public QDialog {
  Q_OBJECT
 public:
  // A picture read with ReadLogoSource from the file at `path` for a logo of `rows` rows.
  LogoPrepareDialog(int rows, const QImage& grey, const QString& path, QWidget* parent);
  // Typed text ("Logo z tekstu").
  LogoPrepareDialog(int rows, QWidget* parent);

  const std::vector<LogoRow>& Rows() const { return rows_; }
  LogoStyle Style() const;
  // The threshold the rows were made with (Otsu's when "auto").
  int ThresholdUsed() const { return thresholdUsed_; }

  // "Wyślij": the rows to send; the dialog closes first.
  std::function<void(const std::vector<LogoRow>&)> onSend;
  // A message for the operator (a bitmap that could not be written).
  std::function<void(const QString&)> onRefuse;

  QLabel* Actual;    // what prints, 1:1
  QLabel* Enlarged;  // the same, each dot a square of Zoom() screen pixels
  QRadioButton* FitContain;
  QRadioButton* FitCover;
  QRadioButton* FitStretch;
  QSlider* Threshold;
  QCheckBox* AutoThreshold;
  QLabel* ThresholdValue;
  QCheckBox* Dither;
  QCheckBox* Invert;
  // Text only (null for a picture).
  QLineEdit* Line1 = nullptr;
  QLineEdit* Line2 = nullptr;
  QFontComboBox* Font = nullptr;
  QSpinBox* TextHeight = nullptr;
  // Shown while the text came out smaller than asked: wider than the logo at that height.
  QLabel* TextNote = nullptr;
  QPushButton* SendButton;
  QPushButton* SaveButton;
  QPushButton* CancelButton;

  int Zoom() const { return rows_count_ == kSmallLogoRows ? 3 : 2; }

 private:
  LogoPrepareDialog(int rows, QWidget* parent, bool text);
  // The grey picture changed (a new text): fit it again.
  void Refit();
  // Black and white again from the fitted picture, and the previews.
  void Update();
  void Save();
  void DrawText();

  int rows_count_;
  QString folder_;  // of the picture; where "Zapisz jako BMP" starts
  QImage grey_;
  FittedLogo fitted_;
  std::vector<LogoRow> rows_;
  int thresholdUsed_ = 0;
  bool updating_ = false;
};
