#include "shell/startup_window.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCloseEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include "link/access_io_device.h"
#include "shell/command_window.h"
#include "shell/look.h"

StartupWindow::StartupWindow() : QWidget(nullptr, Qt::Tool) {
  setObjectName(QStringLiteral("StartupWindow"));
  setWindowTitle(QStringLiteral("TARVIX"));
  setAccessibleName(QStringLiteral("TARVIX"));
  setFixedSize(Tw(3510), Tw(2430));
  // The client area goes there; move() would place the frame.
  setGeometry(Tw(3000), Tw(2145), Tw(3510), Tw(2430));
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, kMenuBlue);
  setPalette(p);

  StatusBox = new QTextEdit(this);
  StatusBox->setObjectName(QStringLiteral("StatusBox"));
  StatusBox->setAccessibleName(QStringLiteral("StatusBox"));
  StatusBox->setFont(ToolFont(12));
  StatusBox->setReadOnly(true);
  StatusBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  PlaceTw(StatusBox, 120, 120, 3255, 1935);

  OKbutton = new QPushButton(QStringLiteral("OK"), this);
  OKbutton->setObjectName(QStringLiteral("OKbutton"));
  OKbutton->setAccessibleName(QStringLiteral("OK"));
  OKbutton->setFont(ToolFont(12));
  PlaceTw(OKbutton, 1080, 1080, 1335, 495);
  connect(OKbutton, &QPushButton::clicked, this, [] { EndProgram(0); });
  // Enter ends the program at once, as the OK button does.
  OKbutton->setFocus();

  SetStatus(QString::fromLatin1(kCantConnectText));
}

void StartupWindow::SetStatus(const QString& text) {
  status_ = text;
  QString shown = text;
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  StatusBox->setPlainText(shown);
  StatusBox->selectAll();
  StatusBox->setAlignment(Qt::AlignHCenter);
  QTextCursor c = StatusBox->textCursor();
  c.clearSelection();
  StatusBox->setTextCursor(c);
}

void StartupWindow::FlowLastLineAroundButton() {
  QTextDocument* doc = StatusBox->document();
  const int frame = StatusBox->frameWidth();
  // Lay out at the width the text gets on screen: the window is not shown yet.
  doc->setTextWidth(StatusBox->width() - 2 * frame);
  auto* layout = doc->documentLayout();
  // Edges of the button and of the box in the document's coordinates.
  const QRect ok = OKbutton->geometry();
  const qreal buttonTop = ok.y() - StatusBox->y() - frame;
  const qreal belowButton = ok.y() + ok.height() + 2 - StatusBox->y() - frame;
  const qreal boxBottom = StatusBox->height() - 2 * frame - doc->documentMargin();

  const int start = doc->lastBlock().position();
  const QString line = doc->lastBlock().text();
  // The tool's own face first, smaller ones only when the line does not fit.
  for (double points = 8.25;; points -= 0.25) {
    QTextCursor c(doc);
    c.setPosition(start);
    c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    QTextCharFormat face;
    face.setFont(ToolFont(points), QTextCharFormat::FontPropertiesAll);
    c.insertText(line, face);
    QTextBlockFormat flat = doc->findBlock(start).blockFormat();
    flat.setTopMargin(0);
    c.setBlockFormat(flat);

    // What fits above the button stays there; the rest goes on below it.
    QTextBlock rest = doc->findBlock(start);
    layout->blockBoundingRect(rest);
    const QTextLayout* lines = rest.layout();
    int above = 0;
    while (above < lines->lineCount() &&
           lines->position().y() + lines->lineAt(above).rect().bottom() <= buttonTop)
      ++above;
    if (above < lines->lineCount()) {
      if (above > 0) {
        QTextCursor split(doc);
        split.setPosition(start + lines->lineAt(above).textStart());
        if (doc->characterAt(split.position() - 1) == QLatin1Char(' ')) split.deletePreviousChar();
        split.insertBlock();
        rest = split.block();
      }
      QTextBlockFormat below = rest.blockFormat();
      below.setTopMargin(belowButton - layout->blockBoundingRect(rest).top());
      QTextCursor(rest).setBlockFormat(below);
    }
    if (layout->blockBoundingRect(doc->lastBlock()).bottom() <= boxBottom || points <= 6.0) break;
  }
  QTextCursor home(doc);
  StatusBox->setTextCursor(home);
}

QString HeldElsewhereText(qint64 pid) {
  const QString text = QStringLiteral("Kontroler jest używany przez inną kopię programu TARVIX");
  return pid > 0 ? text + QStringLiteral(" (proces %1).").arg(pid) : text + QLatin1Char('.');
}

QString NotLockedWarningText(const QString& reason) {
  return QStringLiteral("Kontroler nie jest zablokowany przed drugą kopią programu TARVIX (%1). "
                        "Nie uruchamiaj na nim drugiej kopii, dopóki ta pracuje.")
      .arg(reason);
}

void StartupWindow::Load(const WindowFactories& factories) {
  if (!OpenUSBdevice(kControllerProductName)) {
    qint64 holder = 0;
    // Another copy talks to it: nothing of ours may go on the wire meanwhile.
    if (ControllerHeldElsewhere(&holder)) {
      SetStatus(QString::fromLatin1(kCantConnectText) + HeldElsewhereText(holder));
      FlowLastLineAroundButton();
    } else if (ControllerListedButNotOpened()) {
      // Listed by the system yet closed to us: say so, it is almost always the
      // access rights of the device node.
      SetStatus(QString::fromLatin1(kCantConnectText) + QString::fromUtf8(kNoAccessText));
      FlowLastLineAroundButton();
    }
    return;
  }
  // Going on unguarded is the operator's to know: a second copy would mix its frames with ours.
  const std::string notLocked = ControllerLockWarning();
  if (!notLocked.empty())
    QMessageBox::warning(nullptr, QStringLiteral("TARVIX"), NotLockedWarningText(QString::fromStdString(notLocked)));
  DisplayWindow menu(factories);
  menu.exec();
  SetStatus(QStringLiteral("\r\n") + QStringLiteral("The End "));
}

void StartupWindow::closeEvent(QCloseEvent* event) {
  // Closing it by its close box ends the program, as OK does.
  event->accept();
  EndProgram(0);
}

int RunTarvix(const WindowFactories& factories) {
  StartupWindow startup;
  startup.Load(factories);
  startup.show();
  // Takes the keyboard at once, so that Enter on OK ends the program.
  startup.activateWindow();
  return QApplication::exec();
}
