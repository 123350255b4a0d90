// Whole flows through the real windows on the simulated controller (offscreen unless
// QT_QPA_PLATFORM says otherwise): the tool's own time per exchange (the wall time less
// what the simulated bus waited), yields and paints included, and at 2 ms per exchange
// the own time as a share of the bus time. The immediate paints of the busy colour and of
// a row test's answers (ShowNow, with their flush to the window system) are counted
// apart as well: busy_paint_us per flow. At 2 ms the own time is also split at the last
// reply (after_last_reply_us per flow: what was read being shown), and bare_plu_rows
// times the PLU window's nine exchanges with no window at all.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <memory>

#include "app/app_setup.h"
#include "app/window_table.h"
#include "bus_clock.h"
#include "frames/exchange.h"
#include "link/access_io_device.h"
#include "support/logo_file.h"
#include "shell/command_window.h"
#include "sim/demo_shop.h"
#include "sim/sim_bus.h"

namespace {

// Paints what is waiting to be painted in window, and only that: what a flow changed is
// painted within its time (a transfer puts paints off by up to its paint interval), and
// what an untimed reset changed is painted outside it.
void PaintPending(QWidget* window) {
  QEvent paintPending(QEvent::UpdateRequest);
  QCoreApplication::sendEvent(window, &paintPending);
}

// Counts the widgets painted while a flow runs; FLOW_BENCH_PAINTS=1 names them on stderr.
class PaintCounter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      if (names) std::fprintf(stderr, "  paint %s %s\n", watched->metaObject()->className(),
                              qPrintable(watched->objectName()));
    }
    return false;
  }
  int paints = 0;
  bool names = qEnvironmentVariableIsSet("FLOW_BENCH_PAINTS");
};

// The timed part of a flow, apart so that callgrind can count it alone:
// valgrind --tool=callgrind --toggle-collect='*TimedFlow*' flow_bench --benchmark_filter=...
[[gnu::noinline]] void TimedFlow(QPushButton* button, QWidget* window) {
  QTest::mouseClick(button, Qt::LeftButton);
  PaintPending(window);
}

struct Flow {
  const char* name;
  int row;              // menu row of the window
  const char* button;   // object name of the button that starts it
  // Clicked untimed before each run: every "Nadaj" of a text window keeps 24 more
  // spaces in each box, and a read puts the boxes back to their 24 characters.
  const char* reset = nullptr;
  // A list whose choice goes from item 1 to 2 and back, untimed, before each run: every
  // read then shows a record other than the one the boxes hold.
  const char* alternate = nullptr;
  // Flows timed at 2 ms per exchange in each repetition: the short ones more often, as
  // this machine's figures after a wait vary from run to run.
  int iterations2ms = 20;
};

const Flow kFlows[] = {
    {"plu_odbierz", 0, "RcvRecord"},    {"plu_odbierz_next", 0, "RcvRecord", nullptr, "PluNr"},
    {"plu_nadaj", 0, "SndRecord", "RcvRecord"},
    {"group_names_odbierz", 3, "RcvRecord", nullptr, nullptr, 5},
    {"keys_nadaj", 4, "SndRecord", nullptr, nullptr, 3},
    {"keys_odbierz", 4, "RcvRecord", nullptr, nullptr, 3},
    {"large_logo_nadaj", 6, "SndRecord", nullptr, nullptr, 3},
    {"row_test_31", 7, "Command1_0", nullptr, nullptr, 5},
};

// The demo shop behind the simulated controller, opened as the program opens it.
void OpenDemoShop(sim::SimBus& bus, int latencyUs) {
  sim::LoadDemoShop(bus.Network());
  bus.SetLogLimit(4);
  bus.SetLatencyMicros(latencyUs);
  SetHidBus(&bus);
  OpenUSBdevice(kControllerProductName);
}

void RunFlow(benchmark::State& state, const Flow& flow, int latencyUs) {
  sim::SimBus bus;
  OpenDemoShop(bus, latencyUs);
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
  PaintPending(window.get());
  auto* reset = flow.reset ? window->findChild<QPushButton*>(QLatin1String(flow.reset)) : nullptr;
  auto* alternate = flow.alternate ? window->findChild<QComboBox*>(QLatin1String(flow.alternate)) : nullptr;
  PaintCounter painted;
  qApp->installEventFilter(&painted);
  OwnTime own;
  qint64 paintNs = 0;
  int paints = 0;
  int widgets = 0;
  for (auto _ : state) {
    if (reset != nullptr || alternate != nullptr) {
      state.PauseTiming();
      if (reset != nullptr) QTest::mouseClick(reset, Qt::LeftButton);
      if (alternate != nullptr) alternate->setCurrentIndex(alternate->currentIndex() == 1 ? 2 : 1);
      PaintPending(window.get());
      state.ResumeTiming();
    }
    const qint64 paintBefore = CommandWindow::ShowNowNanos();
    const int paintsBefore = CommandWindow::ShowNowCount();
    const int widgetsBefore = painted.paints;
    const BusClock clock(bus);
    TimedFlow(button, window.get());
    own += clock.Stop();
    widgets += painted.paints - widgetsBefore;
    if (painted.names) std::fprintf(stderr, "flow %s done\n", flow.name);
    paintNs += CommandWindow::ShowNowNanos() - paintBefore;
    paints += CommandWindow::ShowNowCount() - paintsBefore;
  }
  qApp->removeEventFilter(&painted);
  SetHidBus(nullptr);
  if (own.exchanges == 0) {
    state.SkipWithError("no exchange");
    return;
  }
  const double flows = static_cast<double>(state.iterations());
  state.counters["exchanges_per_flow"] = own.exchanges / flows;
  state.counters["own_us_per_exchange"] = own.OwnUsPerExchange();
  state.counters["cpu_us_per_exchange"] = own.CpuUsPerExchange();
  state.counters["tool_us_per_exchange"] = own.ToolUsPerExchange();
  state.counters["widgets_painted_per_flow"] = widgets / flows;
  state.counters["busy_paints_per_flow"] = paints / flows;
  state.counters["busy_paint_us"] = paintNs / flows / 1000.0;
  state.counters["own_us_per_exch_less_paint"] = (own.OwnNs() - static_cast<double>(paintNs)) / own.exchanges / 1000.0;
  if (latencyUs > 0) {
    state.counters["own_to_waited"] = own.OwnToWaited();
    state.counters["after_last_reply_us"] = own.tailNs / flows / 1000.0;
    state.counters["own_us_per_exch_to_last_reply"] = own.ExchangeUsPerExchange();
  }
}

// The PLU window's nine row reads with no window around them: no yield, no control read
// or shown. What the exchanges alone cost on this machine, the floor under the flows.
void RunBareRows(benchmark::State& state, int latencyUs) {
  sim::SimBus bus;
  OpenDemoShop(bus, latencyUs);
  const auto [channel, address] = bus.Network().Scales().begin()->first;
  const ScaleTarget target{static_cast<std::uint8_t>(channel), static_cast<std::uint8_t>(address)};
  FrameBuffer frame{};
  FrameBuffer reply{};
  OwnTime own;
  int answered = 0;
  for (auto _ : state) {
    const BusClock clock(bus);
    for (int row = 0; row < 9; ++row) {
      FillRequestHeader(frame, Request::PluRowRead, target, 1, row);
      answered += ExchangeFrame(Request::PluRowRead, frame, reply) ? 1 : 0;
    }
    own += clock.Stop();
  }
  SetHidBus(nullptr);
  if (answered != own.exchanges) {
    state.SkipWithError("a row was not answered");
    return;
  }
  state.counters["own_us_per_exchange"] = own.OwnUsPerExchange();
  state.counters["cpu_us_per_exchange"] = own.CpuUsPerExchange();
  state.counters["tool_us_per_exchange"] = own.ToolUsPerExchange();
  if (latencyUs > 0) state.counters["own_to_waited"] = own.OwnToWaited();
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetUpApplication(app, "tarvix-bench");
  const LogoFileForWindows logo;  // the logo flows take a bitmap without asking
  for (const Flow& flow : kFlows) {
    benchmark::RegisterBenchmark((std::string(flow.name) + "/no_latency").c_str(),
                                 [&flow](benchmark::State& s) { RunFlow(s, flow, 0); })
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark((std::string(flow.name) + "/latency_2ms").c_str(),
                                 [&flow](benchmark::State& s) { RunFlow(s, flow, 2000); })
        ->Unit(benchmark::kMillisecond)
        ->Iterations(flow.iterations2ms)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
  }
  benchmark::RegisterBenchmark("bare_plu_rows/no_latency", [](benchmark::State& s) { RunBareRows(s, 0); })
      ->Unit(benchmark::kMillisecond)
      ->Repetitions(3)
      ->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("bare_plu_rows/latency_2ms", [](benchmark::State& s) { RunBareRows(s, 2000); })
      ->Unit(benchmark::kMillisecond)
      ->Iterations(20)
      ->Repetitions(3)
      ->ReportAggregatesOnly(true);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
