// Price-list jobs: checking a file, an import's time against its exchanges at 2 ms
// each (in the process and through tarvix-cli), the exchanges of a 10-price change in
// a 1,001-product merge, and resident memory over a 10-scale import.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <fstream>
#include <unistd.h>

#include "jobs/plu_jobs.h"
#include "jobs/price_list.h"
#include "link/access_io_device.h"
#include "sim/sim_bus.h"

namespace {

constexpr int kProducts = kMaxPluNr + 1;  // PLU 0 to 1000

// A full price list: every column, plu 0 to count - 1; prices shifted for the changed ones.
QByteArray PriceFile(int count, int changed = 0) {
  QByteArray out("plu;nazwa;opis1;opis2;cena;cena_oferta;vat;grupa;kod;okres;rodzaj;blokada;aktywna_cena\n");
  for (int plu = 0; plu < count; ++plu) {
    const int price = 100 + plu + (plu < changed ? 1 : 0);
    out += QStringLiteral("%1;Towar nr %1 żółty;\"opis \"\"%1\"\"\";;%2,%3;%4;%5;%6;59012340%7;%8;%9;0;1\n")
               .arg(plu)
               .arg(price)
               .arg(plu % 100, 2, 10, QLatin1Char('0'))
               .arg(price / 2)
               .arg(plu % 4)
               .arg(plu % 40)
               .arg(plu % 10000, 4, 10, QLatin1Char('0'))
               .arg(plu % 365)
               .arg(plu % 4)
               .toUtf8();
  }
  return out;
}

long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

void BM_CheckPriceList1001(benchmark::State& state) {
  const QByteArray file = PriceFile(kProducts);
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
    shop.Import(ParsePriceList(PriceFile(kProducts)), {.replace = true, .verify = false}, engine);
    shop.reads = shop.writes = 0;
    const PriceList changed = ParsePriceList(PriceFile(kProducts, 10));
    state.ResumeTiming();
    const JobResult r = shop.Import(changed, {}, engine);
    state.counters["reads"] = static_cast<double>(shop.reads);
    state.counters["writes"] = static_cast<double>(shop.writes);
    state.counters["exchanges"] = r.exchanges;
    state.counters["verified"] = r.scales[0].verified;
  }
}
BENCHMARK(BM_MergeTenPriceChanges)->Unit(benchmark::kMillisecond)->Iterations(1);

// The job engine in this process at 2 ms per exchange: 100 records replaced and verified.
// "own" is the same job on a bus that answers at once, as a share of exchanges x 2 ms:
// what the ratio would be if the simulated bus took exactly 2 ms; on a loaded machine the
// bus's own late wake-ups come on top of it.
void BM_ImportAt2msInProcess(benchmark::State& state) {
  const PriceList list = ParsePriceList(PriceFile(100));
  for (auto _ : state) {
    double ms[2] = {0, 0};
    int exchanges = 0;
    for (int latencyUs : {0, 2000}) {
      Shop shop(1, latencyUs);
      JobEngine engine;
      QElapsedTimer clock;
      clock.start();
      exchanges = shop.Import(list, {.replace = true}, engine).exchanges;
      ms[latencyUs == 0 ? 0 : 1] = clock.nsecsElapsed() / 1e6;
    }
    state.counters["exchanges"] = exchanges;
    state.counters["ratio"] = ms[1] / (exchanges * 2.0);
    state.counters["ratio_own"] = 1 + ms[0] / (exchanges * 2.0);
  }
}
// Three runs: the machine's other load shows as late wake-ups in the simulated bus.
BENCHMARK(BM_ImportAt2msInProcess)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);

// The same through tarvix-cli as a process, start-up included, on the demo at 2 ms.
void BM_ImportAt2msCli(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("prices.csv"));
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(PriceFile(static_cast<int>(state.range(0))));
  file.close();
  for (auto _ : state) {
    double ms[2] = {0, 0};
    int exchanges = 0;
    for (int latencyMs : {0, 2}) {
      QProcess cli;
      QElapsedTimer clock;
      clock.start();
      cli.start(QStringLiteral(TARVIX_CLI),
                {QStringLiteral("plu"), QStringLiteral("import"), path, QStringLiteral("--demo"),
                 QStringLiteral("--demo-latency-ms"), QString::number(latencyMs), QStringLiteral("--scales"),
                 QStringLiteral("1:T1"), QStringLiteral("--replace"), QStringLiteral("--json")});
      cli.waitForFinished(600000);
      ms[latencyMs == 0 ? 0 : 1] = clock.nsecsElapsed() / 1e6;
      exchanges = QJsonDocument::fromJson(cli.readAllStandardOutput()).object().value("exchanges").toInt();
      if (cli.exitCode() != 0 || exchanges == 0) state.SkipWithError("tarvix-cli failed");
    }
    state.counters["exchanges"] = exchanges;
    state.counters["ratio"] = ms[1] / (exchanges * 2.0);
    state.counters["ratio_own"] = 1 + ms[0] / (exchanges * 2.0);
  }
}
// 100 products, and a whole price list of 1,001 where the program's start weighs less.
BENCHMARK(BM_ImportAt2msCli)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
BENCHMARK(BM_ImportAt2msCli)->Arg(1001)->Unit(benchmark::kMillisecond)->Iterations(1);

// Resident memory after the first and after the last of 10 scales, 1,001 records each.
// The simulated scales get every record once before, so that their own storage does
// not grow during the measured import.
void BM_MemoryOverTenScaleImport(benchmark::State& state) {
  const PriceList list = ParsePriceList(PriceFile(kProducts, 500));
  for (auto _ : state) {
    Shop shop(10, 0);
    JobEngine engine;
    shop.Import(ParsePriceList(PriceFile(kProducts)), {.replace = true, .verify = false}, engine);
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
