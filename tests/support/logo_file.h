#pragma once
#include <QString>
#include <QTemporaryDir>

// A 192 x 256 one-bit bitmap in a folder of its own, handed to the logo windows
// instead of the file dialog for as long as this object lives.
class LogoFileForWindows {
 public:
  LogoFileForWindows();
  ~LogoFileForWindows();
  LogoFileForWindows(const LogoFileForWindows&) = delete;
  LogoFileForWindows& operator=(const LogoFileForWindows&) = delete;
  // The file the large logo window gets; the small one gets one of its own height.
  const QString& Path() const { return path_; }

 private:
  QTemporaryDir dir_;
  QString path_;
  QString smallPath_;
};
