#include "support/logo_file.h"

#include <QImage>
#include <stdexcept>

#include "logo/logo_window.h"

LogoFileForWindows::LogoFileForWindows() : path_(dir_.filePath("logo.bmp")) {
  QImage logo(192, 256, QImage::Format_Mono);
  logo.fill(1);
  if (!logo.save(path_, "BMP")) throw std::runtime_error("cannot write the test bitmap");
  SetLogoFileChooser([path = path_](QWidget*) { return path; });
}

LogoFileForWindows::~LogoFileForWindows() { SetLogoFileChooser(nullptr); }
