#include "shell/startup_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QTextEdit>

#include "link/access_io_device.h"
#include "shell/command_window.h"
#include "shell/look.h"

StartupWindow::StartupWindow() : QWidget(nullptr, Qt::Tool) {
  setObjectName(QStringLiteral("StartupWindow"));
  setWindowTitle(QStringLiteral("TARVIX"));
  setAccessibleName(QStringLiteral("TARVIX"));
  setFixedSize(Tw(3510), Tw(2430));
  move(Tw(3000), Tw(2145));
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

void StartupWindow::Load(const WindowFactories& factories) {
  if (!OpenUSBdevice(kControllerProductName)) return;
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
  return QApplication::exec();
}
