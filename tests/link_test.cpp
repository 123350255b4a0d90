#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <map>
#include <set>

#include "link/access_io_device.h"
#include "support/sim_fixture.h"

namespace {

// A HID layer scripted per test: what it lists, what opens, what each read returns.
class ScriptedBus : public HidBus {
 public:
  struct Device {
    std::string path;
    std::u16string product;
    bool opens = true;
    bool productReadable = true;
  };
  std::vector<Device> devices;
  bool listFails = false;
  std::vector<std::string> opened;
  std::vector<HidHandle> closed;
  std::vector<std::vector<std::uint8_t>> writes;
  int writeResult = 0;  // 0: write succeeds with the full length
  std::deque<std::vector<std::uint8_t>> replies;
  int readResult = 1;  // 1: hand back the next reply; 0: time-out; -1: failure
  int reads = 0;

  std::optional<std::vector<HidInterface>> Enumerate() override {
    if (listFails) return std::nullopt;
    std::vector<HidInterface> list;
    for (const auto& d : devices) list.push_back({d.path, d.product});
    return list;
  }
  HidHandle Open(const std::string& path) override {
    for (std::size_t i = 0; i < devices.size(); ++i) {
      if (devices[i].path == path && devices[i].opens) {
        opened.push_back(path);
        return i + 100;
      }
    }
    return kNoHidHandle;
  }
  bool ProductString(HidHandle h, std::u16string& out) override {
    const Device& d = devices.at(h - 100);
    if (!d.productReadable) return false;
    out = d.product;
    return true;
  }
  int Write(HidHandle, const std::uint8_t* report, std::size_t length) override {
    writes.emplace_back(report, report + length);
    return writeResult == 0 ? static_cast<int>(length) : writeResult;
  }
  int Read(HidHandle, std::uint8_t* data, std::size_t length, int timeoutMs) override {
    ++reads;
    EXPECT_EQ(timeoutMs, kReadTimeoutMs);
    if (readResult <= 0) return readResult;
    auto r = replies.front();
    replies.pop_front();
    const std::size_t n = std::min(length, r.size());
    std::copy_n(r.begin(), n, data);
    return static_cast<int>(n);
  }
  void Close(HidHandle h) override { closed.push_back(h); }
};

class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetHidBus(&bus);
    SetDeviceErrorPresenter([](const std::string& m) { throw DeviceFailure(m); });
  }
  void TearDown() override {
    SetDeviceErrorPresenter(nullptr);
    SetHidBus(nullptr);
    DeviceHandle = kNoHidHandle;
  }
  std::string FailureOf(const std::function<void()>& call) {
    try {
      call();
    } catch (const DeviceFailure& f) {
      return f.what();
    }
    return "(no failure)";
  }
  ScriptedBus bus;
};

const std::u16string kName = u"TARVIX CONTROLLER";

struct SearchCase {
  const char* what;
  std::vector<ScriptedBus::Device> devices;
  bool found;
  std::vector<std::string> opened;  // in order
  std::string handlePath;           // path of the handle kept, if found
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const SearchCase& c, std::ostream* os) { *os << c.what; }

class Search : public LinkTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(Search, TakesTheFirstExactMatchAndClosesEveryOtherProbe) {
  const SearchCase& c = GetParam();
  bus.devices = c.devices;
  EXPECT_EQ(OpenUSBdevice("TARVIX CONTROLLER"), c.found);
  EXPECT_EQ(bus.opened, c.opened);
  // Every probe but a match is closed again; the match stays open.
  const std::size_t expectClosed = c.opened.size() - (c.found ? 1 : 0);
  EXPECT_EQ(bus.closed.size(), expectClosed);
  if (c.found) {
    ASSERT_NE(DeviceHandle, kNoHidHandle);
    EXPECT_EQ(bus.devices.at(DeviceHandle - 100).path, c.handlePath);
    EXPECT_EQ(std::count(bus.closed.begin(), bus.closed.end(), DeviceHandle), 0);
  } else {
    EXPECT_EQ(DeviceHandle, kNoHidHandle);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Search,
    ::testing::Values(
        SearchCase{"nothing listed", {}, false, {}, ""},
        SearchCase{"two controllers: the first wins, the second is never opened",
                   {{"/a", u"keyboard"}, {"/b", kName}, {"/c", kName}}, true, {"/a", "/b"}, "/b"},
        SearchCase{"trailing space and letter case do not match",
                   {{"/a", u"TARVIX CONTROLLER "}, {"/b", u"tarvix controller"}, {"/c", u"TARVIX CONTROLLE"}},
                   false, {"/a", "/b", "/c"}, ""},
        SearchCase{"a code unit with a zero low byte ends the name",
                   {{"/a", u"TARVIX CONTROLLER\u0100junk"}}, true, {"/a"}, "/a"},
        SearchCase{"only the low byte of each code unit counts",
                   {{"/a", u"TARVIX CONTROLLE\u0152"}}, true, {"/a"}, "/a"},
        SearchCase{"a device that does not open is passed over",
                   {{"/a", kName, false}, {"/b", kName}}, true, {"/b"}, "/b"},
        SearchCase{"an unreadable product string is passed over and closed",
                   {{"/a", kName, true, false}, {"/b", kName}}, true, {"/a", "/b"}, "/b"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(LinkTest, ReportsAControllerThatIsListedButCannotBeOpened) {
  bus.devices = {{"/a", u"mouse"}, {"/b", kName, false}};
  EXPECT_FALSE(OpenUSBdevice("TARVIX CONTROLLER"));
  EXPECT_TRUE(ControllerListedButNotOpened());
  bus.devices = {{"/a", u"mouse", false}};
  EXPECT_FALSE(OpenUSBdevice("TARVIX CONTROLLER"));
  EXPECT_FALSE(ControllerListedButNotOpened());
}

TEST_F(LinkTest, SearchFailuresEndWithTheirMessages) {
  bus.listFails = true;
  EXPECT_EQ(FailureOf([] { OpenUSBdevice("TARVIX CONTROLLER"); }), kMsgPnpNode);
  bus.listFails = false;
  bus.devices = {{std::string(252, 'p'), kName}};
  EXPECT_EQ(FailureOf([] { OpenUSBdevice("TARVIX CONTROLLER"); }), kMsgDeviceName);
  bus.devices = {{std::string(251, 'p'), kName}};
  EXPECT_TRUE(OpenUSBdevice("TARVIX CONTROLLER"));
}

TEST_F(LinkTest, WriteSendsReportNumberZeroAndTheDataBytes) {
  std::uint8_t data[254];
  for (int i = 0; i < 254; ++i) data[i] = static_cast<std::uint8_t>(i + 1);
  WriteUSBdevice(data, 254);
  ASSERT_EQ(bus.writes.size(), 1u);
  ASSERT_EQ(bus.writes[0].size(), 255u);
  EXPECT_EQ(bus.writes[0][0], 0);
  EXPECT_TRUE(std::equal(data, data + 254, bus.writes[0].begin() + 1));
}

TEST_F(LinkTest, ReadHandsBackTheDataBytesOnly) {
  std::vector<std::uint8_t> report(254);
  for (int i = 0; i < 254; ++i) report[i] = static_cast<std::uint8_t>(200 - i);
  bus.replies.push_back(report);
  std::uint8_t data[254] = {};
  ReadUSBdevice(data, 254);
  EXPECT_TRUE(std::equal(report.begin(), report.end(), data));

  bus.replies.push_back({9, 8, 7});
  std::uint8_t more[254];
  std::fill(std::begin(more), std::end(more), 0xEE);
  ReadUSBdevice(more, 254);
  EXPECT_EQ(more[2], 7);
  EXPECT_EQ(more[3], 0xEE) << "only the bytes that came are copied";
}

TEST_F(LinkTest, TransferFailuresEndWithTheirMessagesBeforeAnythingMoves) {
  std::uint8_t buf[300] = {};
  struct Case {
    std::function<void()> call;
    const char* message;
    int writes, reads;
  };
  const Case cases[] = {
      {[&] { WriteUSBdevice(buf, 255); }, kMsgWriteMax, 0, 0},
      {[&] { WriteUSBdevice(buf, 0); }, kMsgWriteMin, 0, 0},
      {[&] { ReadUSBdevice(buf, 255); }, kMsgReadMax, 0, 0},
      {[&] { ReadUSBdevice(buf, 0); }, kMsgReadMin, 0, 0},
      {[&] { ReadUSBdevice(buf, -3); }, kMsgReadMin, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    bus.writes.clear();
    bus.reads = 0;
    EXPECT_EQ(FailureOf(c.call), c.message);
    EXPECT_EQ(static_cast<int>(bus.writes.size()), c.writes);
    EXPECT_EQ(bus.reads, c.reads);
  }
}

TEST_F(LinkTest, DeviceFailuresAndSilenceEndWithTheirMessages) {
  std::uint8_t buf[254] = {};
  bus.writeResult = -1;
  EXPECT_EQ(FailureOf([&] { WriteUSBdevice(buf, 254); }), kMsgWriteFailed);
  bus.readResult = -1;
  EXPECT_EQ(FailureOf([&] { ReadUSBdevice(buf, 254); }), kMsgReadFailed);
  bus.readResult = 0;
  EXPECT_EQ(FailureOf([&] { ReadUSBdevice(buf, 254); }), kMsgReadTimeout);
}

// --- One copy of the tool per controller.

// link_lock_helper: another process searching for the same controller.
class OtherCopy {
 public:
  explicit OtherCopy(const QString& lockFolder) {
    process.start(QStringLiteral(LINK_LOCK_HELPER), {lockFolder});
  }
  ~OtherCopy() {
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) process.kill();
    process.waitForFinished();
  }
  // What its search found: "open", "held" or "none", the holder's pid, frames sent.
  QStringList Found() {
    while (!process.canReadLine() && process.waitForReadyRead(30000)) {
    }
    return QString::fromLatin1(process.readLine()).trimmed().split(QLatin1Char(' '));
  }
  QProcess process;
};

class ControllerLock : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    runFolder = ControllerLockFolder();
    folder = dir.filePath(QStringLiteral("locks"));  // made by the first search
    SetControllerLockFolder(folder.toStdString());
    bus.SetSharedWithOtherProcesses(true);
    SetHidBus(&bus);
  }
  void TearDown() override {
    SetHidBus(nullptr);
    DeviceHandle = kNoHidHandle;
    SetControllerLockFolder(runFolder);
  }
  QString LockFile() const {
    return folder + QLatin1Char('/') + QString::fromStdString(ControllerLockFileName("/dev/hidraw-sim0"));
  }

  QTemporaryDir dir;
  std::string runFolder;
  QString folder;
  sim::SimBus bus;
};

TEST_F(ControllerLock, SecondCopyIsKeptOffAndADeadHoldersLockIsTakenOver) {
  OtherCopy first(folder);
  ASSERT_EQ(first.Found(), (QStringList{"open", "0", "0"}));

  // This process comes second: it probes the controller, closes it and sends nothing.
  EXPECT_FALSE(OpenUSBdevice(kControllerProductName));
  qint64 holder = -1;
  EXPECT_TRUE(ControllerHeldElsewhere(&holder));
  EXPECT_EQ(holder, first.process.processId());
  EXPECT_FALSE(ControllerListedButNotOpened());
  EXPECT_EQ(DeviceHandle, kNoHidHandle);
  EXPECT_EQ(bus.OpenedPaths(), std::vector<std::string>{"/dev/hidraw-sim0"});
  EXPECT_EQ(bus.OpenHandleCount(), 0);
  EXPECT_TRUE(bus.Log().empty());
  // Other users' copies must see the holder's pid and take the lock over once it is stale.
  const QFileDevice::Permissions forAll = QFileDevice::ReadOther | QFileDevice::WriteOther;
  EXPECT_EQ(QFile::permissions(LockFile()) & forAll, forAll);
  EXPECT_TRUE(QFileInfo(folder).permissions() & QFileDevice::WriteOther);

  // A simulated controller is its own process's alone: the demo takes no lock.
  sim::SimBus inProcess;
  SetHidBus(&inProcess);
  EXPECT_TRUE(OpenUSBdevice(kControllerProductName));
  SetHidBus(&bus);

  // The holder dies without a word: its lock file stays behind and is taken over.
  first.process.kill();
  ASSERT_TRUE(first.process.waitForFinished(30000));
  ASSERT_TRUE(QFile::exists(LockFile()));
  EXPECT_TRUE(OpenUSBdevice(kControllerProductName));
  EXPECT_FALSE(ControllerHeldElsewhere(&holder));
  EXPECT_EQ(holder, 0);
  EXPECT_NE(DeviceHandle, kNoHidHandle);
  // Searching again, this process does not take itself for another copy.
  EXPECT_TRUE(OpenUSBdevice(kControllerProductName));

  // Now a later copy is the one kept off, and told who holds the controller.
  OtherCopy later(folder);
  EXPECT_EQ(later.Found(), (QStringList{"held", QString::number(QCoreApplication::applicationPid()), "0"}));
}

TEST_F(ControllerLock, LeftoversAndAnUnusableFolderDoNotKeepTheOperatorOut) {
  const struct {
    const char* what;
    std::function<void()> leave;
  } cases[] = {
      {"empty lock file of a copy that ended while making it",
       [&] {
         QDir().mkpath(folder);
         QFile(LockFile()).open(QIODevice::WriteOnly);
       }},
      {"lock file of a process that is gone",
       [&] {
         QDir().mkpath(folder);
         QFile f(LockFile());
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write("999999999\nlink_test\n" + QSysInfo::machineHostName().toUtf8() + "\n");
       }},
      // Its pid now belongs to this very program, which does not hold the lock.
      {"lock file whose pid was taken by a live program",
       [&] {
         QDir().mkpath(folder);
         QFile f(LockFile());
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write(QByteArray::number(QCoreApplication::applicationPid()) + "\nlink_test\n" +
                 QSysInfo::machineHostName().toUtf8() + "\n");
       }},
      {"lock folder that cannot be made",
       [&] {
         QFile(folder).open(QIODevice::WriteOnly);  // a file where the folder would go
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetControllerLockFolder(folder.toStdString());  // lets go of the lock of the case before
    QDir(folder).removeRecursively();
    QFile::remove(folder);
    c.leave();
    EXPECT_TRUE(OpenUSBdevice(kControllerProductName));
    EXPECT_FALSE(ControllerHeldElsewhere());
  }
}

TEST(ControllerLockName, ThePathDoesNotSayWhereTheLockGoes) {
  const std::string paths[] = {"/dev/hidraw0", "/dev/hidraw1", "../../etc/passwd", "a/b\n", ""};
  std::set<std::string> names;
  for (const std::string& p : paths) {
    const std::string name = ControllerLockFileName(p);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^controller-[0-9a-f]{32}\\.lock$"))
                    .match(QString::fromStdString(name))
                    .hasMatch())
        << name;
    names.insert(name);
  }
  EXPECT_EQ(names.size(), std::size(paths));
  EXPECT_EQ(ControllerLockFileName("/dev/hidraw0"), ControllerLockFileName("/dev/hidraw0"));
}

// The real failure path: a critical box captioned "TARVIX" with one OK button, then the end.
TEST(DeviceErrorBox, ShowsTheCriticalBoxAndEndsTheProgram) {
  EXPECT_EXIT(
      {
        QTimer::singleShot(0, [] {
          auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
          if (box == nullptr) {
            std::fprintf(stderr, "no box\n");
            return;
          }
          std::fprintf(stderr, "box [%s] icon %d buttons %d text [%s]\n", qPrintable(box->windowTitle()),
                       static_cast<int>(box->icon()), static_cast<int>(box->buttons().size()),
                       qPrintable(box->text()));
          box->button(QMessageBox::Ok)->click();
        });
        ReportDeviceError(kMsgWriteFailed);
      },
      ::testing::ExitedWithCode(1),
      "box \\[TARVIX\\] icon 3 buttons 1 text \\[Could not write an Output Report\\]");
}

}  // namespace
