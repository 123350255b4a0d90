// The window "cennik PLU" sending a price list on the simulated controller at 2 ms per
// exchange: the ratio of the send's time to exchanges x 2 ms, yields and paints included.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/app_setup.h"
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
  QTemporaryDir dir;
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
    const int before = bus.ExchangeCount();
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(window.Wyslij, Qt::LeftButton);
    const double ms = clock.nsecsElapsed() / 1e6;
    const int exchanges = bus.ExchangeCount() - before;
    state.counters["exchanges"] = exchanges;
    // With latency the ratio to bus time; without, what the window adds per exchange.
    if (latencyUs > 0) state.counters["ratio"] = ms / (exchanges * latencyUs / 1000.0);
    state.counters["us_per_exchange"] = ms * 1000.0 / exchanges;
    SetJobFileChooser(nullptr);
    SetRefusalSink(nullptr);
    SetHidBus(nullptr);
  }
}
BENCHMARK(BM_WindowImport)->Arg(2000)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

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
