#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>
#include <optional>

#include "app/app_setup.h"
#include "link/access_io_device.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Death tests start the program afresh instead of forking a process with Qt in it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  // tarvix-cli --demo started by a test keeps a shop of its own, not the user's demo shop.
  qputenv("TARVIX_DEMO_STATE", "none");
  SetUpApplication(app, "tarvix-tests");
  // Controller locks stay inside this run: test programs running side by side must not meet.
  // A death test's child ends without cleaning up, so it keeps its locks and temporary
  // files in its parent's folder, which the parent removes.
  std::optional<QTemporaryDir> locks;
  QByteArray folder = qgetenv("TARVIX_TEST_LOCKS");
  if (GTEST_FLAG_GET(internal_run_death_test).empty() || folder.isEmpty()) {
    locks.emplace();
    folder = locks->path().toUtf8();
    qputenv("TARVIX_TEST_LOCKS", folder);
  } else {
    qputenv("TMPDIR", folder);
  }
  SetControllerLockFolder(folder.toStdString());
  // The user's data folder too (job logs that fall back there, the demo shop): a log left by
  // an earlier run must not make a test's import say that the last run did not finish.
  qputenv("XDG_DATA_HOME", folder + "/data");
  const int result = RUN_ALL_TESTS();
  SetControllerLockFolder({});  // lets go of a lock before its folder is removed
  return result;
}
