// The startup window's word when the controller is plugged in but cannot be
// opened (device node rights), against the plain "Can't connect" otherwise.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include "link/access_io_device.h"
#include "shell/display_window.h"
#include "shell/startup_window.h"
#include "sim/sim_bus.h"
#include "support/sim_fixture.h"

// Texts in failure messages as text, not as code units.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

const std::u16string kController = u"TARVIX CONTROLLER";

sim::SimDevice Device(const char* path, std::u16string product, bool openable) {
  sim::SimDevice d;
  d.path = path;
  d.product = std::move(product);
  d.openable = openable;
  d.isController = d.product == kController;
  return d;
}

QString PlainCantConnect() { return QString::fromLatin1(kCantConnectText); }
QString WithNoAccessLine() { return PlainCantConnect() + QString::fromUtf8(kNoAccessText); }
QString WithHeldLine() { return PlainCantConnect() + HeldElsewhereText(QCoreApplication::applicationPid()); }

// A search over a bus of our own making; device failures surface as exceptions.
class StartupAccess : public ::testing::Test {
 protected:
  void Use(std::vector<sim::SimDevice> devices) {
    bus = std::make_unique<sim::SimBus>(std::move(devices));
    SetHidBus(bus.get());
    SetDeviceErrorPresenter([](const std::string& message) { throw DeviceFailure(message); });
  }

  // Runs the load step; a message box that comes is noted and acknowledged, a menu that
  // opens is noted and closed by its close box, each in the order shown.
  void Load(StartupWindow& window) {
    QTimer watcher;
    QObject::connect(&watcher, &QTimer::timeout, [this, &watcher] {
      QWidget* modal = QApplication::activeModalWidget();
      if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        shown.push_back(QStringLiteral("box [%1] icon %2: %3")
                            .arg(box->windowTitle())
                            .arg(static_cast<int>(box->icon()))
                            .arg(box->text()));
        box->accept();
      } else if (auto* menu = qobject_cast<DisplayWindow*>(modal)) {
        menuOpened = true;
        shown.push_back(QStringLiteral("menu"));
        menu->close();
        watcher.stop();
      }
    });
    watcher.start(5);
    window.Load(WindowFactories{});
    watcher.stop();
    QCoreApplication::processEvents();
  }

  void TearDown() override {
    SetDeviceErrorPresenter(nullptr);
    SetHidBus(nullptr);
    DeviceHandle = kNoHidHandle;
  }

  std::unique_ptr<sim::SimBus> bus;
  bool menuOpened = false;
  QStringList shown;
};

struct SearchCase {
  const char* what;
  std::vector<sim::SimDevice> devices;
  bool noAccessLine;
};

TEST_F(StartupAccess, StatusTextTellsAListedButClosedControllerApart) {
  const std::vector<SearchCase> cases = {
      {"controller listed, not openable", {Device("/dev/hidraw0", kController, false)}, true},
      {"closed controller behind an unrelated open device",
       {Device("/dev/hidraw0", u"USB Keyboard", true), Device("/dev/hidraw1", kController, false)},
       true},
      {"closed controller before an unrelated closed device",
       {Device("/dev/hidraw0", kController, false), Device("/dev/hidraw1", u"Mouse", false)},
       true},
      {"nothing listed", {}, false},
      {"only unrelated devices, one closed",
       {Device("/dev/hidraw0", u"USB Keyboard", true), Device("/dev/hidraw1", u"Mouse", false)},
       false},
      {"closed device whose name differs only in case", {Device("/dev/hidraw0", u"tarvix controller", false)}, false},
      {"closed device with a longer name", {Device("/dev/hidraw0", u"TARVIX CONTROLLER 2", false)}, false},
      {"closed device whose name the system does not give", {Device("/dev/hidraw0", u"", false)}, false},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.what);
    Use(c.devices);
    menuOpened = false;
    StartupWindow window;
    Load(window);

    EXPECT_FALSE(menuOpened);
    EXPECT_EQ(DeviceHandle, kNoHidHandle);
    EXPECT_EQ(bus->OpenHandleCount(), 0);
    const QString expected = c.noAccessLine ? WithNoAccessLine() : PlainCantConnect();
    EXPECT_EQ(window.Status(), expected);
    // On screen the added line may break where the OK button covers the box.
    const QString shown = window.StatusBox->toPlainText();
    const QString head = QStringLiteral("\nCan't connect to TARVIX\n");
    if (c.noAccessLine) {
      ASSERT_TRUE(shown.startsWith(head)) << shown.toStdString();
      EXPECT_EQ(shown.mid(head.size()).replace(QLatin1Char('\n'), QLatin1Char(' ')), QString::fromUtf8(kNoAccessText));
    } else {
      EXPECT_EQ(shown, head);
    }
  }
}

TEST_F(StartupAccess, AControllerThatOpensAfterAClosedOneLeadsToTheMenu) {
  Use({Device("/dev/hidraw0", kController, false), Device("/dev/hidraw1", kController, true)});
  StartupWindow window;
  Load(window);

  EXPECT_TRUE(menuOpened);
  EXPECT_NE(DeviceHandle, kNoHidHandle);
  EXPECT_EQ(bus->OpenedPaths(), std::vector<std::string>{"/dev/hidraw1"});
  EXPECT_EQ(window.Status(), QString::fromLatin1(kTheEndText));
}

// Another copy holds the controller's lock: held here by a lock of this process's own,
// as the link finds it (the two-process case is the link's test).
class HeldController {
 public:
  HeldController() {
    const std::string file = ControllerLockFolder() + '/' + ControllerLockFileName("/dev/hidraw0");
    fd_ = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    EXPECT_GE(fd_, 0);
    EXPECT_EQ(::flock(fd_, LOCK_EX | LOCK_NB), 0);
  }
  ~HeldController() { ::close(fd_); }

 private:
  int fd_ = -1;
};

TEST_F(StartupAccess, ControllerHeldByAnotherCopyIsLeftAlone) {
  Use({Device("/dev/hidraw0", kController, true)});
  bus->SetSharedWithOtherProcesses(true);
  bus->Network().Add(3, 1);
  HeldController held;
  StartupWindow window;
  Load(window);

  EXPECT_FALSE(menuOpened);
  EXPECT_EQ(DeviceHandle, kNoHidHandle);
  EXPECT_EQ(bus->OpenHandleCount(), 0);
  EXPECT_EQ(bus->ExchangeCount(), 0);
  EXPECT_EQ(window.Status(), WithHeldLine());
  EXPECT_TRUE(window.Status().contains(QStringLiteral("(proces %1)").arg(QCoreApplication::applicationPid())));
  EXPECT_EQ(HeldElsewhereText(0), QStringLiteral("Kontroler jest używany przez inną kopię programu TARVIX."));
}

// A controller that cannot be locked against a second copy (here the lock folder is a
// symbolic link someone made) is used, after a warning the operator cannot miss.
TEST_F(StartupAccess, AControllerThatCannotBeLockedIsUsedAfterAWarning) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString link = dir.filePath(QStringLiteral("locks"));
  ASSERT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
  ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("elsewhere")), link));
  const std::string runFolder = ControllerLockFolder();
  for (bool locks : {true, false}) {
    SCOPED_TRACE(locks);
    SetControllerLockFolder(locks ? runFolder : link.toStdString());
    Use({Device("/dev/hidraw0", kController, true)});
    bus->SetSharedWithOtherProcesses(true);
    shown.clear();
    StartupWindow window;
    Load(window);

    EXPECT_NE(DeviceHandle, kNoHidHandle);
    const QString warning = NotLockedWarningText(
        QStringLiteral("the lock folder %1 is a symbolic link").arg(link));
    const QStringList expected =
        locks ? QStringList{"menu"} : QStringList{QStringLiteral("box [TARVIX] icon 2: ") + warning, "menu"};
    EXPECT_EQ(shown, expected);
  }
  SetControllerLockFolder(runFolder);
  EXPECT_TRUE(NotLockedWarningText(QStringLiteral("x")).startsWith(
      QStringLiteral("Kontroler nie jest zablokowany przed drugą kopią programu TARVIX (x).")));
}

TEST_F(StartupAccess, AddedLineIsReadableAroundTheOkButton) {
  for (bool heldElsewhere : {false, true}) {
    SCOPED_TRACE(heldElsewhere);
    Use({Device("/dev/hidraw0", kController, heldElsewhere)});
    bus->SetSharedWithOtherProcesses(true);
    std::unique_ptr<HeldController> held;
    if (heldElsewhere) held = std::make_unique<HeldController>();
    StartupWindow window;
    Load(window);
    window.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(window.Status(), heldElsewhere ? WithHeldLine() : WithNoAccessLine());

    QTextEdit* box = window.StatusBox;
    EXPECT_EQ(box->verticalScrollBar()->value(), 0);
    auto* layout = box->document()->documentLayout();
    const QPoint origin = box->viewport()->mapTo(&window, QPoint(0, 0));
    const QRect ok = window.OKbutton->geometry();
    const QRect inside = box->viewport()->geometry().translated(box->pos());
    // Every line on screen, in the window's coordinates, with its block's number.
    std::vector<std::pair<int, QRectF>> shown;
    for (QTextBlock b = box->document()->begin(); b.isValid(); b = b.next()) {
      layout->blockBoundingRect(b);
      const QTextLayout* lines = b.layout();
      for (int i = 0; i < lines->lineCount(); ++i)
        shown.emplace_back(b.blockNumber(), lines->lineAt(i).rect().translated(lines->position() + QPointF(origin)));
    }

    // "Can't connect to TARVIX" keeps its one line above the button...
    ASSERT_EQ(box->document()->findBlockByNumber(1).text(), QStringLiteral("Can't connect to TARVIX"));
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown[1].first, 1);
    EXPECT_EQ(shown[2].first, 2);
    EXPECT_LE(shown[1].second.bottom(), ok.top());
    // ...and the added line's every piece is in view: not under the button, not past the box.
    for (std::size_t i = 2; i < shown.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_FALSE(shown[i].second.intersects(QRectF(ok)));
      EXPECT_GE(shown[i].second.top(), inside.top());
      EXPECT_LE(shown[i].second.bottom(), inside.bottom() + 1);
    }
    const QTextBlock last = box->document()->lastBlock();
    EXPECT_GE(last.begin().fragment().charFormat().font().pointSizeF(), 7.0);
  }
}

}  // namespace
