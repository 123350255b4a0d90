// Whole flows through the real windows, offscreen, on the simulated controller:
// time per exchange including the yields, and with 2 ms of bus latency per exchange
// the ratio of the flow's time to exchanges x 2 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <chrono>
#include <memory>

#include "app/app_setup.h"
#include "app/window_table.h"
#include "link/access_io_device.h"
#include "support/logo_file.h"
#include "shell/command_window.h"
#include "sim/demo_shop.h"
#include "sim/sim_bus.h"

namespace {

struct Flow {
  const char* name;
  int row;              // menu row of the window
  const char* button;   // object name of the button that starts it
  // Clicked untimed before each run: every "Nadaj" of a text window keeps 24 more
  // spaces in each box, and a read puts the boxes back to their 24 characters.
  const char* reset = nullptr;
};

const Flow kFlows[] = {
    {"plu_odbierz", 0, "RcvRecord"},    {"plu_nadaj", 0, "SndRecord", "RcvRecord"},
    {"group_names_odbierz", 3, "RcvRecord"}, {"keys_nadaj", 4, "SndRecord"},
    {"keys_odbierz", 4, "RcvRecord"},  {"large_logo_nadaj", 6, "SndRecord"},
    {"row_test_31", 7, "Command1_0"},
};

void RunFlow(benchmark::State& state, const Flow& flow, int latencyUs) {
  sim::SimBus bus;
  sim::LoadDemoShop(bus.Network());
  bus.SetLogLimit(4);
  bus.SetLatencyMicros(latencyUs);
  SetHidBus(&bus);
  OpenUSBdevice(kControllerProductName);
  SetRefusalSink([](QWidget*, const QString&) {});
  const WindowFactories factories = MakeWindowFactories();
  if (!factories[flow.row]) {
    state.SkipWithError("window not built");
    return;
  }
  std::unique_ptr<CommandWindow> window(factories[flow.row](nullptr));
  window->show();
  auto* button = window->findChild<QPushButton*>(QLatin1String(flow.button));
  if (button == nullptr) {
    state.SkipWithError("button not found");
    return;
  }
  // One untimed run first: the first paints of a fresh window load fonts and caches.
  QTest::mouseClick(button, Qt::LeftButton);
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  auto* reset = flow.reset ? window->findChild<QPushButton*>(QLatin1String(flow.reset)) : nullptr;
  int exchanges = 0;
  double seconds = 0;
  for (auto _ : state) {
    if (reset != nullptr) {
      state.PauseTiming();
      QTest::mouseClick(reset, Qt::LeftButton);
      state.ResumeTiming();
    }
    const int before = bus.ExchangeCount();
    const auto start = std::chrono::steady_clock::now();
    QTest::mouseClick(button, Qt::LeftButton);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    exchanges += bus.ExchangeCount() - before;
  }
  if (exchanges == 0) {
    state.SkipWithError("no exchange");
    return;
  }
  state.counters["exchanges_per_flow"] = static_cast<double>(exchanges) / state.iterations();
  state.counters["us_per_exchange"] = 1e6 * seconds / exchanges;
  if (latencyUs > 0) state.counters["ratio_to_bus_time"] = seconds / (exchanges * latencyUs * 1e-6);
  SetHidBus(nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetUpApplication(app, "tarvix-bench");
  const LogoFileForWindows logo;  // the logo flows take a bitmap without asking
  for (const Flow& flow : kFlows) {
    benchmark::RegisterBenchmark((std::string(flow.name) + "/no_latency").c_str(),
                                 [&flow](benchmark::State& s) { RunFlow(s, flow, 0); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((std::string(flow.name) + "/latency_2ms").c_str(),
                                 [&flow](benchmark::State& s) { RunFlow(s, flow, 2000); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
