#include "app/app_setup.h"

#include <QApplication>

#include "shell/keys.h"
#include "shell/look.h"

void SetUpApplication(QApplication& app, const char* desktopFileName) {
  // Fusion honours button colours on every platform, which the busy colour needs.
  app.setStyle(MakeToolStyle());
  app.setFont(ToolFont(8.25));
  LetEnterPressButtons(app);
  QApplication::setApplicationName(QStringLiteral("TARVIX"));
  QGuiApplication::setDesktopFileName(QLatin1String(desktopFileName));
}
