// Runs inside the guest: the project's own controller link, codec and catalogue
// over hidapi against the virtual controller made by tarvix-uhid-sim. Every
// reply is checked byte for byte against a scale network of its own that takes
// the same requests. Prints what it checked; exits 0 when all held.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "frames/catalogue.h"
#include "frames/codec.h"
#include "link/access_io_device.h"
#include "link/hidapi_bus.h"
#include "sim/sim_bus.h"
#include "sim/uhid/kernel_shop.h"

// The link's default presenter is a message box; this program has no widgets.
void ShowDeviceErrorBox(const std::string& message) { std::fprintf(stderr, "%s\n", message.c_str()); }

namespace {

constexpr const char* kUsage =
    "usage: tarvix-kernel-check [--product NAME] [--expect-device N|none]\n"
    "                           [--expect-failure timeout|vanish|unplug --at N]\n"
    "                           [--lock two-processes]\n"
    "                           [--signal-during-import CLI --progress FILE --signal-at N]\n"
    "                           [--weekly-change CLI --wire-log FILE]\n"
    "  --product NAME        product string to search for (default \"TARVIX CONTROLLER\")\n"
    "  --expect-device N     the search must open the device made N-th by tarvix-uhid-sim\n"
    "                        (default 0); none: the search must find nothing\n"
    "  --expect-failure K    exchange N must end the program with the link's message\n"
    "                        for K: timeout (no reply), vanish (device gone during the\n"
    "                        exchange: read or write failure) or unplug (the check has\n"
    "                        tarvix-uhid-sim, pid in TARVIX_UHID_SIM_PID, destroy the\n"
    "                        device just before exchange N: write failure)\n"
    "  --lock two-processes  another copy of this program takes the controller first:\n"
    "                        this one must find it held, by that copy's pid, and leave\n"
    "                        it alone; once that copy is killed this one takes it, and\n"
    "                        at the end a further copy must find it held by this one\n"
    "  --signal-during-import CLI  CLI (tarvix-cli) imports a price list through the\n"
    "                        hidraw node; once tarvix-uhid-sim (--answer-after-ms,\n"
    "                        --progress FILE) has taken output report N in and not yet\n"
    "                        answered it, the import gets SIGTERM: it must end between\n"
    "                        two records (exit 3, every \"writing\" of its log followed\n"
    "                        by \"written\"), not with a controller failure\n"
    "  --weekly-change CLI   CLI (tarvix-cli) puts 1,001 products on 1:T1 and 1:T31, then\n"
    "                        merges a file of the same products with 10 prices changed:\n"
    "                        tarvix-uhid-sim's wire log (--wire-log FILE) must show\n"
    "                        1,261 frames per scale, the 90 writes on the changed\n"
    "                        records only; an export of plu, name and price must read\n"
    "                        row 0 of each record once and find the new prices\n"
    "Without --expect-failure, one exchange of every request of the catalogue is made,\n"
    "then the written entries are read back.\n"
    "(--role hold|second [--holder PID]: the other copies of --lock.)\n";

int g_failures = 0;

void Check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  if (!ok) ++g_failures;
}

std::string Hex(const std::uint8_t* bytes, std::size_t n) {
  std::string out;
  char b[4];
  for (std::size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02X ", bytes[i]);
    out += b;
  }
  if (!out.empty()) out.pop_back();
  return out;
}

// First difference of two blocks, for the failure text.
std::string Difference(const std::uint8_t* got, const std::uint8_t* want, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    if (got[i] != want[i]) {
      const std::size_t from = i < 4 ? 0 : i - 4;
      const std::size_t len = std::min<std::size_t>(12, n - from);
      return "differs at byte " + std::to_string(i) + ": got " + Hex(got + from, len) + ", want " +
             Hex(want + from, len) + " (from byte " + std::to_string(from) + ")";
    }
  }
  return "equal";
}

// hidapi underneath, with every call recorded.
class RecordingBus final : public HidBus {
 public:
  std::optional<std::vector<HidInterface>> Enumerate() override {
    listed = real_.Enumerate();
    return listed;
  }
  HidHandle Open(const std::string& path) override {
    const HidHandle h = real_.Open(path);
    opened.push_back(path);
    if (h != kNoHidHandle) paths[h] = path;
    return h;
  }
  bool ProductString(HidHandle handle, std::u16string& out) override {
    return real_.ProductString(handle, out);
  }
  int Write(HidHandle handle, const std::uint8_t* report, std::size_t length) override {
    lastWriteLength = length;
    std::fill(std::begin(lastOut), std::end(lastOut), 0);
    std::memcpy(lastOut, report, std::min(length, sizeof lastOut));
    lastWriteResult = real_.Write(handle, report, length);
    return lastWriteResult;
  }
  int Read(HidHandle handle, std::uint8_t* data, std::size_t length, int timeoutMs) override {
    const auto start = std::chrono::steady_clock::now();
    lastReadResult = real_.Read(handle, data, length, timeoutMs);
    lastReadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fill(std::begin(lastIn), std::end(lastIn), 0);
    if (lastReadResult > 0) std::memcpy(lastIn, data, std::min<std::size_t>(lastReadResult, sizeof lastIn));
    return lastReadResult;
  }
  void Close(HidHandle handle) override {
    closed.push_back(paths[handle]);
    paths.erase(handle);
    real_.Close(handle);
  }
  bool PathsAreDeviceNodes() const override { return real_.PathsAreDeviceNodes(); }

  std::optional<std::vector<HidInterface>> listed;
  std::vector<std::string> opened;              // every path opened, in order
  std::vector<std::string> closed;              // every path closed, in order
  std::map<HidHandle, std::string> paths;       // open handles
  std::size_t lastWriteLength = 0;
  int lastWriteResult = 0;
  int lastReadResult = 0;
  double lastReadSeconds = 0;  // how long the last read waited
  std::uint8_t lastOut[kReportDataBytes + 1] = {};
  std::uint8_t lastIn[kReportDataBytes] = {};

 private:
  HidapiBus real_;
};

// What the kernel says of a hidraw node: a field of its HID device's uevent.
std::string UeventField(const std::string& devicePath, const std::string& field) {
  const std::string node = devicePath.substr(devicePath.rfind('/') + 1);
  std::ifstream uevent("/sys/class/hidraw/" + node + "/device/uevent");
  for (std::string line; std::getline(uevent, line);)
    if (line.rfind(field + "=", 0) == 0) return line.substr(field.size() + 1);
  return "";
}

// Position given by tarvix-uhid-sim (serial "tarvix-sim-<n>"), -1 for other devices.
int Position(const std::string& devicePath) {
  const std::string uniq = UeventField(devicePath, "HID_UNIQ");
  const std::string prefix = "tarvix-sim-";
  if (uniq.rfind(prefix, 0) != 0) return -1;
  return std::atoi(uniq.c_str() + prefix.size());
}

// hidraw nodes this process holds open, as the kernel sees them.
std::vector<std::string> OpenHidrawNodes() {
  std::vector<std::string> nodes;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return nodes;
  while (dirent* e = readdir(dir)) {
    char target[256] = {};
    const std::string link = std::string("/proc/self/fd/") + e->d_name;
    if (readlink(link.c_str(), target, sizeof target - 1) > 0 && std::strncmp(target, "/dev/hidraw", 11) == 0)
      nodes.push_back(target);
  }
  closedir(dir);
  return nodes;
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& s : items) out += (out.empty() ? "" : ", ") + s;
  return out.empty() ? "none" : out;
}

// One exchange to make: a request of the catalogue with its target and index.
struct Step {
  Request request;
  ScaleTarget target;
  int index = 0;
  int row = 0;
};

std::vector<Step> CataloguePlan() {
  const ScaleTarget t{3, 1};
  const ScaleTarget s{0, 159};  // "S" side, terminal 31
  return {
      {Request::PluRowRead, t, 381, 8},  // 381 mod 256 = 125: escaped on the wire
      {Request::PluRowWrite, s, 1000, 4},
      {Request::HeaderRead, t, 5},
      {Request::HeaderWrite, s, 2},
      {Request::BarcodeRead, s, 3},
      {Request::BarcodeWrite, t, 1},
      {Request::GroupRead, t, 39},
      {Request::GroupWrite, s, 0},
      {Request::KeyRead, s, 63},
      {Request::KeyWrite, t, 62},
      {Request::SmallLogoWrite, t, 47},
      {Request::LargeLogoWrite, s, 255},
      {Request::CommProbe, {3, 31}, 1},  // grid button 123
      {Request::AlarmClear, {ALARM_CHANNEL, 1}, 1},
      {Request::ReceiptTotalsRead, t, 1024},
      {Request::OperationRead, s, 1260},
      {Request::ClearReceipts, t, 0},
  };
}

// Payload bytes of a write: every value once in a while, the frame marks included.
void FillPayload(FrameBuffer& frame, const Step& step, int serial) {
  const RequestInfo& info = Info(step.request);
  for (int i = 10; i <= info.lastIndex - 2; ++i) {
    frame[i] = step.request == Request::ClearReceipts
                   ? 0
                   : static_cast<std::uint8_t>(120 + (i - 10) + 17 * serial);
  }
}

class Checker {
 public:
  explicit Checker(RecordingBus& bus) : bus_(bus) { sim::LoadKernelShop(mirror_); }

  // One exchange through AddCheckParity and ReceiveRmvParity; every byte checked.
  void Exchange(const Step& step) {
    const RequestInfo& info = Info(step.request);
    const std::string what = std::string(info.name) + " #" + std::to_string(number_);
    FrameBuffer request{};
    FillRequestHeader(request, step.request, step.target, step.index, step.row);
    if (info.command == CMD_WRITE) FillPayload(request, step, number_);
    FrameBuffer reply{};

    ++number_;
    AddCheckParity(request, info.lastIndex);
    ReceiveRmvParity(reply, info.replyLastIndex);

    // What went out: report number 0 and the codec's escaped block, 255 bytes in all.
    std::uint8_t wire[kWireBlockSize];
    EscapeFrame(request, info.lastIndex, wire);
    const bool outOk = bus_.lastWriteLength == kReportDataBytes + 1 &&
                       bus_.lastWriteResult == kReportDataBytes + 1 && bus_.lastOut[0] == 0 &&
                       std::memcmp(bus_.lastOut + 1, wire, sizeof wire) == 0;
    Check(outOk, what + ": output report of 255 bytes written whole, report number 0 first (hid_write gave " +
                     std::to_string(bus_.lastWriteResult) + ")");

    // What came back: exactly the reply the scale network gives for that request.
    const sim::Request decoded = sim::DecodeRequest(bus_.lastOut + 1, kReportDataBytes);
    const std::vector<std::uint8_t> frame = mirror_.Answer(decoded);
    const auto expected = sim::EncodeReply(frame);
    Check(bus_.lastReadResult == kReportDataBytes &&
              std::memcmp(bus_.lastIn, expected.data(), expected.size()) == 0,
          what + ": input report of 254 data bytes equal to the network's reply (read gave " +
              std::to_string(bus_.lastReadResult) + "; " +
              Difference(bus_.lastIn, expected.data(), expected.size()) + ")");

    std::vector<std::uint8_t> want(static_cast<std::size_t>(info.replyLastIndex) + 1, 0);
    std::copy_n(frame.begin(), std::min(frame.size(), want.size()), want.begin());
    Check(std::equal(want.begin(), want.end(), reply.begin()),
          what + ": reply bytes 0 to " + std::to_string(info.replyLastIndex) + " unescaped (" +
              Difference(reply.data(), want.data(), want.size()) + ")");
    lastReply_ = reply;
  }

  const FrameBuffer& LastReply() const { return lastReply_; }
  int Number() const { return number_; }

 private:
  RecordingBus& bus_;
  sim::ScaleNetwork mirror_;
  int number_ = 0;
  FrameBuffer lastReply_{};
};

struct Options {
  std::string product = kControllerProductName;
  int expectDevice = 0;  // -1: none
  std::string expectFailure;
  int failAt = -1;
  bool lockCase = false;
  std::string role;  // of another copy: "hold" or "second"
  long long holder = 0;
  std::string cli;       // --signal-during-import
  std::string progress;  // tarvix-uhid-sim's progress file
  int signalAt = -1;
  std::string weeklyCli;  // --weekly-change
  std::string wireLog;    // tarvix-uhid-sim's wire log
};

bool ParseOptions(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (arg == "--product") {
      o.product = value;
    } else if (arg == "--expect-device") {
      o.expectDevice = value == "none" ? -1 : std::atoi(value.c_str());
    } else if (arg == "--expect-failure" && (value == "timeout" || value == "vanish" || value == "unplug")) {
      o.expectFailure = value;
    } else if (arg == "--at") {
      o.failAt = std::atoi(value.c_str());
    } else if (arg == "--lock" && value == "two-processes") {
      o.lockCase = true;
    } else if (arg == "--role" && (value == "hold" || value == "second")) {
      o.role = value;
    } else if (arg == "--holder") {
      o.holder = std::atoll(value.c_str());
    } else if (arg == "--signal-during-import") {
      o.cli = value;
    } else if (arg == "--progress") {
      o.progress = value;
    } else if (arg == "--signal-at") {
      o.signalAt = std::atoi(value.c_str());
    } else if (arg == "--weekly-change") {
      o.weeklyCli = value;
    } else if (arg == "--wire-log") {
      o.wireLog = value;
    } else {
      return false;
    }
  }
  if (!o.cli.empty() && (o.progress.empty() || o.signalAt < 0)) return false;
  if (o.weeklyCli.empty() != o.wireLog.empty()) return false;
  return o.expectFailure.empty() == (o.failAt < 0);
}

// The search, and what the kernel shows of it afterwards.
bool CheckSearch(RecordingBus& bus, const Options& o) {
  const bool found = OpenUSBdevice(o.product);
  const std::vector<std::string> held = OpenHidrawNodes();
  if (!bus.listed) {
    Check(false, "the HID devices could be listed");
    return false;
  }
  std::vector<std::string> listed;
  for (const auto& i : *bus.listed) listed.push_back(i.path);
  std::printf("listed: %s\n", Join(listed).c_str());
  std::printf("opened by the search: %s\n", Join(bus.opened).c_str());

  if (o.expectDevice < 0) {
    Check(!found, "no device matches \"" + o.product + "\"");
    Check(held.empty(), "no hidraw node left open (open: " + Join(held) + ")");
    Check(bus.opened.size() == bus.closed.size(), "every device opened by the search was closed");
    return false;
  }

  Check(found, "a device matches \"" + o.product + "\"");
  if (!found) return false;
  const std::string match = bus.opened.back();
  const int position = Position(match);
  Check(position == o.expectDevice, "opened device " + std::to_string(position) + " (" + match +
                                        ", \"" + UeventField(match, "HID_NAME") + "\"), expected device " +
                                        std::to_string(o.expectDevice));
  // Twice: the link's handle, and the lock's own read-only descriptor.
  Check(held.size() == 2 && held[0] == match && held[1] == match,
        "only that device is held open, by the link and by its lock (open: " + Join(held) + ")");

  const auto at = std::find(listed.begin(), listed.end(), match);
  Check(at != listed.end(), "the match is one of the listed devices");
  for (auto it = listed.begin(); it != at; ++it) {
    // Every earlier device was looked at, its name differs, and it was let go.
    const std::string name = UeventField(*it, "HID_NAME");
    const bool probed = std::count(bus.opened.begin(), bus.opened.end(), *it) == 1;
    const bool closed = std::count(bus.closed.begin(), bus.closed.end(), *it) == 1;
    Check(name != o.product && probed && closed,
          "earlier device " + *it + " (\"" + name + "\") probed, passed over and closed");
  }
  for (auto it = at == listed.end() ? at : at + 1; it != listed.end(); ++it)
    Check(std::count(bus.opened.begin(), bus.opened.end(), *it) == 0,
          "later device " + *it + " (\"" + UeventField(*it, "HID_NAME") + "\") never opened");
  return true;
}

// Has tarvix-uhid-sim destroy its devices, and waits until the kernel has removed
// the opened one, so that the next write meets a device that is gone.
void Unplug(const RecordingBus& bus) {
  const char* pid = std::getenv("TARVIX_UHID_SIM_PID");
  Check(pid != nullptr && kill(std::atoi(pid), SIGUSR1) == 0, "tarvix-uhid-sim told to unplug");
  const std::string path = bus.paths.empty() ? "" : bus.paths.begin()->second;
  const std::string sysfs = "/sys/class/hidraw/" + path.substr(path.rfind('/') + 1);
  struct stat st {};
  bool gone = false;
  for (int i = 0; i < 1000 && !gone; ++i) {  // 10 s at most
    gone = stat(sysfs.c_str(), &st) != 0;
    if (!gone) usleep(10000);
  }
  Check(gone, path + " removed by the kernel");
}

// --- One copy per controller: the lock on the hidraw node, between processes.

// Another copy of this program; what it prints is relayed line by line.
struct OtherCopy {
  pid_t pid = -1;
  FILE* out = nullptr;
  int in = -1;  // closing it lets a holder end
};

OtherCopy StartCopy(const std::vector<std::string>& arguments) {
  OtherCopy copy;
  int toCopy[2], fromCopy[2];
  if (pipe2(toCopy, O_CLOEXEC) != 0 || pipe2(fromCopy, O_CLOEXEC) != 0) return copy;
  std::fflush(stdout);
  copy.pid = fork();
  if (copy.pid == 0) {
    dup2(toCopy[0], 0);
    dup2(fromCopy[1], 1);
    dup2(fromCopy[1], 2);
    std::vector<char*> argv{const_cast<char*>("tarvix-kernel-check")};
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv("/proc/self/exe", argv.data());
    _exit(127);
  }
  close(toCopy[0]);
  close(fromCopy[1]);
  copy.in = toCopy[1];
  copy.out = fdopen(fromCopy[0], "r");
  return copy;
}

// The copy's next line; empty once it has ended.
std::string NextLine(OtherCopy& copy) {
  char line[512];
  if (copy.out == nullptr || std::fgets(line, sizeof line, copy.out) == nullptr) return "";
  std::printf("  [copy %d] %s", static_cast<int>(copy.pid), line);
  return line;
}

int Finish(OtherCopy& copy) {
  if (copy.in >= 0) close(copy.in);
  while (!NextLine(copy).empty()) {
  }
  if (copy.out != nullptr) std::fclose(copy.out);
  int status = -1;
  if (copy.pid > 0) waitpid(copy.pid, &status, 0);
  return status;
}

// How the kernel names the node in /proc/locks: by the device of the file system holding
// it (devtmpfs) and its inode, not by the node's own device number.
void ShowLockLines(const std::string& node) {
  struct stat st {};
  if (stat(node.c_str(), &st) != 0) return;
  std::printf("%s: on file system %02x:%02x, inode %llu; the node's own device %02x:%02x\n", node.c_str(),
              major(st.st_dev), minor(st.st_dev), static_cast<unsigned long long>(st.st_ino), major(st.st_rdev),
              minor(st.st_rdev));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) std::printf("/proc/locks: %s\n", line.c_str());
}

// The search of a copy that comes second: it finds the controller held by holderPid and
// leaves it as it was.
void CheckKeptOff(RecordingBus& bus, const std::string& product, long long holderPid) {
  const bool found = OpenUSBdevice(product);
  long long holder = 0;
  const bool held = ControllerHeldElsewhere(&holder);
  Check(!found && held, "the controller is found held by another copy");
  Check(holder == holderPid, "the holder is named as process " + std::to_string(holderPid) + " (named: " +
                                 std::to_string(holder) + ")");
  Check(ControllerLockWarning().empty(), "no warning of a lock that could not be had");
  const std::vector<std::string> open = OpenHidrawNodes();
  Check(open.empty(), "no hidraw node left open (open: " + Join(open) + ")");
  Check(!bus.opened.empty() && bus.opened.size() == bus.closed.size(), "the controller was probed and closed again");
  Check(bus.lastWriteLength == 0, "nothing was written to it");
}

// --role hold: takes the controller and keeps it until its input closes or it is killed.
int HoldController(const Options& o) {
  RecordingBus bus;
  SetHidBus(&bus);
  if (!OpenUSBdevice(o.product)) {
    std::printf("the holder found no controller to take\n");
    return 1;
  }
  std::printf("holding %s\n", bus.opened.back().c_str());
  std::fflush(stdout);
  char c;
  while (read(0, &c, 1) > 0) {
  }
  return 0;
}

// --role second: a later copy, kept off by the one given with --holder.
int SecondCopy(const Options& o) {
  RecordingBus bus;
  SetHidBus(&bus);
  CheckKeptOff(bus, o.product, o.holder);
  std::printf("second copy %s\n", g_failures == 0 ? "passed" : "failed");
  return g_failures == 0 ? 0 : 1;
}

// Before this copy's own search: another copy holds the controller, then is killed.
void KeptOffUntilTheHolderDies(RecordingBus& bus, const Options& o) {
  OtherCopy holder = StartCopy({"--role", "hold", "--product", o.product});
  const std::string line = NextLine(holder);
  Check(line.rfind("holding ", 0) == 0, "another copy took the controller");
  if (line.rfind("holding ", 0) == 0) ShowLockLines(line.substr(8, line.size() - 9));
  CheckKeptOff(bus, o.product, holder.pid);
  kill(holder.pid, SIGKILL);
  const int status = Finish(holder);
  Check(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL, "the holding copy was killed");
  bus.opened.clear();
  bus.closed.clear();
}

void LaterCopyIsKeptOff(const Options& o) {
  OtherCopy later = StartCopy({"--role", "second", "--holder", std::to_string(getpid()), "--product", o.product});
  const int status = Finish(later);
  Check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "a later copy finds the controller held by this one");
}

// tarvix-uhid-sim's counts of output reports taken in and answered; false before the first.
bool ReadProgress(const std::string& file, int& taken, int& answered) {
  std::ifstream in(file);
  return static_cast<bool>(in >> taken >> answered);
}

std::string FileText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
    fields.push_back(line.substr(start, tab - start));
  fields.push_back(line.substr(start));
  return fields;
}

// Starts CLI with args, its standard output and error going to the files named (the same
// file for both if so named); gives its pid, or -1.
pid_t StartCli(const std::string& cli, const std::vector<std::string>& args, const std::string& out,
               const std::string& err) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    const int outFd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int errFd = err == out ? outFd : open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(outFd, 1);
    dup2(errFd, 2);
    std::vector<char*> argv{const_cast<char*>("tarvix-cli")};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(cli.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// tarvix-cli blocks its job signals in every thread and takes them in a thread of their
// own, so a signal never cuts hidapi's wait for a reply: SIGTERM while a request waits on
// the real hidraw node must end the job between two records.
int SignalDuringImport(const Options& o) {
  const std::string csv = "/tmp/signal-prices.csv";
  const std::string log = "/tmp/signal-import.log";
  const std::string out = "/tmp/signal-cli.out";
  const std::string err = "/tmp/signal-cli.err";
  constexpr int kProducts = 20;
  {
    std::ofstream prices(csv);
    prices << "plu;nazwa;cena\n";
    for (int plu = 1; plu <= kProducts; ++plu) prices << plu << ";Towar " << plu << ";" << plu << ",99\n";
  }
  unlink(log.c_str());
  const pid_t pid =
      StartCli(o.cli, {"plu", "import", csv, "--scales", "1:T1", "--replace", "--log", log, "--json"}, out, err);
  Check(pid > 0, "tarvix-cli started");
  if (pid <= 0) return 1;

  // Report N taken in and not answered: the import waits in hid_read_timeout's poll.
  int taken = 0, answered = 0, status = -1;
  bool sent = false;
  for (int waited = 0; waited < 120000 && !sent; waited += 2) {
    if (waitpid(pid, &status, WNOHANG) == pid) break;
    if (ReadProgress(o.progress, taken, answered) && taken > o.signalAt && answered < taken) {
      sent = kill(pid, SIGTERM) == 0;
      std::printf("SIGTERM sent while output report %d waited for its reply (taken %d, answered %d)\n", taken - 1,
                  taken, answered);
    } else {
      usleep(2000);
    }
  }
  Check(sent, "the signal was sent while a request waited for its reply");
  if (!sent) kill(pid, SIGKILL);
  if (sent) waitpid(pid, &status, 0);
  const int inFlight = taken;
  ReadProgress(o.progress, taken, answered);
  std::printf("tarvix-cli: %s %d; controller took %d reports, answered %d\n",
              WIFEXITED(status) ? "exit" : "signal", WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status),
              taken, answered);
  const std::string stdoutText = FileText(out), stderrText = FileText(err);
  std::printf("stdout: %s\nstderr: %s\n", stdoutText.c_str(), stderrText.c_str());
  Check(WIFEXITED(status) && WEXITSTATUS(status) == 3, "tarvix-cli ended with exit 3");
  Check(answered >= inFlight, "the reply the import waited for when the signal came was taken");
  for (const char* message : {kMsgReadFailed, kMsgWriteFailed, kMsgReadTimeout})
    Check(stderrText.find(message) == std::string::npos && stdoutText.find(message) == std::string::npos,
          std::string("no controller failure (\"") + message + "\")");

  // The log: every record whose write began was written whole, and the job stopped early.
  std::ifstream in(log);
  std::vector<std::vector<std::string>> events;
  std::string last;
  for (std::string line; std::getline(in, line);) {
    std::printf("log: %s\n", line.c_str());
    last = line;
    if (line.empty() || line[0] == '#') continue;
    const std::vector<std::string> f = Fields(line);
    if (f.size() >= 4) events.push_back(f);
  }
  int writing = 0, written = 0;
  bool paired = true;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i][3] == "written") ++written;
    if (events[i][3] != "writing") continue;
    ++writing;
    paired = paired && i + 1 < events.size() && events[i + 1][3] == "written" && events[i + 1][1] == events[i][1] &&
             events[i + 1][2] == events[i][2];
  }
  Check(writing > 0 && paired, "every \"writing\" of the log is followed by its record's \"written\" (" +
                                   std::to_string(writing) + " records begun)");
  Check(written > 0 && written < kProducts, "the job stopped between two records (" + std::to_string(written) +
                                                " of " + std::to_string(kProducts) + " written)");
  Check(last == "# end cancelled", "the log ends \"# end cancelled\"");
  std::printf("check %s\n", g_failures == 0 ? "passed" : "failed");
  return g_failures == 0 ? 0 : 1;
}

// One request as tarvix-uhid-sim's wire log has it.
struct WireFrame {
  int device = 0, channel = 0, address = 0, command = 0, type = 0, index = 0, row = 0;
};

std::vector<WireFrame> ReadWire(const std::string& file) {
  std::vector<WireFrame> frames;
  std::ifstream in(file);
  for (WireFrame f; in >> f.device >> f.channel >> f.address >> f.command >> f.type >> f.index >> f.row;)
    frames.push_back(f);
  return frames;
}

// Runs CLI with args, its output kept in files and shown; gives its exit code, -1 when it
// did not end by itself.
int RunCli(const std::string& cli, const std::vector<std::string>& args) {
  const std::string out = "/tmp/weekly-cli.out";
  const pid_t pid = StartCli(cli, args, out, out);
  int status = -1;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  std::string shown;
  for (const std::string& a : args) shown += " " + a;
  std::printf("tarvix-cli%s\n%s", shown.c_str(), FileText(out).c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The weekly price change through the real hidraw node, counted on the controller's side:
// the merge reads row 0 of every record and the other rows only of the records it writes.
int WeeklyChange(const Options& o) {
  constexpr int kProducts = 1001;
  const std::vector<int> changed{0, 3, 97, 150, 301, 420, 555, 612, 777, 1000};
  auto isChanged = [&](int plu) { return std::find(changed.begin(), changed.end(), plu) != changed.end(); };
  auto price = [&](int plu, bool week) {
    return std::to_string(plu % 90 + 1 + (week && isChanged(plu) ? 100 : 0)) + "," + std::to_string(10 + plu % 90);
  };
  const std::string all = "/tmp/weekly-all.csv", week = "/tmp/weekly-week.csv", exported = "/tmp/weekly-out.csv";
  {
    std::ofstream a(all), w(week);
    a << "plu;nazwa;cena\n";
    w << "plu;cena\n";
    for (int plu = 0; plu < kProducts; ++plu) {
      a << plu << ";Towar " << plu << ";" << price(plu, false) << "\n";
      w << plu << ";" << price(plu, true) << "\n";
    }
  }
  const std::string scales = "1:T1,1:T31";
  Check(RunCli(o.weeklyCli, {"plu", "import", all, "--scales", scales, "--replace", "--no-verify", "--log",
                             "/tmp/weekly-all.log"}) == 0,
        "the 1,001 products were put on both scales");

  const std::size_t before = ReadWire(o.wireLog).size();
  Check(RunCli(o.weeklyCli, {"plu", "import", week, "--scales", scales, "--log", "/tmp/weekly-week.log"}) == 0,
        "the weekly change was merged");
  const std::vector<WireFrame> wire = ReadWire(o.wireLog);
  for (const int address : {1, 31}) {
    int frames = 0, writes = 0, rowZeroReads = 0, otherReads = 0;
    bool writesOnChanged = true;
    for (std::size_t i = before; i < wire.size(); ++i) {
      const WireFrame& f = wire[i];
      if (f.channel != 0 || f.address != address) continue;
      ++frames;
      if (f.command == CMD_WRITE) {
        ++writes;
        writesOnChanged = writesOnChanged && f.type == REC_PLU && isChanged(f.index);
      } else if (f.type == REC_PLU) {
        ++(f.row == 0 ? rowZeroReads : otherReads);
      }
    }
    const std::string scale = "1:T" + std::to_string(address);
    std::printf("%s: %d frames: %d writes, %d reads of row 0, %d of other rows\n", scale.c_str(), frames, writes,
                rowZeroReads, otherReads);
    Check(frames == 1261, scale + ": 1,261 frames on the wire");
    // Row 0 of every record, and again as each written record is read back; rows 1 to 8 of
    // the ten written records before and after their write.
    Check(rowZeroReads == kProducts + 10 && otherReads == 10 * 8 * 2,
          scale + ": row 0 read for every record, the other rows only for the ten written");
    Check(writes == 90 && writesOnChanged, scale + ": nine rows written for each changed record, no other");
  }

  const std::size_t beforeExport = wire.size();
  Check(RunCli(o.weeklyCli, {"plu", "export", "--scale", "1:T1", "--plu", "0-1000", "--columns", "plu,name,price",
                             "-o", exported}) == 0,
        "plu, name and price were exported");
  const std::vector<WireFrame> exportWire = ReadWire(o.wireLog);
  std::vector<int> timesRead(kProducts, 0);
  bool onlyRowZero = static_cast<int>(exportWire.size() - beforeExport) == kProducts;
  for (std::size_t i = beforeExport; i < exportWire.size(); ++i) {
    const WireFrame& f = exportWire[i];
    const bool rowZero = f.command == CMD_READ && f.type == REC_PLU && f.row == 0 && f.index >= 0 &&
                         f.index < kProducts && f.channel == 0 && f.address == 1;
    onlyRowZero = onlyRowZero && rowZero;
    if (rowZero) ++timesRead[static_cast<std::size_t>(f.index)];
  }
  std::printf("export: %zu frames\n", exportWire.size() - beforeExport);
  Check(onlyRowZero && std::count(timesRead.begin(), timesRead.end(), 1) == kProducts,
        "the export read row 0 of each record once, and nothing else");
  std::ifstream in(exported);
  int rightPrices = 0;
  std::string line;
  std::getline(in, line);  // the header
  for (int plu = 0; plu < kProducts && std::getline(in, line); ++plu) {
    if (!line.empty() && line.back() == '\r') line.pop_back();  // the file's lines end CR LF
    if (line == std::to_string(plu) + ";Towar " + std::to_string(plu) + ";" + price(plu, true)) ++rightPrices;
  }
  Check(rightPrices == kProducts, "the exported file holds every record with its new price (" +
                                      std::to_string(rightPrices) + " of 1,001)");
  std::printf("check %s\n", g_failures == 0 ? "passed" : "failed");
  return g_failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (!ParseOptions(argc, argv, o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (o.role == "hold") return HoldController(o);
  if (o.role == "second") return SecondCopy(o);
  if (!o.cli.empty()) return SignalDuringImport(o);
  if (!o.weeklyCli.empty()) return WeeklyChange(o);

  RecordingBus bus;
  SetHidBus(&bus);
  Checker checker(bus);

  // A device failure ends the program: here it is either the expected end or a failure.
  SetDeviceErrorPresenter([&](const std::string& message) {
    const int at = checker.Number() - 1;
    std::printf("device error at exchange %d: %s\n", at, message.c_str());
    bool expected = false;
    if (o.expectFailure == "timeout")
      expected = message == kMsgReadTimeout;
    else if (o.expectFailure == "vanish")
      expected = message == kMsgReadFailed || message == kMsgWriteFailed;
    else if (o.expectFailure == "unplug")
      expected = message == kMsgWriteFailed;
    // The time-out is the real one, on the kernel's clock: 5 s, and not much more even
    // on a slow emulated machine.
    if (o.expectFailure == "timeout") {
      char waited[96];
      std::snprintf(waited, sizeof waited, "the read waited %.2f s: from 5.0 s to under 7 s", bus.lastReadSeconds);
      Check(bus.lastReadSeconds >= 5.0 && bus.lastReadSeconds < 7.0, waited);
    }
    if (o.expectFailure.empty())
      Check(false, "the link ended the program although every exchange should have completed");
    else
      Check(expected && at == o.failAt, "the link ended the program with the " + o.expectFailure +
                                            " message at exchange " + std::to_string(o.failAt));
    std::printf("check %s\n", g_failures == 0 ? "passed" : "failed");
    std::fflush(stdout);
    std::_Exit(g_failures == 0 ? 0 : 1);
  });

  if (o.lockCase) KeptOffUntilTheHolderDies(bus, o);
  if (CheckSearch(bus, o)) {
    const std::vector<Step> plan = CataloguePlan();
    if (!o.expectFailure.empty()) {
      // Exchanges before the failure must all be whole.
      for (int n = 0; n <= o.failAt; ++n) {
        if (n == o.failAt && o.expectFailure == "unplug") Unplug(bus);
        checker.Exchange(plan[static_cast<std::size_t>(n) % plan.size()]);
      }
      Check(false, "exchange " + std::to_string(o.failAt) + " ended the program");
    } else {
      for (const Step& step : plan) checker.Exchange(step);
      // Read back what the writes above stored: their payloads must have arrived whole.
      struct ReadBack {
        Step step;
        std::size_t writtenBy;  // position of the write in the plan
      };
      const ReadBack readBacks[] = {
          {{Request::PluRowRead, plan[1].target, plan[1].index, plan[1].row}, 1},
          {{Request::HeaderRead, plan[3].target, plan[3].index}, 3},
          {{Request::BarcodeRead, plan[5].target, plan[5].index}, 5},
          {{Request::GroupRead, plan[7].target, plan[7].index}, 7},
          {{Request::KeyRead, plan[9].target, plan[9].index}, 9},
      };
      for (const ReadBack& r : readBacks) {
        checker.Exchange(r.step);
        FrameBuffer written{};
        FillPayload(written, plan[r.writtenBy], static_cast<int>(r.writtenBy));
        const auto length = static_cast<std::size_t>(Info(plan[r.writtenBy].request).lastIndex - 11);
        Check(std::memcmp(checker.LastReply().data() + 10, written.data() + 10, length) == 0,
              std::string(Info(r.step.request).name) + ": reads back the " + std::to_string(length) +
                  " payload bytes written");
      }
      checker.Exchange({Request::ReceiptTotalsRead, plan[16].target, 1024});
      const std::uint8_t* totals = checker.LastReply().data();
      Check(totals[0] == sim::kStatusOk && std::all_of(totals + 10, totals + 47, [](std::uint8_t b) { return b == 0; }),
            "receipt totals read: blank after the clear");
      checker.Exchange({Request::CommProbe, {sim::kAbsentChannel, sim::kAbsentAddress}, 1});
      Check(checker.LastReply()[0] == REPLY_FAIL, "communication probe of an absent scale: reply byte 0 is 5");
      if (o.lockCase) LaterCopyIsKeptOff(o);
    }
  }
  std::printf("check %s\n", g_failures == 0 ? "passed" : "failed");
  return g_failures == 0 ? 0 : 1;
}
