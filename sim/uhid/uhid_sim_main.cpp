// The simulated controller as a real HID device: creates virtual HID devices
// through /dev/uhid and answers every output report with the simulated scale
// network's reply, sent back as one input report.
#include <dirent.h>
#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sim/sim_bus.h"
#include "sim/uhid/kernel_shop.h"

namespace {

// Printed by main whenever ParseOptions refuses the command line, which then exits with status 1.
constexpr const char* kUsage =
    "usage: tarvix-uhid-sim [--name NAME]... [--silent-from N] [--destroy-at N] [--ready FILE]\n"
    "                       [--answer-after-ms N] [--progress FILE] [--wire-log FILE]\n"
    "  --name NAME       create a device with this product string (repeat for several,\n"
    "                    created in the order given); default \"TARVIX CONTROLLER\"\n"
    "  --silent-from N   take in output report N (0 is the first) and later ones\n"
    "                    without answering them\n"
    "  --destroy-at N    destroy the device when its output report N arrives,\n"
    "                    before it is answered\n"
    "  --ready FILE      write FILE once every device has its hidraw node\n"
    "  --answer-after-ms N  hold each reply back N ms, as a slow scale bus would\n"
    "  --progress FILE   keep \"TAKEN ANSWERED\" (output reports taken in and answered,\n"
    "                    over all devices) in FILE, rewritten as each one changes\n"
    "  --wire-log FILE   append a line for each output report taken in: device, then\n"
    "                    the request's channel, address, command, record type, index\n"
    "                    and row, in decimal\n"
    "Each device's serial number (HID_UNIQ) is \"tarvix-sim-<position>\".\n"
    "SIGUSR1 destroys every device at once, as if the controller were unplugged.\n"
    "Ends on SIGTERM or SIGINT, or once every device is destroyed; exits 2 if an\n"
    "output report was not a well-formed 255-byte report with report number 0.\n";

constexpr std::uint32_t kVendor = 0xF0F0;
constexpr std::uint32_t kProduct = 0x0001;
// One output report as the kernel hands it over: the report number, then kBlock (254) data bytes;
// Answer counts any other size as odd.
constexpr std::size_t kReportBytes = 255;  // report number, then the data bytes

// Vendor-defined collection: one input and one output report of 254 bytes,
// no report numbers.
constexpr std::uint8_t kReportDescriptor[] = {
    0x06, 0x00, 0xFF,  // Usage Page (vendor defined)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x96, 0xFE, 0x00,  //   Report Count (254)
    0x09, 0x01,        //   Usage (1)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x96, 0xFE, 0x00,  //   Report Count (254)
    0x09, 0x01,        //   Usage (1)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
    0xC0,              // End Collection
};

// Set by the signal handlers and read by the main loop; g_unplug is never cleared, so after
// SIGUSR1 every device is destroyed and the loop ends once no descriptor is left.
volatile sig_atomic_t g_stop = 0;
volatile sig_atomic_t g_unplug = 0;
void OnSignal(int) { g_stop = 1; }
void OnUnplug(int) { g_unplug = 1; }

// One virtual device: its own /dev/uhid descriptor, -1 once destroyed or hung up, and its own
// scale network, so writes on one device never show on another.
struct Device {
  int position = 0;
  std::string name;
  std::string uniq;
  int fd = -1;
  std::string node;  // /dev/hidrawN once seen
  sim::ScaleNetwork network;
  // reports numbers every output report from 0, silenced and odd ones included; answered counts
  // only replies the kernel took; odd counts reports of the wrong shape; opens counts UHID_OPEN
  // events.
  int reports = 0;
  int answered = 0;
  int odd = 0;
  int opens = 0;
};

// -1 turns silentFrom and destroyAt off, since report numbers start at 0; 0 for answerAfterMs and
// an empty file name turn their features off.
struct Options {
  std::vector<std::string> names;
  long silentFrom = -1;
  long destroyAt = -1;
  std::string readyFile;
  long answerAfterMs = 0;
  std::string progressFile;
  std::string wireLogFile;
};

// Totals over all devices for the progress file; g_taken leaves out silenced reports and the one
// that destroys a device.
int g_taken = 0;
int g_answered = 0;

// Written whole under its name: a reader never sees half a line.
void WriteProgress(const Options& options) {
  if (options.progressFile.empty()) return;
  // The pair goes to a sibling .tmp file that is then renamed over the target, so a reader sees
  // either the old pair or the new one.
  const std::string temp = options.progressFile + ".tmp";
  {
    std::ofstream out(temp);
    out << g_taken << ' ' << g_answered << '\n';
  }
  std::rename(temp.c_str(), options.progressFile.c_str());
}

// One line per request taken in, flushed at once: a check reads the wire as it stood when
// the program it watched ended.
void LogFrame(const Device& d, const sim::Request& r, const Options& options) {
  if (options.wireLogFile.empty()) return;
  // Opened in append mode on the first call and kept for the rest of the run; std::endl flushes
  // each line.
  static std::ofstream wire(options.wireLogFile, std::ios::app);
  wire << d.position << ' ' << int{r.channel} << ' ' << int{r.address} << ' ' << int{r.command} << ' '
       << int{r.recordType} << ' ' << r.index << ' ' << r.row << std::endl;
}

// Sleeps ms unless told to stop meanwhile.
void HoldBack(long ms) {
  timespec left{ms / 1000, (ms % 1000) * 1000000};
  // nanosleep leaves the unslept time in left, so a wait interrupted by a signal resumes with only
  // the rest, unless the signal set g_stop; any other error ends the wait.
  while (!g_stop && nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

bool WriteEvent(int fd, const uhid_event& ev) {
  // /dev/uhid takes one whole uhid_event per write; anything shorter is reported as a failure.
  const ssize_t n = write(fd, &ev, sizeof ev);
  if (n != static_cast<ssize_t>(sizeof ev)) {
    std::fprintf(stderr, "tarvix-uhid-sim: write to /dev/uhid failed: %s\n",
                 n < 0 ? std::strerror(errno) : "short write");
    return false;
  }
  return true;
}

bool Create(Device& d) {
  d.fd = open("/dev/uhid", O_RDWR | O_CLOEXEC);
  if (d.fd < 0) {
    std::fprintf(stderr, "tarvix-uhid-sim: cannot open /dev/uhid: %s\n", std::strerror(errno));
    return false;
  }
  auto ev = std::make_unique<uhid_event>();
  // Zeroing first leaves name and uniq zero-terminated, because only their bytes are copied and
  // ParseOptions caps names at 127 bytes.
  std::memset(ev.get(), 0, sizeof *ev);
  ev->type = UHID_CREATE2;
  uhid_create2_req& c = ev->u.create2;
  std::memcpy(c.name, d.name.data(), d.name.size());
  std::snprintf(reinterpret_cast<char*>(c.phys), sizeof c.phys, "tarvix-sim/%d", d.position);
  std::memcpy(c.uniq, d.uniq.data(), d.uniq.size());
  c.rd_size = sizeof kReportDescriptor;
  std::memcpy(c.rd_data, kReportDescriptor, sizeof kReportDescriptor);
  // hidapi lists virtual-bus devices not at all; as a USB device it takes the
  // product string from the device's name.
  c.bus = BUS_USB;
  c.vendor = kVendor;
  c.product = kProduct;
  c.version = 1;
  return WriteEvent(d.fd, *ev);
}

// Does nothing once fd is -1, so main's final loop can call it on devices already destroyed or
// hung up.
void Destroy(Device& d) {
  if (d.fd < 0) return;
  uhid_event ev{};
  ev.type = UHID_DESTROY;
  WriteEvent(d.fd, ev);
  close(d.fd);
  d.fd = -1;
}

// The hidraw node the kernel made for the device, found by its serial number.
std::string FindNode(const std::string& uniq) {
  // Reads each hidraw entry's uevent for the matching HID_UNIQ line; a match counts only once its
  // /dev node exists, and with several matches the last one read wins. An empty result makes main
  // try again on a later pass.
  std::string found;
  DIR* dir = opendir("/sys/class/hidraw");
  if (dir == nullptr) return found;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream uevent(std::string("/sys/class/hidraw/") + e->d_name + "/device/uevent");
    for (std::string line; std::getline(uevent, line);) {
      if (line == "HID_UNIQ=" + uniq) {
        const std::string node = std::string("/dev/") + e->d_name;
        if (access(node.c_str(), F_OK) == 0) found = node;
      }
    }
  }
  closedir(dir);
  return found;
}

void WriteReadyFile(const std::string& file, const std::vector<std::unique_ptr<Device>>& devices) {
  const std::string temp = file + ".tmp";
  {
    std::ofstream out(temp);
    for (const auto& d : devices) out << d->position << ' ' << d->node << ' ' << d->name << '\n';
  }
  std::rename(temp.c_str(), file.c_str());
}

void Answer(Device& d, const uhid_output_req& out, const Options& options) {
  // Numbered per device before any check, so --silent-from and --destroy-at count every output
  // report, odd ones included.
  const int number = d.reports++;
  const std::size_t size = out.size;
  sim::Request request;
  // A zero-size report keeps the default request, whose wellFormed is false, so it counts as odd.
  if (size >= 1) request = sim::DecodeRequest(out.data + 1, size - 1);
  // Odd is anything but an output report of exactly 255 bytes with report number 0 and a frame
  // whose marks, terminator and checksum are right; data[0] is read only once the size is known to
  // be 255.
  const bool odd = out.rtype != UHID_OUTPUT_REPORT || size != kReportBytes || out.data[0] != 0 ||
                   !request.wellFormed;
  if (odd) {
    ++d.odd;
    std::fprintf(stderr,
                 "tarvix-uhid-sim: device %d, output report %d: type %u, %zu bytes, report number %u, "
                 "frame %s\n",
                 d.position, number, out.rtype, size, size >= 1 ? out.data[0] : 0u,
                 request.wellFormed ? "well formed" : "malformed");
  }
  // A destroyAt of -1 never matches; the destroyed device's fd becomes -1, and Service then
  // reports the device gone.
  if (number == options.destroyAt) {
    std::fprintf(stderr, "tarvix-uhid-sim: destroying device %d at output report %d\n", d.position, number);
    Destroy(d);
    return;
  }
  // A silenced report is numbered but neither logged, counted in g_taken nor answered: no input
  // report goes back.
  if (options.silentFrom >= 0 && number >= options.silentFrom) return;
  LogFrame(d, request, options);
  ++g_taken;
  WriteProgress(options);
  // The hold-back blocks the single loop, so every other device waits too; a stop signal cuts it
  // short, and the reply is still sent.
  if (options.answerAfterMs > 0) HoldBack(options.answerAfterMs);

  std::array<std::uint8_t, sim::kBlock> reply = sim::EncodeReply(d.network.Answer(request));
  // An odd report still gets a reply, its first byte overwritten with kStatusFail, so the reader
  // sees a failure rather than nothing.
  if (odd) reply[0] = sim::kStatusFail;
  auto ev = std::make_unique<uhid_event>();
  std::memset(ev.get(), 0, sizeof *ev);
  ev->type = UHID_INPUT2;
  ev->u.input2.size = sim::kBlock;
  std::memcpy(ev->u.input2.data, reply.data(), reply.size());
  if (WriteEvent(d.fd, *ev)) {
    ++d.answered;
    ++g_answered;
    WriteProgress(options);
  }
}

// Handles one event of the kernel; false when the device is gone.
bool Service(Device& d, const Options& options) {
  auto ev = std::make_unique<uhid_event>();
  // Reads one event; a failed read other than EINTR or EAGAIN is reported and returns false.
  const ssize_t n = read(d.fd, ev.get(), sizeof *ev);
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN) return true;
    std::fprintf(stderr, "tarvix-uhid-sim: read from /dev/uhid failed: %s\n", std::strerror(errno));
    return false;
  }
  switch (ev->type) {
    case UHID_OPEN: ++d.opens; break;
    case UHID_OUTPUT: Answer(d, ev->u.output, options); break;
    case UHID_GET_REPORT: {
      // No feature reports: refuse, or the reader would wait for the kernel's time-out.
      const std::uint32_t id = ev->u.get_report.id;
      std::memset(ev.get(), 0, sizeof *ev);
      ev->type = UHID_GET_REPORT_REPLY;
      ev->u.get_report_reply.id = id;
      ev->u.get_report_reply.err = EIO;
      WriteEvent(d.fd, *ev);
      break;
    }
    // Set reports are refused with EIO the same way, echoing the request's id, which is saved
    // before the event is zeroed for reuse.
    case UHID_SET_REPORT: {
      const std::uint32_t id = ev->u.set_report.id;
      std::memset(ev.get(), 0, sizeof *ev);
      ev->type = UHID_SET_REPORT_REPLY;
      ev->u.set_report_reply.id = id;
      ev->u.set_report_reply.err = EIO;
      WriteEvent(d.fd, *ev);
      break;
    }
    default: break;
  }
  return d.fd >= 0;
}

bool ParseCount(const char* text, long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtol(text, &end, 10);
  // Accepts only a whole non-negative decimal number: "12x", an empty string, "-1" or a value out
  // of long's range all fail.
  return errno == 0 && end != text && *end == '\0' && value >= 0;
}

bool ParseOptions(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Every option takes a value; an option given as the last argument, or any unknown argument,
    // fails the whole command line.
    const bool hasValue = i + 1 < argc;
    if (arg == "--name" && hasValue) {
      options.names.push_back(argv[++i]);
      // The kernel keeps 127 bytes and a terminating zero.
      if (options.names.back().size() > 127) {
        std::fprintf(stderr, "tarvix-uhid-sim: name longer than 127 bytes\n");
        return false;
      }
    } else if (arg == "--silent-from" && hasValue) {
      if (!ParseCount(argv[++i], options.silentFrom)) return false;
    } else if (arg == "--destroy-at" && hasValue) {
      if (!ParseCount(argv[++i], options.destroyAt)) return false;
    } else if (arg == "--ready" && hasValue) {
      options.readyFile = argv[++i];
    } else if (arg == "--answer-after-ms" && hasValue) {
      if (!ParseCount(argv[++i], options.answerAfterMs)) return false;
    } else if (arg == "--progress" && hasValue) {
      options.progressFile = argv[++i];
    } else if (arg == "--wire-log" && hasValue) {
      options.wireLogFile = argv[++i];
    } else {
      return false;
    }
  }
  if (options.names.empty()) options.names.push_back("TARVIX CONTROLLER");
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, options)) {
    std::fputs(kUsage, stderr);
    return 1;
  }

  struct sigaction sa {};
  sa.sa_handler = OnSignal;  // no SA_RESTART: poll must return to see the flag
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);
  sa.sa_handler = OnUnplug;
  sigaction(SIGUSR1, &sa, nullptr);

  std::vector<std::unique_ptr<Device>> devices;
  for (std::size_t i = 0; i < options.names.size(); ++i) {
    auto d = std::make_unique<Device>();
    d->position = static_cast<int>(i);
    d->name = options.names[i];
    d->uniq = "tarvix-sim-" + std::to_string(i);
    sim::LoadKernelShop(d->network);
    if (!Create(*d)) {
      for (auto& made : devices) Destroy(*made);
      return 1;
    }
    devices.push_back(std::move(d));
  }

  bool ready = false;
  int status = 0;
  while (!g_stop) {
    if (g_unplug) {
      std::fprintf(stderr, "tarvix-uhid-sim: unplugged\n");
      for (auto& d : devices) Destroy(*d);
    }
    // Rebuilt on each pass, since destroyed or hung-up devices drop out; owners[i] is the device
    // behind fds[i].
    std::vector<pollfd> fds;
    std::vector<Device*> owners;
    for (auto& d : devices) {
      if (d->fd < 0) continue;
      fds.push_back({d->fd, POLLIN, 0});
      owners.push_back(d.get());
    }
    if (fds.empty()) break;  // every device destroyed
    // Until every node is found, poll wakes every 20 ms so the search below runs again; after that
    // it waits without a time-out for an event or a signal.
    const int n = poll(fds.data(), fds.size(), ready ? -1 : 20);
    // An interrupted poll leaves n negative, so no descriptor is serviced and the loop checks the
    // flags again.
    if (n < 0 && errno != EINTR) {
      std::fprintf(stderr, "tarvix-uhid-sim: poll failed: %s\n", std::strerror(errno));
      status = 1;
      break;
    }
    for (std::size_t i = 0; n > 0 && i < fds.size(); ++i) {
      // A hang-up closes the descriptor without sending UHID_DESTROY and sets the exit status to
      // 1.
      if (fds[i].revents & (POLLERR | POLLHUP | POLLNVAL)) {
        std::fprintf(stderr, "tarvix-uhid-sim: device %d: /dev/uhid hung up\n", owners[i]->position);
        close(owners[i]->fd);
        owners[i]->fd = -1;
        status = 1;
      } else if (fds[i].revents & POLLIN) {
        Service(*owners[i], options);
      }
    }
    if (!ready) {
      ready = true;
      for (auto& d : devices) {
        // A node once found is kept; ready stays false while any device still lacks one.
        if (d->node.empty()) d->node = FindNode(d->uniq);
        ready = ready && !d->node.empty();
      }
      if (ready) {
        if (!options.readyFile.empty()) WriteReadyFile(options.readyFile, devices);
        std::fprintf(stderr, "tarvix-uhid-sim: ready\n");
      }
    }
  }

  for (auto& d : devices) {
    Destroy(*d);
    std::fprintf(stderr,
                 "tarvix-uhid-sim: device %d \"%s\" (%s): opened %d time(s), %d output report(s), "
                 "%d answered, %d odd\n",
                 d->position, d->name.c_str(), d->node.empty() ? "no node" : d->node.c_str(), d->opens,
                 d->reports, d->answered, d->odd);
    // Odd reports give exit status 2 only when nothing has set status 1 before.
    if (d->odd > 0 && status == 0) status = 2;
  }
  return status;
}
