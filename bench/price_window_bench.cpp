// The window "cennik PLU" sending a price list on the simulated controller, at 2 ms per
// exchange and at none: the tool's own time (the wall time less what the simulated bus
// waited) per exchange and as a share of the bus time, yields and paints included. The
// file and so the job log lie on the disk (second argument 1) or on a memory file system
// (0), where the sync of each durable mark costs next to nothing: the difference is what
// the marks cost.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "app/app_setup.h"
#include "bus_clock.h"
#include "jobs_ui/price_list_window.h"
#include "jobs_ui/target_grid.h"
#include "link/access_io_device.h"
#include "sim/sim_bus.h"

namespace {

QByteArray PriceFile(int products) {
  QByteArray csv = "plu;nazwa;cena\n";
  for (int p = 1; p <= products; ++p) csv += QByteArray::number(p) + ";Towar " + QByteArray::number(p) + ";" +
                                            QByteArray::number(p % 100) + ",99\n";
  return csv;
}

// 100 products replaced and verified on one scale: 1,800 exchanges, at 2 ms and at no latency.
void BM_WindowImport(benchmark::State& state) {
  const int latencyUs = static_cast<int>(state.range(0));
  const bool onDisk = state.range(1) != 0;
  QTemporaryDir dir(onDisk ? QDir::temp().filePath(QStringLiteral("price_window_bench-XXXXXX"))
                           : QStringLiteral("/dev/shm/price_window_bench-XXXXXX"));
  const QString path = dir.filePath("ceny.csv");
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(PriceFile(100));
  file.close();
  for (auto _ : state) {
    sim::SimBus bus;
    bus.Network().Add(0, 1);
    bus.SetLogLimit(4);
    SetHidBus(&bus);
    OpenUSBdevice(kControllerProductName);
    SetRefusalSink([](QWidget*, const QString&) {});
    SetJobFileChooser([&](QWidget*, bool, const QString&) { return path; });
    PriceListWindow window;
    window.show();
    QTest::mouseClick(window.WczytajPlik, Qt::LeftButton);
    window.Wagi->Tick({0, 1}, true);
    window.Zastap->setChecked(true);
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
    bus.SetLatencyMicros(latencyUs);
    const BusClock clock(bus);
    // "zastąp całe rekordy" asks first; the answer is given at once, its box inside the time.
    QTimer::singleShot(0, [] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
        box->button(QMessageBox::Yes)->click();
    });
    QTest::mouseClick(window.Wyslij, Qt::LeftButton);
    const OwnTime own = clock.Stop();
    // A job that asked and was not answered, or stopped, would give a figure of nothing.
    if (own.exchanges != 1800) state.SkipWithError("the send did not make its 1,800 exchanges");
    state.counters["exchanges"] = own.exchanges;
    state.counters["own_us_per_exchange"] = own.OwnUsPerExchange();
    state.counters["cpu_us_per_exchange"] = own.CpuUsPerExchange();
    state.counters["tool_us_per_exchange"] = own.ToolUsPerExchange();
    if (latencyUs > 0) state.counters["own_to_waited"] = own.OwnToWaited();
    SetJobFileChooser(nullptr);
    SetRefusalSink(nullptr);
    SetHidBus(nullptr);
  }
}
BENCHMARK(BM_WindowImport)
    ->ArgsProduct({{2000, 0}, {1, 0}})
    ->ArgNames({"latency_us", "log_on_disk"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QApplication app(argc, argv);
  SetUpApplication(app, "price_window_bench");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
