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
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <map>
#include <set>

#include "link/access_io_device.h"
#include "support/sim_fixture.h"

// Texts in failure messages as text, not as code units.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
void PrintTo(LockPlace place, std::ostream* os) { *os << (place == LockPlace::DeviceNode ? "node" : "shared folder"); }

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
    EXPECT_EQ(timeoutMs, 5000);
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

// Children started as another local user ("nobody"): only root can become one.
bool CanActAsAnotherUser() { return ::geteuid() == 0; }
void BecomeAnotherUser() {
  if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(126);
}

mode_t ModeOf(const QString& path) {
  struct stat st {};
  return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : 0;
}

// link_lock_helper: another process searching for the same controller.
class OtherCopy {
 public:
  explicit OtherCopy(const QStringList& arguments, const std::function<void()>& asUser = {}) {
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (asUser) process.setChildProcessModifier(asUser);
    process.start(QStringLiteral(LINK_LOCK_HELPER), arguments);
  }
  ~OtherCopy() {
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) process.kill();
    process.waitForFinished();
  }
  // What its search found: "open", "held" or "none", the holder's pid, frames sent.
  // The lines it wrote before (its stderr, warnings) go to Said().
  QStringList Found() {
    for (;;) {
      while (!process.canReadLine() && process.waitForReadyRead(30000)) {
      }
      if (!process.canReadLine()) return {QStringLiteral("(nothing within 30 s)")};
      const QString line = QString::fromUtf8(process.readLine()).trimmed();
      const QStringList words = line.split(QLatin1Char(' '));
      if (QStringList{"open", "held", "none"}.contains(words.front())) return words;
      said_ += line;
    }
  }
  QStringList Warnings() const {
    return said_.filter(QRegularExpression(QStringLiteral("^link_lock_helper: warning: ")));
  }
  QProcess process;

 private:
  QStringList said_;
};

class ControllerLock : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    // Other users' copies must reach what lies inside.
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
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
  // Clears what the case before left at the folder's name.
  void ClearFolder() {
    SetControllerLockFolder(folder.toStdString());  // lets go of the lock of the case before
    QFile::remove(folder);                          // a file or a link there
    QDir(folder).removeRecursively();
  }

  QTemporaryDir dir;
  std::string runFolder;
  QString folder;
  sim::SimBus bus;
};

// The same rules on both kinds of lock: the controller's node (here a file of the test's
// own stands in for /dev/hidrawN; the kernel check has the real one) and the shared folder.
class ControllerLockOn : public ControllerLock, public ::testing::WithParamInterface<LockPlace> {
 protected:
  void SetUp() override {
    ControllerLock::SetUp();
    if (GetParam() == LockPlace::DeviceNode) {
      node = dir.filePath(QStringLiteral("hidraw-stand-in"));
      QFile stand(node);
      ASSERT_TRUE(stand.open(QIODevice::WriteOnly));
      bus.Devices()[0].path = node.toStdString();
      bus.SetPathsAreDeviceNodes(true);
    }
  }
  QStringList HelperArguments() const {
    return node.isEmpty() ? QStringList{folder} : QStringList{QStringLiteral("--node"), node};
  }
  QString node;
};

TEST_P(ControllerLockOn, SecondCopyIsKeptOffAndADeadHoldersLockIsTakenOver) {
  OtherCopy first(HelperArguments());
  ASSERT_EQ(first.Found(), (QStringList{"open", "0", "0"}));
  EXPECT_EQ(first.Warnings(), QStringList());

  // This process comes second: it probes the controller, closes it and sends nothing.
  EXPECT_FALSE(OpenUSBdevice(kControllerProductName));
  qint64 holder = -1;
  EXPECT_TRUE(ControllerHeldElsewhere(&holder));
  EXPECT_EQ(holder, first.process.processId()) << "from /proc/locks";
  EXPECT_EQ(ControllerLockWarning(), "");
  EXPECT_FALSE(ControllerListedButNotOpened());
  EXPECT_EQ(DeviceHandle, kNoHidHandle);
  EXPECT_EQ(bus.OpenedPaths(), std::vector<std::string>{bus.Devices()[0].path});
  EXPECT_EQ(bus.OpenHandleCount(), 0);
  EXPECT_TRUE(bus.Log().empty());
  if (GetParam() == LockPlace::SharedFolder) {
    // Other users' copies must open the lock file; none but its maker may remove it.
    EXPECT_EQ(ModeOf(LockFile()) & 0444, 0444u);
    EXPECT_EQ(ModeOf(folder) & 07777, 01777u);
  } else {
    EXPECT_FALSE(QFile::exists(folder)) << "a node's lock leaves nothing in the folder";
  }

  // A simulated controller is its own process's alone: the demo takes no lock.
  sim::SimBus inProcess;
  SetHidBus(&inProcess);
  EXPECT_TRUE(OpenUSBdevice(kControllerProductName));
  SetHidBus(&bus);

  // The holder dies without a word: the kernel lets go of its lock.
  first.process.kill();
  ASSERT_TRUE(first.process.waitForFinished(30000));
  EXPECT_TRUE(OpenUSBdevice(kControllerProductName));
  EXPECT_FALSE(ControllerHeldElsewhere(&holder));
  EXPECT_EQ(holder, 0);
  EXPECT_NE(DeviceHandle, kNoHidHandle);
  // Searching again, this process does not take itself for another copy.
  EXPECT_TRUE(OpenUSBdevice(kControllerProductName));

  // Now a later copy is the one kept off, and told who holds the controller.
  OtherCopy later(HelperArguments());
  EXPECT_EQ(later.Found(), (QStringList{"held", QString::number(QCoreApplication::applicationPid()), "0"}));
}

INSTANTIATE_TEST_SUITE_P(Places, ControllerLockOn, ::testing::Values(LockPlace::DeviceNode, LockPlace::SharedFolder),
                         [](const auto& info) {
                           return std::string(info.param == LockPlace::DeviceNode ? "Node" : "SharedFolder");
                         });

// Whatever was left or planted in the shared folder, a copy neither hangs nor keeps the
// operator out, and never goes on unguarded without saying so.
TEST_F(ControllerLock, LeftoversAndAnUnusableFolderDoNotKeepTheOperatorOut) {
  const QByteArray native = QFile::encodeName(folder);
  // As a copy of the tool leaves it.
  const auto shared = [&] {
    ::mkdir(native.constData(), 0700);
    ::chmod(native.constData(), 01777);
  };
  const struct {
    const char* what;
    std::function<void()> leave;
    const char* warning;  // empty: the lock is taken and keeps a second copy off
    bool needsAnotherUser = false;
  } cases[] = {
      {"empty lock file of a copy that ended while making it",
       [&] {
         shared();
         QFile(LockFile()).open(QIODevice::WriteOnly);
       },
       ""},
      {"lock file of a process that is gone",
       [&] {
         shared();
         QFile f(LockFile());
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write("999999999\nlink_test\n" + QSysInfo::machineHostName().toUtf8() + "\n");
       },
       ""},
      // Its pid now belongs to this very program, which does not hold the lock.
      {"lock file whose pid was taken by a live program",
       [&] {
         shared();
         QFile f(LockFile());
         ASSERT_TRUE(f.open(QIODevice::WriteOnly));
         f.write(QByteArray::number(QCoreApplication::applicationPid()) + "\nlink_test\n" +
                 QSysInfo::machineHostName().toUtf8() + "\n");
       },
       ""},
      // The folder older copies made: anyone could remove anyone's lock file in it.
      {"folder of an older copy, writable by all and not sticky",
       [&] {
         ::mkdir(native.constData(), 0700);
         ::chmod(native.constData(), 0777);
       },
       ""},
      {"lock folder that cannot be made",
       [&] {
         QFile(folder).open(QIODevice::WriteOnly);  // a file where the folder would go
       },
       "is not a folder"},
      {"lock folder made as a symbolic link to a folder",
       [&] {
         QDir().mkpath(dir.filePath(QStringLiteral("elsewhere")));
         QFile::link(dir.filePath(QStringLiteral("elsewhere")), folder);
       },
       "is a symbolic link"},
      {"FIFO made at the lock file's name",
       [&] {
         shared();
         ASSERT_EQ(::mkfifo(QFile::encodeName(LockFile()).constData(), 0666), 0);
       },
       "is not a regular file"},
      {"folder made at the lock file's name",
       [&] {
         shared();
         QDir().mkpath(LockFile());
       },
       "is a folder"},
      {"symbolic link made at the lock file's name",
       [&] {
         shared();
         QFile(dir.filePath(QStringLiteral("target"))).open(QIODevice::WriteOnly);
         QFile::link(dir.filePath(QStringLiteral("target")), LockFile());
       },
       "is a symbolic link"},
      {"another user's folder, writable by all and not sticky",
       [&] {
         ::mkdir(native.constData(), 0700);
         ::chmod(native.constData(), 0777);
         ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0);
       },
       "not sticky", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needsAnotherUser && !CanActAsAnotherUser()) {
      std::printf("not run: %s (making another user's folder needs root)\n", c.what);
      continue;
    }
    ClearFolder();
    c.leave();
    // A copy in a process of its own first: a FIFO must not hang this test.
    OtherCopy first({folder});
    ASSERT_EQ(first.Found(), (QStringList{"open", "0", "0"}));
    const bool guarded = *c.warning == '\0';
    if (guarded) {
      EXPECT_EQ(first.Warnings(), QStringList());
      EXPECT_FALSE(OpenUSBdevice(kControllerProductName));
      qint64 holder = 0;
      EXPECT_TRUE(ControllerHeldElsewhere(&holder));
      EXPECT_EQ(holder, first.process.processId());
      EXPECT_EQ(ControllerLockWarning(), "");
      EXPECT_TRUE(ModeOf(folder) & S_ISVTX);
    } else {
      // Unguarded, and each copy says so: on stderr, and to the window.
      ASSERT_EQ(first.Warnings().size(), 1);
      EXPECT_TRUE(first.Warnings()[0].contains(QLatin1String(c.warning))) << first.Warnings()[0].toStdString();
      EXPECT_TRUE(OpenUSBdevice(kControllerProductName));
      EXPECT_FALSE(ControllerHeldElsewhere());
      EXPECT_NE(ControllerLockWarning().find(c.warning), std::string::npos) << ControllerLockWarning();
    }
  }
}

// Removing the lock files of a working copy used to let a second copy in.
TEST_F(ControllerLock, AnotherUserCannotRemoveTheLockOfAWorkingCopy) {
  OtherCopy first({folder});
  ASSERT_EQ(first.Found(), (QStringList{"open", "0", "0"}));
  ASSERT_TRUE(QFile::exists(LockFile()));
  if (!CanActAsAnotherUser()) GTEST_SKIP() << "acting as another user needs root";

  QProcess remover;
  remover.setChildProcessModifier(BecomeAnotherUser);
  remover.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("rm -rf \"$0\"/*"), folder});
  ASSERT_TRUE(remover.waitForFinished(30000));
  EXPECT_NE(remover.exitCode(), 0);
  EXPECT_TRUE(QFile::exists(LockFile()));

  OtherCopy second({folder}, BecomeAnotherUser);
  EXPECT_EQ(second.Found(), (QStringList{"held", QString::number(first.process.processId()), "0"}));
  EXPECT_EQ(second.Warnings(), QStringList());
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
