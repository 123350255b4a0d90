#include "app/demo_setup.h"

#include "link/access_io_device.h"
#include "shell/look.h"
#include "sim/demo_shop.h"
#include "sim/sim_bus.h"

void SetUpDemo(sim::SimBus& bus) {
  SetBannerReadsDemo(true);
  sim::LoadDemoShop(bus.Network());
  bus.SetLogLimit(64);
  // A real bus takes a few milliseconds per exchange; so the busy colour is seen.
  bus.SetLatencyMicros(4000);
  SetHidBus(&bus);
}
