#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include "app/app_setup.h"
#include "link/access_io_device.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Death tests start the program afresh instead of forking a process with Qt in it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  SetUpApplication(app, "tarvix-tests");
  // Controller locks stay inside this run: test programs running side by side must not meet.
  QTemporaryDir locks;
  SetControllerLockFolder(locks.path().toStdString());
  const int result = RUN_ALL_TESTS();
  SetControllerLockFolder({});  // lets go of a lock before its folder is removed
  return result;
}
