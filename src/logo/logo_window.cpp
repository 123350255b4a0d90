#include "logo/logo_window.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>

#include "logo/picture/logo_rows.h"
#include "shell/look.h"

namespace {
LogoFileChooser g_chooser;

QString ChooseLogoFile(QWidget* parent) {
  if (g_chooser) return g_chooser(parent);
  return QFileDialog::getOpenFileName(parent, QString(), QString(), QStringLiteral("mapka (*.bmp)"));
}

// Window layout in twips: selector and buttons on the left, the preview on the
// right with room for the large logo, the banner along the bottom.
constexpr int kImageX = 2400, kImageY = 120, kImageW = 2880, kImageH = 3840;
// The palette note: between the preview and the banner.
constexpr int kNoteY = kImageY + kImageH + 30, kNoteH = 480;
constexpr int kWindowW = 5400, kWindowH = 5535;
}  // namespace

void SetLogoFileChooser(LogoFileChooser chooser) { g_chooser = std::move(chooser); }

LogoWindow::LogoWindow(const QString& caption, const char* objectName, Request request, QWidget* parent)
    : CommandWindow(caption, kWindowW, kWindowH, parent), request_(request) {
  setObjectName(QLatin1String(objectName));
  SndRecord = MakeButton("SndRecord", QStringLiteral("Nadaj"), 360, 3000);
  TheEnd = MakeCloseButton(360, 3735);
  MakeBanner(120, 4500);

  Image1 = new QLabel(this);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setAccessibleName(QStringLiteral("Image1"));
  Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Image1->setScaledContents(false);
  PlaceTw(Image1, kImageX, kImageY, kImageW, kImageH);

  PaletteNote = new QLabel(kWhiteFirstNote, this);
  PaletteNote->setObjectName(QStringLiteral("PaletteNote"));
  PaletteNote->setAccessibleName(kWhiteFirstNote);
  PaletteNote->setWordWrap(true);
  PaletteNote->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  PlaceTw(PaletteNote, kImageX, kNoteY, kImageW, kNoteH);
  // Two lines in the tool's face; a smaller face where the system's stand-in runs wider.
  for (double points = 8.0; points >= 6.5 && PaletteNote->heightForWidth(PaletteNote->width()) > PaletteNote->height();
       points -= 0.25)
    PaletteNote->setFont(ToolFont(points));
  PaletteNote->hide();

  connect(SndRecord, &QPushButton::clicked, this, &LogoWindow::Send);
}

int LogoWindow::Rows() const { return Info(request_).sent; }

void LogoWindow::InitLogo() { MakeSelector(ScaleSelector::Arrangement::Column, 120, 120); }

void LogoWindow::Send() {
  // Kept alive from here on: the close box may discard the window in a yield.
  Transfer keepAlive(this, nullptr);
  const QString path = ChooseLogoFile(this);
  if (path.isEmpty()) return;  // cancelled

  const int rows = Rows();
  QFile file(path);
  LogoFile logo;
  if (!file.open(QIODevice::ReadOnly))
    logo.fault = LogoFault::CannotOpen;
  else
    logo = ReadLogo(file, rows);
  if (logo.fault != LogoFault::None) {
    Refuse(LogoFaultMessage(logo, path, rows));
    return;
  }

  // Only the top left part that the box shows becomes a pixmap: a big picture
  // would otherwise take its full size again in screen colours.
  Image1->setPixmap(QPixmap::fromImage(logo.picture.copy(logo.picture.rect() & Image1->rect())));
  // The bytes go as they are; the operator learns beforehand that the scale prints a negative.
  PaletteNote->setVisible(logo.whiteFirst);
  Yield();
  int written = 0;
  ScaleTarget silent{};
  {
    Transfer busy(this, SndRecord);
    Yield();
    // The rows are this transfer's own: a nested one in the yields above has its own copy.
    // A row the scale did not answer ends the transfer: no more rows go out.
    for (; written < rows; ++written) {
      std::copy(logo.rows[written].begin(), logo.rows[written].end(), write_.begin() + 10);
      silent = Target();
      if (!SndEntry(written)) break;
    }
  }
  file.close();
  if (written < rows)
    ReportNoAnswer(silent, WriteStoppedOutcome(request_ == Request::SmallLogoWrite ? QStringLiteral("małe logo")
                                                                                   : QStringLiteral("duże logo"),
                                               QStringLiteral("wiersze"), written, rows));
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
