#include <QApplication>
#include <QMessageBox>

#include "link/access_io_device.h"

void ShowDeviceErrorBox(const std::string& message) {
  if (QApplication::instance() == nullptr) return;
  QMessageBox box(QMessageBox::Critical, QStringLiteral("TARVIX"), QString::fromStdString(message),
                  QMessageBox::Ok);
  box.setAccessibleName(QStringLiteral("TARVIX"));
  // A job cut by the failure: where its record is and how to go on.
  if (!DeviceFailureNote().empty()) box.setInformativeText(QString::fromStdString(DeviceFailureNote()));
  box.exec();
}
