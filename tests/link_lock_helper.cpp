// Another copy of the tool, as far as the controller lock goes: searches for the
// simulated controller (locked as a real one is) and prints "open", "held" or "none"
// with the holder's pid and the frames it sent, then stays until its input is closed or
// it is killed.
//   link_lock_helper FOLDER        the lock goes in the shared folder FOLDER
//   link_lock_helper --node FILE   the controller's path is FILE, locked as a device node
#include <QCoreApplication>
#include <cstdio>
#include <cstring>

#include "link/access_io_device.h"
#include "sim/sim_bus.h"

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  sim::SimBus bus;
  if (argc == 3 && std::strcmp(argv[1], "--node") == 0) {
    bus.Devices()[0].path = argv[2];
    bus.SetPathsAreDeviceNodes(true);
  } else if (argc == 2) {
    SetControllerLockFolder(argv[1]);
  } else {
    return 2;
  }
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
