#include "support/logo_file.h"

#include <QFile>
#include <stdexcept>

#include "logo/logo_prepare.h"
#include "logo/logo_window.h"
#include "logo/picture/logo_picture.h"

// A logo bitmap the windows send as it is, without a question: black first in its colour
// table and exactly as tall as the logo that takes it.
LogoFileForWindows::LogoFileForWindows()
    : path_(dir_.filePath("logo.bmp")), smallPath_(dir_.filePath("small-logo.bmp")) {
  for (const auto& [path, rows] : {std::pair{path_, kLargeLogoRows}, std::pair{smallPath_, kSmallLogoRows}}) {
    QFile file(path);
    const QByteArray bytes = NativeLogoFile(std::vector<LogoRow>(rows));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
      throw std::runtime_error("cannot write the test bitmap");
  }
  SetLogoFileChooser([large = path_, small = smallPath_](QWidget* parent) {
    const auto* window = qobject_cast<const LogoWindow*>(parent);
    return window != nullptr && window->Rows() == kSmallLogoRows ? small : large;
  });
  // "Zapisz jako BMP" of the preparation step is given up: a flow must not wait on a dialog.
  SetLogoSaveChooser([](QFileDialog&) { return QString(); });
}

LogoFileForWindows::~LogoFileForWindows() {
  SetLogoFileChooser(nullptr);
  SetLogoSaveChooser(nullptr);
}
