// Price-list jobs: checking a file, an import's own time per exchange at 2 ms and at none
// (in the process and through tarvix-cli), the exchanges of a 10-price change in a
// 1,001-product merge, and resident memory over a 10-scale import. job_table shows the
// jobs side by side.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <unistd.h>

#include "bench_cli.h"
#include "bus_clock.h"
#include "jobs/plu_jobs.h"
#include "jobs/price_list.h"
#include "link/access_io_device.h"
#include "sim/sim_bus.h"

namespace {

constexpr int kProducts = kMaxPluNr + 1;  // PLU 0 to 1000

long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_CheckPriceList1001(benchmark::State& state) {
  const QByteArray file = FullPriceFile(kProducts);
  for (auto _ : state) {
    const PriceList list = ParsePriceList(file);
    if (!list.Ok() || list.rows.size() != kProducts) state.SkipWithError("the file did not check");
    benchmark::DoNotOptimize(list.rows.data());
  }
}
BENCHMARK(BM_CheckPriceList1001)->Unit(benchmark::kMillisecond);

struct Shop {
  explicit Shop(int scales, int latencyUs) {
    bus.SetLogLimit(4);
    bus.SetLatencyMicros(latencyUs);
    for (int a = 1; a <= scales; ++a) bus.Network().Add(0, static_cast<std::uint8_t>(a));
    bus.onRequest = [this](int, const sim::Request& r) {
      (r.command == 76 ? writes : reads) += 1;
    };
    SetHidBus(&bus);
    OpenUSBdevice(kControllerProductName);
    for (int a = 1; a <= scales; ++a) targets.push_back({0, static_cast<std::uint8_t>(a)});
  }
  ~Shop() { SetHidBus(nullptr); }
  JobResult Import(const PriceList& list, ImportOptions options, JobEngine& engine) {
    engine.Begin(PlannedImportExchanges(list, options, static_cast<int>(targets.size())));
    return RunPluImport(engine, targets, list, options, nullptr, nullptr);
  }
  sim::SimBus bus;
  std::vector<ScaleTarget> targets;
  long reads = 0, writes = 0;
};

// 1,001 products on the scale; the file changes 10 prices.
void BM_MergeTenPriceChanges(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Shop shop(1, 0);
    JobEngine engine;
    shop.Import(ParsePriceList(FullPriceFile(kProducts)), {.replace = true, .verify = false}, engine);
    shop.reads = shop.writes = 0;
    const PriceList changed = ParsePriceList(FullPriceFile(kProducts, 10));
    state.ResumeTiming();
    const JobResult r = shop.Import(changed, {}, engine);
    state.counters["reads"] = static_cast<double>(shop.reads);
    state.counters["writes"] = static_cast<double>(shop.writes);
    state.counters["exchanges"] = r.exchanges;
    state.counters["verified"] = r.scales[0].verified;
  }
}
BENCHMARK(BM_MergeTenPriceChanges)->Unit(benchmark::kMillisecond)->Iterations(1);

// The job engine in this process at 2 ms per exchange and at none: 100 records replaced
// and verified. Own time is the wall time less what the simulated bus waited, per
// exchange and as a share of the waited time.
void BM_ImportInProcess(benchmark::State& state) {
  const PriceList list = ParsePriceList(FullPriceFile(100));
  const int latencyUs = static_cast<int>(state.range(0));
  for (auto _ : state) {
    Shop shop(1, latencyUs);
    JobEngine engine;
    const BusClock clock(shop.bus);
    shop.Import(list, {.replace = true}, engine);
    const OwnTime own = clock.Stop();
    state.counters["exchanges"] = own.exchanges;
    state.counters["own_us_per_exchange"] = own.OwnUsPerExchange();
    state.counters["cpu_us_per_exchange"] = own.CpuUsPerExchange();
    if (latencyUs > 0) state.counters["own_to_waited"] = own.OwnToWaited();
  }
}
BENCHMARK(BM_ImportInProcess)
    ->Arg(0)
    ->Arg(2000)
    ->ArgName("latency_us")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// The same through tarvix-cli as a process, start-up included, on the demo at 2 ms and at
// none: the demo's simulated bus tells what it waited through TARVIX_SIM_WAITED_FILE. The
// log goes to a memory file system: the durable marks are job_table's to show.
void BM_ImportCli(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("prices.csv"));
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(FullPriceFile(static_cast<int>(state.range(0))));
  file.close();
  const int latencyMs = static_cast<int>(state.range(1));
  int run = 0;
  for (auto _ : state) {
    const QString log = QStringLiteral("/dev/shm/jobs_bench-%1-%2.log").arg(QCoreApplication::applicationPid()).arg(++run);
    TimedCli cli;
    cli.Start({QStringLiteral("plu"), QStringLiteral("import"), path, QStringLiteral("--demo"),
               QStringLiteral("--demo-latency-ms"), QString::number(latencyMs), QStringLiteral("--scales"),
               QStringLiteral("1:T1"), QStringLiteral("--replace"), QStringLiteral("--json"), QStringLiteral("--log"), log});
    OwnTime own;
    cli.Finish(own);
    QFile::remove(log);
    own.exchanges = QJsonDocument::fromJson(cli.process.readAllStandardOutput()).object().value("exchanges").toInt();
    if (cli.process.exitCode() != 0 || own.exchanges == 0) state.SkipWithError("tarvix-cli failed");
    state.counters["exchanges"] = own.exchanges;
    state.counters["own_us_per_exchange"] = own.OwnUsPerExchange();
    if (latencyMs > 0) state.counters["own_to_waited"] = own.OwnToWaited();
  }
}
// 100 products, and a whole price list of 1,001 where the program's start weighs less.
BENCHMARK(BM_ImportCli)
    ->ArgsProduct({{100, 1001}, {0, 2}})
    ->ArgNames({"products", "latency_ms"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Resident memory after the first and after the last of 10 scales, 1,001 records each.
// The simulated scales get every record once before, so that their own storage does
// not grow during the measured import.
void BM_MemoryOverTenScaleImport(benchmark::State& state) {
  const PriceList list = ParsePriceList(FullPriceFile(kProducts, 500));
  for (auto _ : state) {
    Shop shop(10, 0);
    JobEngine engine;
    shop.Import(ParsePriceList(FullPriceFile(kProducts)), {.replace = true, .verify = false}, engine);
    long afterFirst = 0, last = 0;
    engine.SetProgress([&](const JobProgress& p) {
      const int perScale = kProducts * kPluRows * 2;
      if (p.done == perScale) afterFirst = ResidentKb();
      if (p.done == 10 * perScale) last = ResidentKb();
    });
    shop.Import(list, {.replace = true}, engine);
    state.counters["rss_after_scale1_kb"] = static_cast<double>(afterFirst);
    state.counters["rss_after_scale10_kb"] = static_cast<double>(last);
  }
}
BENCHMARK(BM_MemoryOverTenScaleImport)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  qputenv("TARVIX_DEMO_STATE", "none");  // tarvix-cli --demo on a shop of its own, not the user's
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
