#include <QApplication>

#include "app/app_setup.h"
#include "app/demo_setup.h"
#include "app/window_table.h"
#include "shell/startup_window.h"
#include "sim/sim_bus.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SetUpApplication(app, "tarvix-demo");
  sim::SimBus bus;
  SetUpDemo(bus);
  return RunTarvix(MakeWindowFactories());
}
