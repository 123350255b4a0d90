// What this machine charges for coming back from a wait of the bus: the time to touch N KB
// of memory right after a 2 ms wait of the simulated bus, against the same touch with no
// wait. Own time per exchange at 2 ms holds this charge for all the code and data an
// exchange touches, whatever the tool does; read the jobs' figures at 2 ms beside it.
//   cold_cache [--runs N]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "bus_time.h"
#include "sim/sim_bus.h"

namespace {
struct alignas(64) Line {
  std::size_t next = 0;
};
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("The time to touch memory after a 2 ms wait, and without one."));
  parser.addHelpOption();
  QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Touches per size and wait (median)."),
                                QStringLiteral("N"), QStringLiteral("1000"));
  parser.addOption(runsOption);
  parser.process(app);
  const int runs = std::max(11, parser.value(runsOption).toInt());

  std::printf("touch after a wait of the simulated bus: median of %d; cache lines in a shuffled ring\n\n", runs);
  std::printf("%8s %12s %12s %14s\n", "KB", "no wait us", "2 ms us", "ns per line");
  for (const int kb : {4, 16, 32, 64, 128, 256}) {
    // One line after another in a shuffled ring, as code and data lie scattered: no
    // prefetch guesses the next.
    const std::size_t count = static_cast<std::size_t>(kb) * 1024 / sizeof(Line);
    std::vector<Line> memory(count);
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    std::mt19937 shuffle(7);
    std::shuffle(order.begin() + 1, order.end(), shuffle);
    for (std::size_t i = 0; i < count; ++i) memory[order[i]].next = order[(i + 1) % count];
    volatile std::size_t sink = 0;
    auto touch = [&memory, &sink] {
      std::size_t at = 0;
      for (std::size_t i = 0; i < memory.size(); ++i) at = memory[at].next;
      sink = at;
    };
    double medians[2] = {};
    for (const int waitUs : {0, 2000}) {
      std::vector<double> times;
      std::int64_t cpu = 0;
      for (int i = 0; i < runs; ++i) {
        if (waitUs > 0) sim::SleepMicros(waitUs, &cpu);
        QElapsedTimer clock;
        clock.start();
        touch();
        times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1000.0);
      }
      medians[waitUs > 0 ? 1 : 0] = Median(times);
    }
    const double lines = static_cast<double>(memory.size());
    std::printf("%8d %12.2f %12.2f %14.1f\n", kb, medians[0], medians[1], medians[1] * 1000.0 / lines);
  }
  std::printf("\nno wait: the memory stays in the caches from one touch to the next; 2 ms: as an exchange finds "
              "its code and data after the bus has waited.\n");
  return 0;
}
