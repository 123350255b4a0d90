#pragma once
#include "bus_time.h"
#include "sim/sim_bus.h"

// Times what the calling thread runs on a simulated bus from its making to Stop(): the wall
// time and the thread's processor time, less what the bus waited, and the bus's own work.
class BusClock {
 public:
  explicit BusClock(const sim::SimBus& bus)
      : bus_(bus),
        exchanges_(bus.ExchangeCount()),
        waited_(bus.WaitedNanos()),
        waitCpu_(bus.WaitCpuNanos()),
        busy_(bus.BusyNanos()),
        cpu_(ThreadCpuNanos()),
        start_(MonotonicNanos()) {}

  OwnTime Stop() const {
    OwnTime own;
    const std::int64_t now = MonotonicNanos();
    own.wallNs = static_cast<double>(now - start_);
    own.cpuNs = ThreadCpuNanos() - cpu_ - static_cast<double>(bus_.WaitCpuNanos() - waitCpu_);
    own.waitedNs = static_cast<double>(bus_.WaitedNanos() - waited_);
    own.exchanges = bus_.ExchangeCount() - exchanges_;
    own.simNs = static_cast<double>(bus_.BusyNanos() - busy_);
    const std::int64_t lastWake = bus_.LastWakeNanos();
    if (lastWake >= start_) own.tailNs = static_cast<double>(now - lastWake);
    return own;
  }

 private:
  const sim::SimBus& bus_;
  int exchanges_;
  std::int64_t waited_, waitCpu_, busy_;
  double cpu_;
  std::int64_t start_;  // CLOCK_MONOTONIC, as the bus's wake times
};
