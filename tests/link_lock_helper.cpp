// Another copy of the tool, as far as the controller lock goes: searches for the
// simulated controller (locked as a real one is) under the lock folder given, prints
// "open", "held" or "none" with the holder's pid and the frames it sent, then stays
// until its input is closed or it is killed.
#include <QCoreApplication>
#include <cstdio>

#include "link/access_io_device.h"
#include "sim/sim_bus.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) return 2;
  SetControllerLockFolder(argv[1]);
  sim::SimBus bus;
  bus.SetSharedWithOtherProcesses(true);
  SetHidBus(&bus);
  const bool open = OpenUSBdevice(kControllerProductName);
  qint64 holder = 0;
  const bool held = ControllerHeldElsewhere(&holder);
  std::printf("%s %lld %zu\n", open ? "open" : held ? "held" : "none", static_cast<long long>(holder),
              bus.Log().size());
  std::fflush(stdout);
  char c;
  while (std::fread(&c, 1, 1, stdin) == 1) {
  }
  return 0;
}
