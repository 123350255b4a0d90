// Starts the demo as tarvix-demo does and reports, once the main menu is shown, the
// time since the process started and the peak resident memory. Run it offscreen:
//   QT_QPA_PLATFORM=offscreen build/default/bench/startup_probe
#include <sys/resource.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/app_setup.h"
#include "app/demo_setup.h"
#include "app/window_table.h"
#include "shell/display_window.h"
#include "shell/startup_window.h"
#include "sim/sim_bus.h"

namespace {
// Seconds since this process started, from the kernel's own record of its start.
double SecondsSinceProcessStart() {
  std::ifstream statFile("/proc/self/stat");
  std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
  std::istringstream rest(stat.substr(stat.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i) rest >> field;  // field 22: start time in clock ticks since boot
  const double start = std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::ifstream uptimeFile("/proc/uptime");
  double uptime = 0;
  uptimeFile >> uptime;
  return uptime - start;
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SetUpApplication(app, "tarvix-demo");
  sim::SimBus bus;
  SetUpDemo(bus);
  QTimer::singleShot(0, [] {
    // The first event of the menu's own loop: it is shown.
    if (qobject_cast<DisplayWindow*>(QApplication::activeModalWidget()) == nullptr) return;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("startup_ms %.1f peak_rss_mb %.1f\n", 1000.0 * SecondsSinceProcessStart(),
                usage.ru_maxrss / 1024.0);
    std::fflush(stdout);
    std::_Exit(0);
  });
  StartupWindow startup;
  startup.Load(MakeWindowFactories());
  return 1;
}
