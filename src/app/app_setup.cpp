#include "app/app_setup.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "link/access_io_device.h"
#include "shell/keys.h"
#include "shell/look.h"

void SetUpApplication(QApplication& app, const char* desktopFileName) {
  // Fusion honours button colours on every platform, which the busy colour needs.
  app.setStyle(MakeToolStyle());
  app.setFont(ToolFont(8.25));
  LetEnterPressButtons(app);
  // Qt's own dialogs and buttons in Polish (Debian's qt6-translations-l10n); the tool's
  // own texts are not translated, so the English ones stay English.
  auto* qtTexts = new QTranslator(&app);
  if (qtTexts->load(QStringLiteral("qtbase_pl"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(qtTexts);
  QApplication::setApplicationName(QStringLiteral("TARVIX"));
  QGuiApplication::setDesktopFileName(QLatin1String(desktopFileName));
  SetDefaultDeviceErrorPresenter(ShowDeviceErrorBox);
}
