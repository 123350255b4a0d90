/*
 * Sets up the Qt application, makes a HidapiBus on main's stack the HID bus, then runs the menu's
 * command windows.
 */
#include <QApplication>

#include "app/app_setup.h"
#include "app/window_table.h"
#include "jobs/whole_file.h"
#include "link/access_io_device.h"
#include "link/hidapi_bus.h"
#include "shell/startup_window.h"

int main(int argc, char** argv) {
  IgnoreFileSizeSignal();
  QApplication app(argc, argv);
  SetUpApplication(app, "tarvix");
  HidapiBus bus;
  SetHidBus(&bus);
  return RunTarvix(MakeWindowFactories());
}
