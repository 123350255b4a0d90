#pragma once
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <vector>

// Processor time of the calling thread: with the machine shared, the wall time also holds
// the waits for a processor and the caches other programs emptied while the bus slept.
inline double ThreadCpuNanos() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e9 + static_cast<double>(t.tv_nsec);
}

inline std::int64_t MonotonicNanos() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// The tool's own time in a run on the simulated controller: the wall time less the time
// the simulated bus waited (what a real bus would take instead, overshoot included).
struct OwnTime {
  double wallNs = 0;
  double waitedNs = 0;
  int exchanges = 0;
  double cpuNs = 0;  // of the thread running the job, less its time in the bus's waits
  double simNs = 0;  // the simulated controller's own work (SimBus::BusyNanos), within own time
  double tailNs = 0;  // own time after the bus's last wait: showing what was read, within own time
  double OwnNs() const { return wallNs - waitedNs; }
  double CpuUsPerExchange() const { return exchanges > 0 ? cpuNs / exchanges / 1000.0 : 0; }
  double OwnUsPerExchange() const { return exchanges > 0 ? OwnNs() / exchanges / 1000.0 : 0; }
  // Own time less the simulated controller's work: the tool's part alone.
  double ToolUsPerExchange() const { return exchanges > 0 ? (OwnNs() - simNs) / exchanges / 1000.0 : 0; }
  OwnTime& operator+=(const OwnTime& o) {
    wallNs += o.wallNs;
    waitedNs += o.waitedNs;
    exchanges += o.exchanges;
    cpuNs += o.cpuNs;
    simNs += o.simNs;
    tailNs += o.tailNs;
    return *this;
  }
  // Own time up to the last reply, per exchange: the exchanges without what follows them.
  double ExchangeUsPerExchange() const {
    return exchanges > 0 ? (OwnNs() - tailNs) / exchanges / 1000.0 : 0;
  }
  // Own time as a share of the waited time; 0 when nothing was waited.
  double OwnToWaited() const { return waitedNs > 0 ? OwnNs() / waitedNs : 0; }
};

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
