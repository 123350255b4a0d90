#include <QApplication>

#include "app/app_setup.h"
#include "app/window_table.h"
#include "link/access_io_device.h"
#include "shell/look.h"
#include "shell/startup_window.h"
#include "sim/demo_shop.h"
#include "sim/sim_bus.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  SetUpApplication(app, "tarvix-demo");
  SetBannerReadsDemo(true);
  sim::SimBus bus;
  sim::LoadDemoShop(bus.Network());
  bus.SetLogLimit(64);
  // A real bus takes a few milliseconds per exchange; so the busy colour is seen.
  bus.SetLatencyMicros(4000);
  SetHidBus(&bus);
  return RunTarvix(MakeWindowFactories());
}
