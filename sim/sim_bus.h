#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "link/hid_bus.h"

namespace sim {

// Sleeps micros to an absolute deadline with 1 ns timer slack, as the bus waits for a
// reply; the nanoseconds it took, and the thread's processor time in it added to *cpu.
std::int64_t SleepMicros(int micros, std::int64_t* cpu);

inline constexpr int kBlock = 254;  // data bytes of one report
inline constexpr std::uint8_t kStatusOk = 0;
inline constexpr std::uint8_t kStatusFail = 5;

// One request as the controller understood it.
struct Request {
  std::uint8_t channel = 0;
  std::uint8_t address = 0;
  std::uint8_t command = 0;
  std::uint8_t recordType = 0;
  int index = 0;  // bytes 7 and 8
  int row = 0;    // byte 9
  std::vector<std::uint8_t> frame;    // unescaped, 0 to the terminator
  std::vector<std::uint8_t> payload;  // bytes 10 to N - 2
  bool wellFormed = false;            // marks, terminator and checksum all right
};

// Decodes one output report's data bytes (report number already removed).
Request DecodeRequest(const std::uint8_t* data, std::size_t length);

// Builds the wire block of a reply frame: bytes 0 to 4 as they stand, the rest escaped.
std::array<std::uint8_t, kBlock> EncodeReply(const std::vector<std::uint8_t>& frame);

// Payload bytes a scale keeps for one entry of a record type.
int RecordSize(std::uint8_t recordType);

// One scale: every record it was given, by record type, index and row.
class Scale {
 public:
  using Key = std::tuple<std::uint8_t, int, int>;
  std::vector<std::uint8_t> Read(std::uint8_t type, int index, int row) const;
  void Write(std::uint8_t type, int index, int row, const std::vector<std::uint8_t>& payload);
  bool Has(std::uint8_t type, int index, int row = 0) const;
  void ClearReceipts();
  int WriteCount() const { return writes_; }
  // Every entry as stored, by record type, index and row.
  const std::map<Key, std::vector<std::uint8_t>>& Records() const { return records_; }
  // A faulty memory: from now on every write of this entry stores payload byte `byte`
  // with the bits of mask flipped, while the reply still says it was taken.
  void GarbleStore(std::uint8_t type, int index, int row, int byte, std::uint8_t mask = 0x01);

 private:
  struct Garble {
    Key key;
    int byte = 0;
    std::uint8_t mask = 0;
  };
  std::map<Key, std::vector<std::uint8_t>> records_;
  std::vector<Garble> garbles_;
  int writes_ = 0;
};

// The scales behind the controller, by channel byte (0 to 3) and address.
class ScaleNetwork {
 public:
  Scale& Add(std::uint8_t channel, std::uint8_t address);
  Scale* Find(std::uint8_t channel, std::uint8_t address);
  void Remove(std::uint8_t channel, std::uint8_t address);
  // The reply frame (unescaped) the controller hands back for a request.
  std::vector<std::uint8_t> Answer(const Request& request);
  // Every scale by (channel byte, address).
  const std::map<std::pair<int, int>, Scale>& Scales() const { return scales_; }
  // Told of each change a request made to a scale, before the reply goes back: an entry
  // written (read it back for what was stored) or the receipts cleared.
  std::function<void(std::uint8_t channel, std::uint8_t address, const Request& request)> onChange;
  int AlarmClears() const { return alarmClears_; }

 private:
  std::map<std::pair<int, int>, Scale> scales_;
  int alarmClears_ = 0;
};

enum class Fault {
  None,
  FailWrite,   // the output report write reports failure
  FailRead,    // the input report read reports failure
  Silent,      // no input report comes (the read times out)
  ShortReply,  // only the first few bytes of the reply arrive
  Garbage,     // the reply is random bytes
  Vanish,      // the controller is unplugged: this and every later call fails
};

struct Exchange {
  std::array<std::uint8_t, kBlock> out{};  // data bytes written
  std::array<std::uint8_t, kBlock> in{};   // data bytes handed back
  Request request;
};

struct SimDevice {
  std::string path;
  std::u16string product;
  bool openable = true;
  bool productReadable = true;
  bool isController = true;  // answers frames through the network
};

// A HidBus whose only real device is a simulated controller.
class SimBus final : public HidBus {
 public:
  SimBus();  // one controller named "TARVIX CONTROLLER"
  explicit SimBus(std::vector<SimDevice> devices);
  // With TARVIX_SIM_WAITED_FILE set, writes "waits waited-ns exchanges busy-ns" there: how
  // a process run by a benchmark tells the time its simulated bus waited and worked.
  ~SimBus() override;

  ScaleNetwork& Network() { return network_; }
  std::vector<SimDevice>& Devices() { return devices_; }

  // Faults by exchange number (0 is the first output report written).
  void InjectFault(int exchange, Fault fault) { faults_[exchange] = fault; }
  void ClearFaults() { faults_.clear(); vanished_ = false; }
  // Each reply is held back this long: slept, not spun, so that the wait takes no
  // processor from the tool being measured.
  void SetLatencyMicros(int micros) { latencyUs_ = micros; }
  // The time the latency actually took, overshoot included, over the whole run: a
  // benchmark takes it from the wall time to leave the tool's own time.
  std::int64_t WaitedNanos() const { return waitedNs_; }
  int Waits() const { return waits_; }
  // Processor time the waiting threads spent in the waits (going to sleep, waking): a
  // benchmark takes it from the thread's processor time as it takes WaitedNanos from the wall.
  std::int64_t WaitCpuNanos() const { return waitCpuNs_; }
  // Wall time of the controller's own work (decoding, answering, copying), its waits left
  // out: what the simulator adds to a benchmark's own time that a real bus keeps to itself.
  std::int64_t BusyNanos() const { return busyNs_; }
  // CLOCK_MONOTONIC when the last wait ended: what a flow does after it is the part of its
  // own time that comes after the last reply (showing what was read), not the exchanges.
  std::int64_t LastWakeNanos() const { return lastWakeNs_; }
  void SetEnumerationFails(bool fails) { enumerationFails_ = fails; }
  // As a real controller would be: the link then locks it against other processes.
  void SetSharedWithOtherProcesses(bool shared) { shared_ = shared; }
  // Device paths taken for device nodes, locked as hidraw nodes are: a test's own file
  // stands in for the node.
  void SetPathsAreDeviceNodes(bool nodes) { nodes_ = nodes; }

  // Called after each request is taken in, before its reply can be read.
  std::function<void(int exchange, const Request&)> onRequest;

  // Wire log: the last exchanges (bounded), and counters over the whole run.
  const std::deque<Exchange>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }
  void SetLogLimit(std::size_t limit) { logLimit_ = limit; }
  int ExchangeCount() const { return exchanges_; }
  int MalformedCount() const { return malformed_; }
  // A request written while the previous one still waited for its reply.
  int InterleaveCount() const { return interleaved_; }
  std::vector<std::string> OpenedPaths() const { return opened_; }
  int OpenHandleCount() const;

  std::optional<std::vector<HidInterface>> Enumerate() override;
  HidHandle Open(const std::string& path) override;
  bool ProductString(HidHandle handle, std::u16string& out) override;
  int Write(HidHandle handle, const std::uint8_t* report, std::size_t length) override;
  int Read(HidHandle handle, std::uint8_t* data, std::size_t length, int timeoutMs) override;
  void Close(HidHandle handle) override;
  bool SharedWithOtherProcesses() const override { return shared_; }
  bool PathsAreDeviceNodes() const override { return nodes_; }

 private:
  SimDevice* DeviceOf(HidHandle handle);
  Fault FaultAt(int exchange) const;

  std::vector<SimDevice> devices_;
  std::map<HidHandle, std::size_t> handles_;
  HidHandle nextHandle_ = 1;
  std::vector<std::string> opened_;
  ScaleNetwork network_;
  std::map<int, Fault> faults_;
  bool vanished_ = false;
  bool enumerationFails_ = false;
  bool shared_ = false;
  bool nodes_ = false;
  int latencyUs_ = 0;
  std::int64_t waitedNs_ = 0;
  std::int64_t waitCpuNs_ = 0;
  std::int64_t busyNs_ = 0;
  std::int64_t lastWakeNs_ = 0;
  int waits_ = 0;
  std::deque<Exchange> log_;
  std::size_t logLimit_ = 4096;
  int exchanges_ = 0;
  int malformed_ = 0;
  int interleaved_ = 0;
  bool replyPending_ = false;
  Fault pendingFault_ = Fault::None;
  std::array<std::uint8_t, kBlock> pendingReply_{};
  unsigned garbageSeed_ = 12345;
};

}  // namespace sim
