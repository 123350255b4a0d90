#include "app/app_setup.h"

#include <QApplication>

#include "link/access_io_device.h"
#include "shell/look.h"

void SetUpApplication(QApplication& app, const char* desktopFileName) {
  // Fusion honours button colours on every platform, which the busy colour needs.
  app.setStyle(MakeToolStyle());
  app.setFont(ToolFont(8.25));
  QApplication::setApplicationName(QStringLiteral("TARVIX"));
  QGuiApplication::setDesktopFileName(QLatin1String(desktopFileName));
  SetDefaultDeviceErrorPresenter(ShowDeviceErrorBox);
}
