// 100 000 exchanges through the windows on the simulated controller, printing the
// resident memory after warm-up and at the end, so that growth would show.
//   QT_QPA_PLATFORM=offscreen build/default/bench/soak [exchanges]
#include <malloc.h>
#include <unistd.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <fstream>
#include <memory>

#include "app/app_setup.h"
#include "app/window_table.h"
#include "link/access_io_device.h"
#include "support/logo_file.h"
#include "shell/command_window.h"
#include "sim/demo_shop.h"
#include "sim/sim_bus.h"

namespace {
// Freed heap that malloc keeps is returned first, so that only memory in use counts.
double ResidentMiB() {
  malloc_trim(0);
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}
}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  SetUpApplication(app, "tarvix-soak");
  const int total = argc > 1 ? std::atoi(argv[1]) : 100000;
  sim::SimBus bus;
  sim::LoadDemoShop(bus.Network());
  bus.SetLogLimit(16);
  SetHidBus(&bus);
  OpenUSBdevice(kControllerProductName);
  SetRefusalSink([](QWidget*, const QString&) {});
  const LogoFileForWindows logo;  // the logo flows take a bitmap without asking

  // Every window and every transfer button, opened once and used in turn.
  const WindowFactories factories = MakeWindowFactories();
  std::vector<std::unique_ptr<CommandWindow>> windows;
  std::vector<QPushButton*> buttons;
  for (const auto& make : factories) {
    if (!make) continue;
    windows.emplace_back(make(nullptr));
    windows.back()->show();
    for (const char* name : {"RcvRecord", "SndRecord", "Command1_2", "KasujAlarm"})
      if (auto* b = windows.back()->findChild<QPushButton*>(QLatin1String(name))) buttons.push_back(b);
  }
  const int warmUp = total / 10;
  double afterWarmUp = 0;
  int nextReport = warmUp;
  std::size_t next = 0;
  while (bus.ExchangeCount() < total) {
    QTest::mouseClick(buttons[next++ % buttons.size()], Qt::LeftButton);
    QCoreApplication::processEvents();
    if (bus.ExchangeCount() >= nextReport) {
      const double now = ResidentMiB();
      if (afterWarmUp == 0) afterWarmUp = now;
      // Every "Nadaj" of a text window keeps 24 more spaces in each box, by design.
      qsizetype chars = 0;
      for (const auto& w : windows)
        for (const QLineEdit* box : w->findChildren<QLineEdit*>()) chars += box->text().size();
      std::printf("after %d exchanges: %.2f MiB resident, %lld characters in text boxes\n", bus.ExchangeCount(),
                  now, static_cast<long long>(chars));
      nextReport += warmUp;
    }
  }
  const double end = ResidentMiB();
  std::printf("after %d exchanges: %.2f MiB resident, growth after warm-up %.2f MiB\n", bus.ExchangeCount(),
              end, end - afterWarmUp);
  std::printf("interleaved %d, malformed %d\n", bus.InterleaveCount(), bus.MalformedCount());
  return bus.InterleaveCount() == 0 && bus.MalformedCount() == 0 ? 0 : 1;
}
