/*
 * Prepares the demo's simulated bus. Without a state path, or when MakeDemoShopBus fails, a plain
 * bus gets the built-in shop and lasts only this run. Otherwise the file's bus is used, and the
 * program-long store attaches to it only when the file's lock is taken. Wire then installs either
 * bus.
 */
#include "app/demo_setup.h"

#include <QDir>
#include <QMessageBox>

#include "link/access_io_device.h"
#include "shell/look.h"
#include "link/controller_lock.h"
#include "sim/demo_shop.h"
#include "sim/demo_state.h"
#include "sim/sim_bus.h"

namespace {
void Wire(sim::SimBus& bus) {
  SetBannerReadsDemo(true);
  // Bounds the wire log to the last 64 exchanges for a run of any length.
  bus.SetLogLimit(64);
  // A real bus takes a few milliseconds per exchange; so the busy colour is seen.
  bus.SetLatencyMicros(4000);
  // From here on the link talks to this bus, so the caller must keep it alive for as long as the
  // link is used.
  SetHidBus(&bus);
}

// The shop's store lives as long as the program.
sim::DemoShopStore g_store;
}  // namespace

void SetUpDemo(sim::SimBus& bus) {
  sim::LoadDemoShop(bus.Network());
  Wire(bus);
}

std::unique_ptr<sim::SimBus> SetUpDemo(const QString& statePath, bool reset) {
  std::unique_ptr<sim::SimBus> bus;
  QString why;
  if (statePath.isEmpty() || !sim::MakeDemoShopBus(statePath, bus, &why)) {
    if (!statePath.isEmpty())
      QMessageBox::warning(nullptr, QStringLiteral("TARVIX demo"),
                           QStringLiteral("Nie można otworzyć pliku sklepu demonstracyjnego %1 (%2). Sklep działa "
                                          "tylko do końca tego uruchomienia.")
                               .arg(QDir::toNativeSeparators(statePath), why));
    // Fallback: a default controller with the demo shop loaded in memory; nothing is kept after
    // the run.
    bus = std::make_unique<sim::SimBus>();
    SetUpDemo(*bus);
    return bus;
  }
  long long holder = 0;
  // Held by another program: its shop is left alone, and the startup says it is in use.
  if (LockController(QFile::encodeName(statePath).toStdString(), LockPlace::DeviceNode, &holder)) {
    sim::DemoShopStore::Loaded loaded;
    if (!g_store.Attach(statePath, bus->Network(), reset, &loaded, &why))
      QMessageBox::warning(nullptr, QStringLiteral("TARVIX demo"),
                           QStringLiteral("Pliku sklepu demonstracyjnego %1 nie można zapisać (%2): zmiany nie "
                                          "zostaną zachowane.")
                               .arg(QDir::toNativeSeparators(statePath), why));
    else if (loaded == sim::DemoShopStore::Loaded::Damaged)
      QMessageBox::warning(nullptr, QStringLiteral("TARVIX demo"),
                           QStringLiteral("Plik sklepu demonstracyjnego %1 był uszkodzony – założono nowy sklep. "
                                          "Stary plik zachowano jako %1.damaged.")
                               .arg(QDir::toNativeSeparators(statePath)));
  }
  Wire(*bus);
  return bus;
}
