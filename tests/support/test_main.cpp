#include <gtest/gtest.h>

#include <QApplication>

#include "app/app_setup.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Death tests start the program afresh instead of forking a process with Qt in it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  SetUpApplication(app, "tarvix-tests");
  return RUN_ALL_TESTS();
}
