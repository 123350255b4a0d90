/*
 * Builds the dialog that turns a grey picture or typed text into logo rows and shows them at 1:1
 * and enlarged. Data flows one way: DrawText (text only) renders the lines into grey_, Refit fits
 * grey_ to the logo into fitted_, and Update thresholds fitted_ into rows_ and redraws both
 * previews. Each step ends by calling the next, so a change in a control reruns only the steps
 * after it. Both public constructors first go through the shared one, which makes every control.
 * "Wyślij" hands a copy of rows_ to onSend after closing, and "Zapisz jako BMP" writes them
 * through QSaveFile.
 */
#include "logo/logo_prepare.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// Empty unless a test set it; ChooseSavePath then hands it the prepared dialog instead of running
// it.
LogoSaveChooser g_saveChooser;

// Returns the chosen path, or an empty string when the operator cancels.
QString ChooseSavePath(QWidget* parent, const QString& folder) {
  QFileDialog dialog(parent);
  // Qt's own dialog adds the suffix before it asks about replacing a file; a system
  // dialog would ask about the name as typed.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QStringLiteral("mapka (*.bmp)"));
  dialog.setDefaultSuffix(QStringLiteral("bmp"));
  // The text dialog never sets folder_, so it starts in the dialog's own default folder.
  if (!folder.isEmpty()) dialog.setDirectory(folder);
  dialog.selectFile(QStringLiteral("logo.bmp"));
  if (g_saveChooser) return g_saveChooser(dialog);
  if (dialog.exec() != QDialog::Accepted) return {};
  // value(0) gives an empty string if nothing was selected.
  return dialog.selectedFiles().value(0);
}

// Names a widget for object lookup and for accessibility, and returns it, so a widget can be made
// and named in one expression.
template <typename W>
W* Named(W* widget, const char* objectName, const QString& accessible) {
  widget->setObjectName(QLatin1String(objectName));
  widget->setAccessibleName(accessible);
  return widget;
}

QLabel* PreviewBox(QWidget* parent, const char* name, const QString& accessible, QSize size) {
  auto* box = Named(new QLabel(parent), name, accessible);
  // Two pixels more each way for the one-pixel Box frame, so the picture inside keeps exactly
  // `size` and the 1:1 preview stays 1:1.
  box->setFixedSize(size + QSize(2, 2));
  box->setAlignment(Qt::AlignCenter);
  // A thin frame shows where the logo ends against white paper.
  box->setFrameShape(QFrame::Box);
  return box;
}
}  // namespace

void SetLogoSaveChooser(LogoSaveChooser chooser) { g_saveChooser = std::move(chooser); }

// Delegates with text false, which enables the fit controls. It then keeps the picture's folder
// for Save and fits the picture it was given.
LogoPrepareDialog::LogoPrepareDialog(int rows, const QImage& grey, const QString& path, QWidget* parent)
    : LogoPrepareDialog(rows, parent, false) {
  const QFileInfo file(path);
  setWindowTitle(QStringLiteral("Przygotowanie logo – %1").arg(file.fileName()));
  folder_ = file.absolutePath();
  grey_ = grey;
  Refit();
}

// Delegates with text true; DrawText then makes the first grey picture from the default line
// "Sklep".
LogoPrepareDialog::LogoPrepareDialog(int rows, QWidget* parent) : LogoPrepareDialog(rows, parent, true) {
  setWindowTitle(QStringLiteral("Logo z tekstu"));
  DrawText();
}

LogoPrepareDialog::LogoPrepareDialog(int rows, QWidget* parent, bool text) : QDialog(parent), rows_count_(rows) {
  setObjectName(QStringLiteral("LogoPrepareDialog"));
  // Blocks only the parent window, not the whole application.
  setWindowModality(Qt::WindowModal);
  const QSize logo(kLogoWidth, rows);

  // Zoom() is 3 for the small logo and 2 otherwise, so the enlarged box is the logo's size times
  // that.
  Enlarged = PreviewBox(this, "Enlarged", QStringLiteral("podgląd powiększony"), logo * Zoom());
  Actual = PreviewBox(this, "Actual", QStringLiteral("podgląd 1:1"), logo);

  auto* right = new QVBoxLayout;
  right->addWidget(Actual, 0, Qt::AlignLeft);

  if (text) {
    auto* box = new QGroupBox(QStringLiteral("Tekst"), this);
    auto* form = new QFormLayout(box);
    Line1 = Named(new QLineEdit(box), "Line1", QStringLiteral("pierwszy wiersz"));
    Line1->setText(QStringLiteral("Sklep"));
    Line2 = Named(new QLineEdit(box), "Line2", QStringLiteral("drugi wiersz"));
    Font = Named(new QFontComboBox(box), "Font", QStringLiteral("krój pisma"));
    Font->setCurrentFont(QFont(QStringLiteral("FreeSans")));
    // The combo's editable line gets the same accessible name as the combo itself.
    if (Font->lineEdit() != nullptr) Font->lineEdit()->setAccessibleName(QStringLiteral("krój pisma"));
    TextHeight = Named(new QSpinBox(box), "TextHeight", QStringLiteral("wysokość tekstu w punktach"));
    // The text height may not exceed the logo's rows.
    TextHeight->setRange(4, rows);
    TextHeight->setValue(rows == kSmallLogoRows ? 32 : 96);
    form->addRow(QStringLiteral("pierwszy wiersz"), Line1);
    form->addRow(QStringLiteral("drugi wiersz"), Line2);
    form->addRow(QStringLiteral("krój pisma"), Font);
    form->addRow(QStringLiteral("wysokość (punkty)"), TextHeight);
    TextNote = Named(new QLabel(box), "TextNote", QStringLiteral("uwaga o zmniejszonym tekście"));
    TextNote->setWordWrap(true);
    TextNote->hide();
    form->addRow(TextNote);
    right->addWidget(box);
    // Connected only after every text field has its first value, so no DrawText runs before the
    // buttons and previews it touches exist.
    connect(Line1, &QLineEdit::textChanged, this, &LogoPrepareDialog::DrawText);
    connect(Line2, &QLineEdit::textChanged, this, &LogoPrepareDialog::DrawText);
    connect(Font, &QFontComboBox::currentFontChanged, this, &LogoPrepareDialog::DrawText);
    connect(TextHeight, &QSpinBox::valueChanged, this, &LogoPrepareDialog::DrawText);
  }

  auto* fitBox = Named(new QGroupBox(QStringLiteral("Dopasowanie"), this), "FitBox", QStringLiteral("Dopasowanie"));
  auto* fitRow = new QHBoxLayout(fitBox);
  FitContain = Named(new QRadioButton(QStringLiteral("dopasuj"), fitBox), "FitContain", QStringLiteral("dopasuj"));
  FitCover = Named(new QRadioButton(QStringLiteral("wypełnij"), fitBox), "FitCover", QStringLiteral("wypełnij"));
  FitStretch =
      Named(new QRadioButton(QStringLiteral("rozciągnij"), fitBox), "FitStretch", QStringLiteral("rozciągnij"));
  // Checked before the toggled connections are made, so no Refit runs while grey_ is still empty.
  FitContain->setChecked(true);
  for (QRadioButton* b : {FitContain, FitCover, FitStretch}) {
    fitRow->addWidget(b);
    // Switching buttons emits toggled twice, off then on; acting only on the "on" signal refits
    // once.
    connect(b, &QRadioButton::toggled, this, [this](bool on) {
      if (on) Refit();
    });
  }
  // A text is drawn to the logo's size: nothing to fit.
  fitBox->setEnabled(!text);
  right->addWidget(fitBox);

  auto* bwBox = Named(new QGroupBox(QStringLiteral("Czerń i biel"), this), "BlackWhiteBox",
                      QStringLiteral("Czerń i biel"));
  auto* bw = new QVBoxLayout(bwBox);
  auto* thresholdRow = new QHBoxLayout;
  auto* thresholdLabel = new QLabel(QStringLiteral("próg"), bwBox);
  Threshold = Named(new QSlider(Qt::Horizontal, bwBox), "Threshold", QStringLiteral("próg"));
  Threshold->setRange(0, 255);
  Threshold->setMinimumWidth(160);
  thresholdLabel->setBuddy(Threshold);
  ThresholdValue = Named(new QLabel(bwBox), "ThresholdValue", QStringLiteral("wartość progu"));
  // Wide enough for three digits, the widest value of the 0–255 range, so the row does not shift
  // as the number changes.
  ThresholdValue->setMinimumWidth(ThresholdValue->fontMetrics().horizontalAdvance(QStringLiteral("000")));
  AutoThreshold = Named(new QCheckBox(QStringLiteral("auto"), bwBox), "AutoThreshold", QStringLiteral("auto"));
  AutoThreshold->setChecked(true);
  thresholdRow->addWidget(thresholdLabel);
  thresholdRow->addWidget(Threshold, 1);
  thresholdRow->addWidget(ThresholdValue);
  thresholdRow->addWidget(AutoThreshold);
  bw->addLayout(thresholdRow);
  Dither = Named(new QCheckBox(QStringLiteral("rozpraszanie (zdjęcia)"), bwBox), "Dither",
                 QStringLiteral("rozpraszanie (zdjęcia)"));
  Invert = Named(new QCheckBox(QStringLiteral("odwróć"), bwBox), "Invert", QStringLiteral("odwróć"));
  bw->addWidget(Dither);
  bw->addWidget(Invert);
  right->addWidget(bwBox);
  right->addStretch(1);

  // Update moves the slider to show the threshold it used; updating_ keeps that move from being
  // taken as the operator's choice and unticking "auto". The blocker stops the untick from calling
  // Update a second time.
  connect(Threshold, &QSlider::valueChanged, this, [this] {
    if (updating_) return;
    // Moving the slider is choosing a threshold of one's own.
    const QSignalBlocker block(AutoThreshold);
    AutoThreshold->setChecked(false);
    Update();
  });
  connect(AutoThreshold, &QCheckBox::toggled, this, &LogoPrepareDialog::Update);
  connect(Dither, &QCheckBox::toggled, this, &LogoPrepareDialog::Update);
  connect(Invert, &QCheckBox::toggled, this, &LogoPrepareDialog::Update);

  auto* buttons = new QHBoxLayout;
  SendButton = Named(new QPushButton(QStringLiteral("Wyślij"), this), "SendButton", QStringLiteral("Wyślij"));
  SaveButton = Named(new QPushButton(QStringLiteral("Zapisz jako BMP"), this), "SaveButton",
                     QStringLiteral("Zapisz jako BMP"));
  CancelButton = Named(new QPushButton(QStringLiteral("Anuluj"), this), "CancelButton", QStringLiteral("Anuluj"));
  SendButton->setDefault(true);
  buttons->addWidget(SendButton);
  buttons->addWidget(SaveButton);
  buttons->addWidget(CancelButton);
  right->addLayout(buttons);

  auto* main = new QHBoxLayout(this);
  main->addWidget(Enlarged, 0, Qt::AlignTop);
  main->addLayout(right);
  // The dialog takes its layout's size and cannot be resized.
  main->setSizeConstraint(QLayout::SetFixedSize);

  // The rows and the callback are copied first, so the send works from its own copies rather than
  // the dialog's members once accept() has run.
  connect(SendButton, &QPushButton::clicked, this, [this] {
    const std::vector<LogoRow> rows = rows_;
    auto send = onSend;
    accept();
    if (send) send(rows);
  });
  connect(SaveButton, &QPushButton::clicked, this, &LogoPrepareDialog::Save);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// A checked FitContain sets nothing: the fit stays at LogoStyle's default.
LogoStyle LogoPrepareDialog::Style() const {
  LogoStyle style;
  if (FitCover->isChecked()) style.fit = LogoFit::Cover;
  if (FitStretch->isChecked()) style.fit = LogoFit::Stretch;
  style.threshold = AutoThreshold->isChecked() ? kAutoThreshold : Threshold->value();
  style.dither = Dither->isChecked();
  style.invert = Invert->isChecked();
  return style;
}

// Called when grey_ or the fit changes; the threshold and previews follow from the new fit.
void LogoPrepareDialog::Refit() {
  fitted_ = FitLogo(grey_, rows_count_, Style().fit);
  Update();
}

void LogoPrepareDialog::Update() {
  LogoStyle style = Style();
  // With "auto", Otsu's threshold is computed over the fitted grey picture and the part of it
  // placed; otherwise the slider's value is used. It is written back into style so LogoRowsOf
  // always gets a real number.
  thresholdUsed_ = style.threshold == kAutoThreshold ? OtsuThreshold(fitted_.grey, fitted_.placed) : style.threshold;
  style.threshold = thresholdUsed_;
  rows_ = LogoRowsOf(fitted_, style);
  {
    // The slider shows the threshold in use, Otsu's included.
    updating_ = true;
    Threshold->setValue(thresholdUsed_);
    updating_ = false;
  }
  ThresholdValue->setText(QString::number(thresholdUsed_));
  // The threshold controls are disabled while Dither is ticked.
  for (QWidget* w : {static_cast<QWidget*>(Threshold), static_cast<QWidget*>(AutoThreshold),
                     static_cast<QWidget*>(ThresholdValue)})
    w->setEnabled(!style.dither);

  // Both previews come from the rows as they will print, not from the grey picture. QImage::scaled
  // defaults to fast transformation, so each dot becomes a sharp Zoom() by Zoom() square.
  const QImage printed = LogoRowsPicture(rows_);
  Actual->setPixmap(QPixmap::fromImage(printed));
  Enlarged->setPixmap(QPixmap::fromImage(printed.scaled(printed.size() * Zoom())));
}

void LogoPrepareDialog::DrawText() {
  LogoText text;
  text.line1 = Line1->text();
  text.line2 = Line2->text();
  text.family = Font->currentFont().family();
  text.height = TextHeight->value();
  LogoTextFit fit;
  // fit reports the height the text was actually drawn at and its line height.
  grey_ = LogoSourceFromImage(DrawLogoText(text, rows_count_, &fit), rows_count_).grey;
  // No text, no logo: a blank one must not go out by a slip.
  const bool any = !text.line1.trimmed().isEmpty() || !text.line2.trimmed().isEmpty();
  SendButton->setEnabled(any);
  SaveButton->setEnabled(any);
  // Asked for 96 points but drawn at 60, the note reads "60 … zamiast 96". A height of 0 from the
  // fit shows no note.
  const bool smaller = any && fit.height > 0 && fit.height < text.height;
  if (smaller) {
    QString note = QStringLiteral("Tekst zmniejszono, żeby zmieścił się w szerokości logo: ma %1 punktów wysokości "
                                  "zamiast %2.")
                       .arg(fit.height)
                       .arg(text.height);
    // A second sentence warns when a line falls below kLegibleLineHeight.
    if (fit.lineHeight < kLegibleLineHeight)
      note += QStringLiteral(" Wiersz ma tylko %1 punktów – litery mogą być nieczytelne.").arg(fit.lineHeight);
    TextNote->setText(note);
    TextNote->setAccessibleName(note);
  } else {
    // The note's text is left as it was; it is hidden below, and its accessible name goes back to
    // the fixed one.
    TextNote->setAccessibleName(QStringLiteral("uwaga o zmniejszonym tekście"));
  }
  TextNote->setVisible(smaller);
  // The new text becomes the picture that gets fitted and thresholded.
  Refit();
}

// A cancelled choice returns silently. QSaveFile writes aside and replaces the target only on
// commit, so a failed open, a short write or a failed commit leaves any old file whole and is
// reported through onRefuse.
void LogoPrepareDialog::Save() {
  const QString path = ChooseSavePath(this, folder_);
  if (path.isEmpty()) return;
  QSaveFile file(path);
  const QByteArray bytes = NativeLogoFile(rows_);
  if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit()) return;
  if (onRefuse)
    onRefuse(QStringLiteral("Nie można zapisać pliku %1: %2.").arg(QDir::toNativeSeparators(path), file.errorString()));
}
