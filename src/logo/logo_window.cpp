#include "logo/logo_window.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <algorithm>

#include "logo/logo_rows.h"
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
  Yield();
  Transfer busy(this, SndRecord);
  Yield();
  // The rows are this transfer's own: a nested one in the yields above has its own copy.
  for (int r = 0; r < rows; ++r) {
    std::copy(logo.rows[r].begin(), logo.rows[r].end(), write_.begin() + 10);
    SndEntry(r);
  }
  file.close();
}

void LogoWindow::SndEntry(int row) {
  FillRequestHeader(write_, request_, Target(), row);
  Exchange(request_, write_, reply_);
}

LogorLogowWindow::LogorLogowWindow(QWidget* parent)
    : LogoWindow(QStringLiteral("Logor Logow"), "LogorLogowWindow", Request::SmallLogoWrite, parent) {
  InitLogorLogow();
}

FomrFomwWindow::FomrFomwWindow(QWidget* parent)
    : LogoWindow(QStringLiteral("Form1"), "FomrFomwWindow", Request::LargeLogoWrite, parent) {
  InitFomrFomw();
}
