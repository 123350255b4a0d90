#include "logo/logo_window.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>
#include <algorithm>

#include "logo/logo_prepare.h"
#include "logo/picture/logo_picture.h"
#include "logo/picture/logo_rows.h"
#include "shell/look.h"

namespace {
LogoFileChooser g_chooser;

// Every picture type the image reader has a plugin for, bitmaps first.
QString PictureFilter() {
  QStringList patterns;
  for (const QByteArray& suffix : QImageReader::supportedImageFormats())
    patterns << QStringLiteral("*.") + QString::fromLatin1(suffix);
  patterns.removeDuplicates();
  return QStringLiteral("obrazy (%1);;mapka (*.bmp);;wszystkie pliki (*)").arg(patterns.join(QLatin1Char(' ')));
}

QString ChooseLogoFile(QWidget* parent) {
  if (g_chooser) return g_chooser(parent);
  return QFileDialog::getOpenFileName(parent, QString(), QString(), PictureFilter());
}

// Window layout in twips: selector and buttons on the left, the preview on the
// right with room for the large logo, the banner along the bottom.
constexpr int kImageX = 2400, kImageY = 120, kImageW = 2880, kImageH = 3840;
// The notes: between the preview and the banner's line, the offer to prepare beside the banner.
constexpr int kNoteY = kImageY + kImageH + 30, kNoteH = 480;
constexpr int kTallNoteY = kNoteY + kNoteH + 30;
constexpr int kBannerY = 5235;
constexpr int kPrepareX = 3900, kPrepareW = 1380;
constexpr int kWindowW = 5400, kWindowH = 6300;

// The note about a taller file while it has nothing to say.
const QString kTallNoteName = QStringLiteral("uwaga o obrazie wyższym niż logo");

QLabel* NoteLabel(QWidget* parent, const char* name, const QString& text, int y) {
  auto* note = new QLabel(text, parent);
  note->setObjectName(QLatin1String(name));
  note->setAccessibleName(text);
  note->setWordWrap(true);
  note->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  PlaceTw(note, kImageX, y, kImageW, kNoteH);
  note->hide();
  return note;
}

// Two lines in the tool's face; a smaller face where the system's stand-in runs wider.
void FitNote(QLabel* note) {
  for (double points = 8.0; points >= 6.5 && note->heightForWidth(note->width()) > note->height(); points -= 0.25)
    note->setFont(ToolFont(points));
}
}  // namespace

QString TallFileNote(int lines, int rows) {
  return QStringLiteral("obraz ma %1 linii – waga dostanie tylko dolne %2").arg(lines).arg(rows);
}

void SetLogoFileChooser(LogoFileChooser chooser) { g_chooser = std::move(chooser); }

LogoWindow::LogoWindow(const QString& caption, const char* objectName, Request request, QWidget* parent)
    : CommandWindow(caption, kWindowW, kWindowH, parent), request_(request) {
  setObjectName(QLatin1String(objectName));
  SndRecord = MakeButton("SndRecord", QStringLiteral("Nadaj"), 360, 3000);
  TextLogo = MakeButton("TextLogo", QStringLiteral("Logo z tekstu"), 360, 3735);
  TheEnd = MakeCloseButton(360, 4470);
  MakeBanner(120, kBannerY);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setAccessibleName(QStringLiteral("podgląd logo"));
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Image1->setScaledContents(false);
  PlaceTw(Image1, kImageX, kImageY, kImageW, kImageH);

  PaletteNote = NoteLabel(this, "PaletteNote", kWhiteFirstNote, kNoteY);
  FitNote(PaletteNote);
  // The longest the note about a taller file gets.
  TallNote = NoteLabel(this, "TallNote", TallFileNote(99999, 256), kTallNoteY);
  FitNote(TallNote);
  TallNote->setAccessibleName(kTallNoteName);
  Prepare = MakeButton("Prepare", QStringLiteral("Przygotuj"), kPrepareX, kBannerY, kPrepareW);
  Prepare->setAccessibleName(QStringLiteral("Przygotuj obraz"));
  Prepare->setToolTip(QStringLiteral("Przygotuj logo z tego obrazu zamiast wysyłać plik tak, jak jest"));
  Prepare->hide();

  connect(SndRecord, &QPushButton::clicked, this, &LogoWindow::Send);
  connect(TextLogo, &QPushButton::clicked, this,
          [this] { OpenPreparation(new LogoPrepareDialog(Rows(), this)); });
  connect(Prepare, &QPushButton::clicked, this, [this] { PrepareFile(notedPath_); });
}

int LogoWindow::Rows() const { return Info(request_).sent; }

void LogoWindow::InitLogo() { MakeSelector(ScaleSelector::Arrangement::Column, 120, 120); }

void LogoWindow::Send() {
  // Kept alive from here on: the close box may discard the window in a yield.
  Transfer keepAlive(this, nullptr);
  const QString path = ChooseLogoFile(this);
  if (path.isEmpty()) return;  // cancelled
  // A new file: the notes and the offer to prepare were about the one before.
  ForgetNotedFile();

  const int rows = Rows();
  QFile file(path);
  LogoFile logo;
  if (!file.open(QIODevice::ReadOnly))
    logo.fault = LogoFault::CannotOpen;
  else
    logo = ReadLogo(file, rows);
  if (logo.fault == LogoFault::None) {
    // Sent as it is unless the operator, told what the scale would print, prepares it instead.
    if (logo.whiteFirst || logo.lines > rows) {
      switch (AskAboutNative(logo, path)) {
        case NativeChoice::AsItIs:
          break;
        case NativeChoice::Prepare:
          PrepareFile(path);
          return;
        case NativeChoice::Cancel:
          return;
      }
    }
    // The file stays open until its last row has gone.
    SendNative(logo, path);
    return;
  }
  if (logo.fault == LogoFault::CannotOpen || logo.fault == LogoFault::Unreadable) {
    Refuse(LogoFaultMessage(logo, path, rows));
    return;
  }
  // Not a file the transfer takes as it is: any picture is prepared first.
  LogoSource source;
  if (file.seek(0)) source = ReadLogoSource(file, rows);
  if (!source.Ok()) {
    // A bitmap shorter than its header says is cut short whatever else is wrong with it.
    Refuse(logo.fault == LogoFault::TooShort ? LogoFaultMessage(logo, path, rows) : LogoSourceMessage(source, path));
    return;
  }
  OpenPreparation(new LogoPrepareDialog(rows, source.grey, path, this));
}

LogoWindow::NativeChoice LogoWindow::AskAboutNative(const LogoFile& logo, const QString& path) {
  QStringList notes;
  if (logo.whiteFirst) notes << kWhiteFirstNote;
  if (logo.lines > Rows()) notes << TallFileNote(logo.lines, Rows());
  QMessageBox box(QMessageBox::Question, windowTitle(),
                  QStringLiteral("Plik %1: %2.\n\nWysłać go tak, jak jest, czy przygotować z niego logo?")
                      .arg(QDir::toNativeSeparators(path), notes.join(QStringLiteral("; "))),
                  QMessageBox::NoButton, isVisible() ? this : nullptr);
  box.setObjectName(QStringLiteral("NativeQuestion"));
  QPushButton* asItIs = box.addButton(QStringLiteral("Wyślij tak, jak jest"), QMessageBox::AcceptRole);
  QPushButton* prepare = box.addButton(QStringLiteral("Przygotuj"), QMessageBox::ActionRole);
  QPushButton* cancel = box.addButton(QStringLiteral("Anuluj"), QMessageBox::RejectRole);
  box.setDefaultButton(asItIs);
  box.setEscapeButton(cancel);
  asItIs->setFocus();
  box.exec();
  if (box.clickedButton() == prepare) return NativeChoice::Prepare;
  if (box.clickedButton() == asItIs) return NativeChoice::AsItIs;
  return NativeChoice::Cancel;
}

void LogoWindow::ForgetNotedFile() {
  notedPath_.clear();
  PaletteNote->hide();
  TallNote->hide();
  TallNote->setAccessibleName(kTallNoteName);
  Prepare->hide();
}

void LogoWindow::SendNative(const LogoFile& logo, const QString& path) {
  const int rows = Rows();
  // Only the top left part that the box shows becomes a pixmap: a big picture
  // would otherwise take its full size again in screen colours.
  Image1->setPixmap(QPixmap::fromImage(logo.picture.copy(logo.picture.rect() & Image1->rect())));
  // What the scale got stays said beside the preview, with the offer to prepare it instead.
  PaletteNote->setVisible(logo.whiteFirst);
  const bool taller = logo.lines > rows;
  TallNote->setText(TallFileNote(logo.lines, rows));
  TallNote->setAccessibleName(taller ? TallNote->text() : kTallNoteName);
  TallNote->setVisible(taller);
  notedPath_ = path;
  Prepare->setVisible(logo.whiteFirst || taller);
  Yield();
  SendRows(logo.rows);
}

void LogoWindow::SendPrepared(const std::vector<LogoRow>& rows) {
  Transfer keepAlive(this, nullptr);
  Image1->setPixmap(QPixmap::fromImage(LogoRowsPicture(rows)));
  PaletteNote->hide();
  TallNote->hide();
  Prepare->hide();
  Yield();
  SendRows(rows);
}

void LogoWindow::SendRows(const std::vector<LogoRow>& logoRows) {
  const int rows = Rows();
  int written = 0;
  ScaleTarget silent{};
  {
    Transfer busy(this, SndRecord);
    Yield();
    // The rows are this transfer's own: a nested one in the yields above has its own copy.
    // A row the scale did not answer ends the transfer: no more rows go out.
    for (; written < rows; ++written) {
      std::copy(logoRows[written].begin(), logoRows[written].end(), write_.begin() + 10);
      silent = Target();
      if (!SndEntry(written)) break;
    }
  }
  if (written < rows)
    ReportNoAnswer(silent, WriteStoppedOutcome(request_ == Request::SmallLogoWrite ? QStringLiteral("małe logo")
                                                                                   : QStringLiteral("duże logo"),
                                               QStringLiteral("wiersze"), written, rows));
}

void LogoWindow::OpenPreparation(LogoPrepareDialog* dialog) {
  if (prepare_) prepare_->deleteLater();
  prepare_ = dialog;
  dialog->onSend = [this](const std::vector<LogoRow>& rows) { SendPrepared(rows); };
  dialog->onRefuse = [this](const QString& message) { Refuse(message); };
  dialog->open();
}

void LogoWindow::PrepareFile(const QString& path) {
  const LogoSource source = ReadLogoSource(path, Rows());
  if (!source.Ok()) {
    Refuse(LogoSourceMessage(source, path));
    return;
  }
  OpenPreparation(new LogoPrepareDialog(Rows(), source.grey, path, this));
}

bool LogoWindow::SndEntry(int row) {
  FillRequestHeader(write_, request_, Target(), row);
  return Exchange(request_, write_, reply_);
}

LogorLogowWindow::LogorLogowWindow(QWidget* parent)
    : LogoWindow(QStringLiteral("Logor Logow"), "LogorLogowWindow", Request::SmallLogoWrite, parent) {
  InitLogorLogow();
}

FomrFomwWindow::FomrFomwWindow(QWidget* parent)
    : LogoWindow(QStringLiteral("Form1"), "FomrFomwWindow", Request::LargeLogoWrite, parent) {
  InitFomrFomw();
}
