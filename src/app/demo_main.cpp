#include <QApplication>

#include "app/app_setup.h"
#include "app/demo_setup.h"
#include "app/window_table.h"
#include "jobs/whole_file.h"
#include "shell/startup_window.h"
#include "sim/sim_bus.h"

int main(int argc, char** argv) {
  IgnoreFileSizeSignal();
  QApplication app(argc, argv);
  SetUpApplication(app, "tarvix-demo");
  sim::SimBus bus;
  SetUpDemo(bus);
  return RunTarvix(MakeWindowFactories());
}
