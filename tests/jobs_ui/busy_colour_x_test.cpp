// The busy colour as another X client sees it while a transfer waits for its reply: the
// window's own drawing is not enough, it must have reached the X server. Runs under Xvfb
// with the xcb platform; elsewhere it is skipped.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "receipts/clrvnx_window.h"
#include "shell/look.h"
#include "support/sim_fixture.h"

namespace {

class BusyColourOnX : public SimTest {
 protected:
  void SetUp() override {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs the xcb platform";
    if (QStandardPaths::findExecutable(QStringLiteral("import")).isEmpty()) GTEST_SKIP() << "needs ImageMagick's import";
    SimTest::SetUp();
    ASSERT_TRUE(dir.isValid());
  }

  // The colour at the middle of button as a screenshot of the root window by another X
  // client shows it. Waits for that client without running this program's events.
  QColor SeenByAnotherClient(const QPushButton* button) {
    const QString file = dir.filePath(QStringLiteral("root-%1.png").arg(++shots));
    QProcess import;
    import.start(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), file});
    EXPECT_TRUE(import.waitForFinished(4000)) << "import did not finish";
    const QImage root(file);
    EXPECT_FALSE(root.isNull()) << file.toStdString();
    const QPoint at = button->mapToGlobal(button->rect().center());
    return root.isNull() ? QColor() : root.pixelColor(at);
  }

  QTemporaryDir dir;
  int shots = 0;
};

bool Red(const QColor& c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; }

TEST_F(BusyColourOnX, KasujIsRedOnTheScreenWhileTheReplyIsAwaited) {
  ClrvnxWindow window;
  window.move(40, 40);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  QTest::qWait(300);  // the first picture reaches the server through the event loop
  const QColor before = SeenByAnotherClient(window.SndRecord);
  EXPECT_FALSE(Red(before)) << before.name().toStdString();

  QColor waiting, ownGrab;
  bus->onRequest = [&](int, const sim::Request&) {
    // The request is out and its reply not yet read: the program is blocked here.
    waiting = SeenByAnotherClient(window.SndRecord);
    ownGrab = window.SndRecord->grab().toImage().pixelColor(window.SndRecord->rect().center());
  };
  QTest::mouseClick(window.SndRecord, Qt::LeftButton);
  ASSERT_TRUE(waiting.isValid());
  EXPECT_TRUE(Red(ownGrab)) << ownGrab.name().toStdString();
  EXPECT_TRUE(Red(waiting)) << "another client saw " << waiting.name().toStdString();
}

}  // namespace
