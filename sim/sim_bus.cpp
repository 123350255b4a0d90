/*
 * Simulates a controller behind the HID bus calls. SimBus::Write takes an output report,
 * DecodeRequest unescapes and checks it, ScaleNetwork::Answer reads or changes the addressed
 * Scale's entries and builds a reply frame, and EncodeReply escapes it into the one reply the next
 * Read returns. Faults keyed by exchange number, a latency sleep and counters of waits, busy time,
 * interleaving and malformed requests let callers test their handling; Read delivers only a reply
 * a Write left pending.
 */
#include "sim/sim_bus.h"

#include <sys/prctl.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sim {
namespace {
constexpr std::uint8_t kMark = 124;
constexpr std::uint8_t kEnd = 125;
constexpr std::uint8_t kEsc = 126;
constexpr std::uint8_t kRead = 75;
constexpr std::uint8_t kWrite = 76;
constexpr std::uint8_t kReceipt = 30;
constexpr std::uint8_t kOperation = 31;
constexpr std::uint8_t kAlarmChannel = 4;
constexpr std::int64_t kNsPerSecond = 1000000000;

std::int64_t Nanos(const timespec& t) { return t.tv_sec * kNsPerSecond + t.tv_nsec; }

std::int64_t ClockNanos(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return Nanos(t);
}

bool IsTextRecord(std::uint8_t type) { return type == 0 || type == 2 || type == 28; }

// Adds the time of a call into the simulated controller, less its waits, to *total: the
// controller's own work, which a real one does on its side of the bus.
class BusyClock {
 public:
  explicit BusyClock(std::int64_t* total) : total_(total), start_(ClockNanos(CLOCK_MONOTONIC)) {}
  ~BusyClock() { *total_ += ClockNanos(CLOCK_MONOTONIC) - start_ - slept_; }
  BusyClock(const BusyClock&) = delete;
  BusyClock& operator=(const BusyClock&) = delete;
  void Slept(std::int64_t ns) { slept_ += ns; }

 private:
  std::int64_t* total_;
  std::int64_t start_;
  std::int64_t slept_ = 0;
};
}  // namespace

// Sleeps to an absolute deadline (a signal does not stretch the wait) with the thread's
// timer slack at 1 ns meanwhile: the default 50 us would be added to every exchange.
// Gives the nanoseconds it took, overshoot included, and adds the thread's processor time
// in it to *cpu.
std::int64_t SleepMicros(int micros, std::int64_t* cpu) {
  // With micros 250 and a start of 2,999,900,000 ns, end is 3,000,150,000 ns and the deadline 3 s
  // plus 150,000 ns.
  const std::int64_t start = ClockNanos(CLOCK_MONOTONIC);
  const std::int64_t cpuStart = ClockNanos(CLOCK_THREAD_CPUTIME_ID);
  const std::int64_t end = start + static_cast<std::int64_t>(micros) * 1000;
  const timespec deadline{static_cast<time_t>(end / kNsPerSecond), static_cast<long>(end % kNsPerSecond)};
  const int slack = prctl(PR_GET_TIMERSLACK, 0, 0, 0, 0);
  prctl(PR_SET_TIMERSLACK, 1UL, 0, 0, 0);
  // clock_nanosleep returns its error number rather than setting errno, so EINTR is compared with
  // the result; with an absolute deadline a retry waits only for what is left.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
  }
  if (slack > 0) prctl(PR_SET_TIMERSLACK, static_cast<unsigned long>(slack), 0, 0, 0);
  *cpu += ClockNanos(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
  return ClockNanos(CLOCK_MONOTONIC) - start;
}

int RecordSize(std::uint8_t type) {
  switch (type) {
    case 0:   // header line: 24 text bytes, 8 spare
    case 1:   // PLU row: 24 text bytes, 8 data bytes
    case 2:   // group name
      return 32;
    case 4: return 2;      // direct-access key
    case 28: return 24;    // barcode setting
    case kReceipt: return 37;    // receipt totals, reply bytes 10 to 46
    case kOperation: return 16;  // receipt operation, reply bytes 10 to 25
    case 38:
    case 39: return 24;  // logo row
    default: return 32;
  }
}

// Unescapes one output report into r.frame and decodes its fields. The first three bytes are
// copied raw; from byte 3 on, kEsc followed by 0 to 3 gives back 124 to 127 (kEsc, 2 gives 126),
// while a bare 124 or 127 or an escape out of range stops decoding with no end byte, so the
// request is left undecoded.
Request DecodeRequest(const std::uint8_t* data, std::size_t length) {
  Request r;
  const std::size_t n = std::min<std::size_t>(length, kBlock);
  if (n < 4) return r;
  r.frame = {data[0], data[1], data[2]};
  bool terminated = false;
  for (std::size_t i = 3; i < n; ++i) {
    const std::uint8_t b = data[i];
    if (b == kEnd) {
      r.frame.push_back(b);
      terminated = true;
      break;
    }
    if (b == kEsc) {
      if (i + 1 >= n || data[i + 1] > 3) break;  // broken escape
      r.frame.push_back(static_cast<std::uint8_t>(data[++i] + kMark));
    } else if (b == kMark || b == 127) {
      break;  // a mark byte that should have been escaped
    } else {
      r.frame.push_back(b);
    }
  }
  const auto& f = r.frame;
  // 12 bytes is the least a frame can be: 3 head bytes, address, a zero, command, type, two index
  // bytes, row, checksum and kEnd.
  if (!terminated || f.size() < 12) return r;
  unsigned sum = 0;
  // Sums from the address through the checksum, kEnd left out: the total must be a multiple of
  // 256.
  for (std::size_t i = 3; i + 1 < f.size(); ++i) sum += f[i];
  r.channel = f[0];
  r.address = f[3];
  r.command = f[5];
  r.recordType = f[6];
  r.index = f[7] + 256 * f[8];
  r.row = f[9];
  r.payload.assign(f.begin() + 10, f.end() - 2);
  // The fields above are filled even for a frame that fails these checks; Answer fails any request
  // that is not well formed.
  r.wellFormed = f[1] == kMark && f[2] == kMark && f[4] == 0 && sum % 256 == 0 &&
                 (r.command == kRead || r.command == kWrite);
  return r;
}

// Escapes a reply frame into a kBlock-byte report, zero after its end. Bytes 124 to 127 are
// escaped only from index 5 on and never in the last place, so kEnd stays bare: 125 becomes kEsc,
// 1. Bytes past kBlock are dropped.
std::array<std::uint8_t, kBlock> EncodeReply(const std::vector<std::uint8_t>& frame) {
  std::array<std::uint8_t, kBlock> wire{};
  std::size_t out = 0;
  auto put = [&](std::uint8_t b) {
    if (out < wire.size()) wire[out] = b;
    ++out;
  };
  for (std::size_t i = 0; i < frame.size(); ++i) {
    const std::uint8_t b = frame[i];
    const bool escaped = i >= 5 && i + 1 < frame.size() && b >= kMark && b <= kMark + 3;
    if (escaped) {
      put(kEsc);
      put(static_cast<std::uint8_t>(b - kMark));
    } else {
      put(b);
    }
  }
  return wire;
}

// Gives the stored entry or a blank of RecordSize: zeros, with the first 24 bytes spaces for types
// 0, 1, 2 and 28.
std::vector<std::uint8_t> Scale::Read(std::uint8_t type, int index, int row) const {
  auto it = records_.find({type, index, row});
  if (it != records_.end()) return it->second;
  std::vector<std::uint8_t> blank(RecordSize(type), 0);
  if (IsTextRecord(type) || type == 1) std::fill_n(blank.begin(), std::min<int>(24, blank.size()), ' ');
  return blank;
}

void Scale::Write(std::uint8_t type, int index, int row, const std::vector<std::uint8_t>& payload) {
  // Starts from the current or blank entry, so bytes the payload does not reach keep their value;
  // a payload longer than the entry is cut to its size.
  std::vector<std::uint8_t> record = Read(type, index, row);
  // A shorter write (a barcode's 12 characters) replaces only the front of the entry.
  std::copy_n(payload.begin(), std::min(payload.size(), record.size()), record.begin());
  // Each garble set for this key with a byte inside the entry flips its mask bits on every write
  // to the entry; one out of range is ignored.
  for (const Garble& g : garbles_)
    if (g.key == Key{type, index, row} && g.byte >= 0 && g.byte < static_cast<int>(record.size()))
      record[g.byte] ^= g.mask;
  records_[{type, index, row}] = std::move(record);
  ++writes_;
}

void Scale::GarbleStore(std::uint8_t type, int index, int row, int byte, std::uint8_t mask) {
  garbles_.push_back({{type, index, row}, byte, mask});
}

bool Scale::Has(std::uint8_t type, int index, int row) const {
  return records_.count({type, index, row}) != 0;
}

void Scale::ClearReceipts() {
  std::erase_if(records_, [](const auto& kv) {
    const auto type = std::get<0>(kv.first);
    return type == kReceipt || type == kOperation;
  });
}

Scale& ScaleNetwork::Add(std::uint8_t channel, std::uint8_t address) {
  return scales_[{channel, address}];
}

Scale* ScaleNetwork::Find(std::uint8_t channel, std::uint8_t address) {
  auto it = scales_.find({channel, address});
  return it == scales_.end() ? nullptr : &it->second;
}

void ScaleNetwork::Remove(std::uint8_t channel, std::uint8_t address) {
  scales_.erase({channel, address});
}

// Builds the reply frame: the request's first 10 bytes, zero-padded when shorter, with bytes 1 and
// 2 forced to kMark, then any entry data, a checksum and kEnd; the status goes into byte 0 last.
std::vector<std::uint8_t> ScaleNetwork::Answer(const Request& request) {
  std::vector<std::uint8_t> reply(request.frame.begin(),
                                  request.frame.begin() + std::min<std::size_t>(10, request.frame.size()));
  reply.resize(10, 0);
  reply[1] = reply[2] = kMark;
  // Only channels 0 to 3 have scales; channel 4 is tested before the missing scale, so it is
  // counted as an alarm clear and answered OK without one.
  Scale* scale = request.channel < 4 ? Find(request.channel, request.address) : nullptr;
  std::uint8_t status = kStatusOk;
  if (!request.wellFormed) {
    status = kStatusFail;
  } else if (request.channel == kAlarmChannel) {
    ++alarmClears_;
  } else if (scale == nullptr) {
    status = kStatusFail;
  } else if (request.command == kRead) {
    const auto record = scale->Read(request.recordType, request.index, request.row);
    reply.insert(reply.end(), record.begin(), record.end());
  } else if (request.recordType == kReceipt) {
    scale->ClearReceipts();
    reply.resize(59, 0);  // the controller pads its answer to the clear
    if (onChange) onChange(request.channel, request.address, request);
  } else {
    scale->Write(request.recordType, request.index, request.row, request.payload);
    if (onChange) onChange(request.channel, request.address, request);
  }
  reply[0] = status;
  unsigned sum = 0;
  for (std::size_t i = 3; i < reply.size(); ++i) sum += reply[i];
  // Makes the bytes from 3 through the checksum sum to a multiple of 256: a sum of 300 leaves 44,
  // so the checksum is 212.
  reply.push_back(static_cast<std::uint8_t>((256 - sum % 256) % 256));
  reply.push_back(kEnd);
  return reply;
}

SimBus::SimBus() : SimBus({SimDevice{"/dev/hidraw-sim0", u"TARVIX CONTROLLER"}}) {}
SimBus::SimBus(std::vector<SimDevice> devices) : devices_(std::move(devices)) {}

SimBus::~SimBus() {
  // When TARVIX_SIM_WAITED_FILE names a file, writes waits, waited nanoseconds, exchanges and busy
  // nanoseconds to it on one line.
  const char* path = std::getenv("TARVIX_SIM_WAITED_FILE");
  if (path == nullptr || *path == 0) return;
  if (std::FILE* f = std::fopen(path, "w")) {
    std::fprintf(f, "%d %lld %d %lld\n", waits_, static_cast<long long>(waitedNs_), exchanges_,
                 static_cast<long long>(busyNs_));
    std::fclose(f);
  }
}

std::optional<std::vector<HidInterface>> SimBus::Enumerate() {
  if (enumerationFails_) return std::nullopt;
  std::vector<HidInterface> list;
  for (const auto& d : devices_) list.push_back({d.path, d.product});
  return list;
}

HidHandle SimBus::Open(const std::string& path) {
  for (std::size_t i = 0; i < devices_.size(); ++i) {
    if (devices_[i].path != path) continue;
    if (!devices_[i].openable) return kNoHidHandle;
    opened_.push_back(path);
    const HidHandle h = nextHandle_++;
    handles_[h] = i;
    return h;
  }
  return kNoHidHandle;
}

SimDevice* SimBus::DeviceOf(HidHandle handle) {
  auto it = handles_.find(handle);
  return it == handles_.end() ? nullptr : &devices_[it->second];
}

int SimBus::OpenHandleCount() const { return static_cast<int>(handles_.size()); }

bool SimBus::ProductString(HidHandle handle, std::u16string& out) {
  SimDevice* d = DeviceOf(handle);
  if (d == nullptr || !d->productReadable) return false;
  out = d->product;
  return true;
}

Fault SimBus::FaultAt(int exchange) const {
  auto it = faults_.find(exchange);
  return it == faults_.end() ? Fault::None : it->second;
}

int SimBus::Write(HidHandle handle, const std::uint8_t* report, std::size_t length) {
  BusyClock busy(&busyNs_);
  SimDevice* d = DeviceOf(handle);
  // number is the count of writes accepted so far, from 0, and keys both the fault table and
  // onRequest.
  const int number = exchanges_;
  const Fault fault = FaultAt(number);
  // Vanish stays set: from here every Write and Read gives -1.
  if (fault == Fault::Vanish) vanished_ = true;
  if (d == nullptr || vanished_ || fault == Fault::FailWrite || length < 1) return -1;
  if (replyPending_) ++interleaved_;
  ++exchanges_;

  Exchange ex;
  const std::size_t dataLength = std::min<std::size_t>(length - 1, kBlock);
  std::memcpy(ex.out.data(), report + 1, dataLength);  // report number dropped
  ex.request = DecodeRequest(ex.out.data(), dataLength);
  // A nonzero report number counts as malformed, and a controller's reply then carries
  // kStatusFail.
  if (!ex.request.wellFormed || report[0] != 0) ++malformed_;
  if (d->isController) {
    ex.in = EncodeReply(network_.Answer(ex.request));
    if (!ex.request.wellFormed || report[0] != 0) ex.in[0] = kStatusFail;
  }
  pendingReply_ = ex.in;
  pendingFault_ = fault;
  replyPending_ = d->isController;
  log_.push_back(std::move(ex));
  while (log_.size() > logLimit_) log_.pop_front();
  if (onRequest) onRequest(number, log_.back().request);
  return static_cast<int>(length);
}

int SimBus::Read(HidHandle handle, std::uint8_t* data, std::size_t length, int timeoutMs) {
  (void)timeoutMs;
  BusyClock busy(&busyNs_);
  if (DeviceOf(handle) == nullptr || vanished_) return -1;
  if (!replyPending_) return 0;  // nothing was asked: nothing comes
  const Fault fault = pendingFault_;
  // The pending reply and its fault are taken once; a second Read gives 0 until the next Write.
  replyPending_ = false;
  pendingFault_ = Fault::None;
  if (latencyUs_ > 0) {
    const std::int64_t slept = SleepMicros(latencyUs_, &waitCpuNs_);
    waitedNs_ += slept;
    busy.Slept(slept);
    ++waits_;
    lastWakeNs_ = ClockNanos(CLOCK_MONOTONIC);
  }
  switch (fault) {
    case Fault::FailRead: return -1;
    case Fault::Silent: return 0;
    // Garbage overwrites the reply with a linear congruential sequence whose state carries across
    // calls, so the same run of exchanges gives the same bytes.
    case Fault::Garbage:
      for (auto& b : pendingReply_) {
        garbageSeed_ = garbageSeed_ * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(garbageSeed_ >> 16);
      }
      break;
    default: break;
  }
  // ShortReply delivers only the first 7 bytes; otherwise up to kBlock, never more than length.
  const std::size_t n = std::min<std::size_t>(length, fault == Fault::ShortReply ? 7 : kBlock);
  std::memcpy(data, pendingReply_.data(), n);
  return static_cast<int>(n);
}

void SimBus::Close(HidHandle handle) { handles_.erase(handle); }

}  // namespace sim
