// The jobs side by side in one run, printed as a table: the weekly price change (1,001
// products on the scale, a file "plu;cena" changing 10 prices) merged reading all nine
// rows of every record, as merges did before, and reading only the rows of the file's
// columns; export of two columns and of all; a full snapshot and an import through
// tarvix-cli; resident memory over a 10-scale import.
//
// Each case runs on the simulated controller at 0 and at 2 ms per exchange. Own time is
// the wall time less the time the simulated bus waited, per exchange and as a share of
// the waited time. The job log's durable marks (the sync before a record's first written
// row) are counted and timed apart: "own-marks" is the own time without them. Each
// figure is the median of --runs runs (3 by default).
//
//   job_table [--runs N] [--no-latency] [--only TEXT]
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <unistd.h>

#include "bench_cli.h"
#include "bus_clock.h"
#include "jobs/job_log.h"
#include "jobs/plu_jobs.h"
#include "jobs/price_list.h"
#include "link/access_io_device.h"
#include "sim/sim_bus.h"

namespace {

constexpr int kProducts = kMaxPluNr + 1;  // PLU 0 to 1000
constexpr int kChangedPrices = 10;
constexpr std::uint8_t kPluRecordType = 1;

// The weekly change: every product's price, kChangedPrices of them new (spread over the range).
QByteArray WeeklyChange() {
  QByteArray out("plu;cena\n");
  for (int plu = 0; plu < kProducts; ++plu) {
    const int price = 100 + plu + (plu % (kProducts / kChangedPrices) == 7 ? 1 : 0);
    out += QStringLiteral("%1;%2,%3\n").arg(plu).arg(price).arg(plu % 100, 2, 10, QLatin1Char('0')).toUtf8();
  }
  return out;
}

long ResidentKb() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// One run's figures.
struct Figures {
  OwnTime own;
  int marks = 0;
  double marksNs = 0;
  QString memory;  // digest of the scale's PLU memory after the job, where it matters
  double rssFirstKb = 0, rssLastKb = 0;
  bool failed = false;
};

struct Shop {
  Shop(int scales, const QByteArray& initial) {
    bus.SetLogLimit(4);
    for (int a = 1; a <= scales; ++a) {
      bus.Network().Add(0, static_cast<std::uint8_t>(a));
      targets.push_back({0, static_cast<std::uint8_t>(a)});
    }
    SetHidBus(&bus);
    OpenUSBdevice(kControllerProductName);
    const PriceList list = ParsePriceList(initial);
    engine.Begin(PlannedImportExchanges(list, {.replace = true, .verify = false}, scales));
    RunPluImport(engine, targets, list, {.replace = true, .verify = false}, nullptr, nullptr);
  }
  ~Shop() { SetHidBus(nullptr); }

  // Runs job at latencyUs with a fresh log on the disk; times it.
  Figures Measure(int latencyUs, bool withLog, const std::function<void(JobEngine&, JobLog*)>& job) {
    QTemporaryDir dir;  // on the disk, as a job's log beside its file
    JobLog log;
    if (withLog && !log.Create(dir.filePath(QStringLiteral("job.log")), nullptr)) {
      Figures f;
      f.failed = true;
      return f;
    }
    bus.SetLatencyMicros(latencyUs);
    const BusClock clock(bus);
    job(engine, withLog ? &log : nullptr);
    Figures f;
    f.own = clock.Stop();
    f.marks = log.DurableCount();
    f.marksNs = static_cast<double>(log.DurableNanos());
    bus.SetLatencyMicros(0);
    f.memory = MemoryDigest();
    return f;
  }

  // The PLU rows of the first scale, hashed: equal digests, equal memories.
  QString MemoryDigest() {
    sim::Scale* scale = bus.Network().Find(0, 1);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (int plu = 0; plu < kProducts; ++plu)
      for (int row = 0; row < kPluRows; ++row) {
        const auto bytes = scale->Read(kPluRecordType, plu, row);
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
      }
    return QString::fromLatin1(hash.result().toHex().left(8));
  }

  sim::SimBus bus;
  std::vector<ScaleTarget> targets;
  JobEngine engine;
};

// A merge as it was made before: all nine rows of every record read, compared with the
// file's values, and a changed record written whole and read back whole.
void MergeReadingAllRows(JobEngine& engine, ScaleTarget scale, const PriceList& list, bool verify, JobLog* log) {
  using Answer = JobEngine::Answer;
  for (const PriceRow& row : list.rows) {
    const int plu = row.values.PluNr;
    PluReplies replies;
    if (ReadPluRows(engine, scale, plu, kAllPluRows, replies) != Answer::Answered) return;
    const PluRecord onScale = replies.Decode(plu);
    const PluRecord target = MergedRecord(onScale, row);
    if (DifferingFields(onScale, target).isEmpty()) {
      if (log) log->Line(scale, plu, LogEvent::Unchanged);
      continue;
    }
    const PluRows rows = EncodePluRows(target);
    if (rows.fault) continue;
    if (log && !log->DurableLine(scale, plu, LogEvent::Writing)) return;
    if (WritePluRows(engine, scale, plu, rows) != Answer::Answered) return;
    if (log) log->Line(scale, plu, LogEvent::Written);
    if (!verify) continue;
    PluReplies back;
    if (ReadPluRows(engine, scale, plu, kAllPluRows, back) != Answer::Answered) return;
    const bool same = DifferingFields(target, back.Decode(plu)).isEmpty();
    if (log) log->Line(scale, plu, same ? LogEvent::Verified : LogEvent::Differs);
  }
}

// A run of tarvix-cli on its demo controller: the simulated bus of that process tells
// what it waited through a file.
Figures RunCli(const QStringList& args, int latencyMs) {
  TimedCli cli;
  cli.Start(args + QStringList{QStringLiteral("--demo"), QStringLiteral("--demo-latency-ms"), QString::number(latencyMs)});
  Figures f;
  if (!cli.Finish(f.own) || cli.process.exitCode() != 0) {
    std::fprintf(stderr, "tarvix-cli %s: exit %d\n%s\n", qPrintable(args.join(QLatin1Char(' '))), cli.process.exitCode(),
                 cli.process.readAllStandardError().constData());
    f.failed = true;
  }
  return f;
}

struct Case {
  QString name;
  QString expected;  // the exchanges this case should take, for the reader
  std::function<Figures(int latencyUs)> run;
  bool latencies = true;  // also at 2 ms
};

const QString kCliImportOnDisk = QStringLiteral("cli: import 1001 replace, log on disk");
const QString kCliImportInMemory = QStringLiteral("cli: import 1001 replace, log in memory");

QString Number(double v, int decimals) { return QString::number(v, 'f', decimals); }

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Jobs side by side: exchanges, own time, durable marks, memory."));
  parser.addHelpOption();
  QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("Runs per case (median)."), QStringLiteral("N"),
                                QStringLiteral("3"));
  QCommandLineOption noLatency(QStringLiteral("no-latency"), QStringLiteral("Only at 0 ms per exchange."));
  QCommandLineOption only(QStringLiteral("only"), QStringLiteral("Only the cases whose name holds TEXT."),
                          QStringLiteral("TEXT"));
  parser.addOptions({runsOption, noLatency, only});
  parser.process(app);
  const int runs = std::max(1, parser.value(runsOption).toInt());

  const QByteArray initial = FullPriceFile(kProducts);
  const PriceList weekly = ParsePriceList(WeeklyChange());
  const PriceList full = ParsePriceList(initial);
  if (!weekly.Ok() || !full.Ok()) {
    std::fprintf(stderr, "the price files did not check\n");
    return 1;
  }
  PriceColumns pluAndPrice;
  pluAndPrice.set(static_cast<int>(PriceColumn::Plu)).set(static_cast<int>(PriceColumn::Price));
  const ScaleTarget first{0, 1};

  auto merge = [&](ImportOptions options, bool withLog) {
    return [&, options, withLog](int latencyUs) {
      Shop shop(1, initial);
      return shop.Measure(latencyUs, withLog, [&](JobEngine& engine, JobLog* log) {
        engine.Begin(PlannedImportExchanges(weekly, options, 1));
        RunPluImport(engine, shop.targets, weekly, options, log, nullptr);
      });
    };
  };
  auto exportOf = [&](PriceColumns columns) {
    return [&, columns](int latencyUs) {
      Shop shop(1, initial);
      return shop.Measure(latencyUs, false, [&](JobEngine& engine, JobLog*) {
        engine.Begin(kProducts * static_cast<int>(RowsCarrying(columns).count()));
        RunPluExport(engine, first, 0, kMaxPluNr, false, columns);
      });
    };
  };

  QTemporaryDir files;
  const QString fullFile = files.filePath(QStringLiteral("ceny.csv"));
  {
    QFile f(fullFile);
    f.open(QIODevice::WriteOnly);
    f.write(initial);
  }
  int cliRun = 0;
  auto cliImport = [&](bool logOnDisk) {
    return [&, logOnDisk](int latencyUs) {
      // The log beside the file on the disk, or on a memory file system where a sync costs
      // next to nothing: the difference is what the durable marks cost tarvix-cli.
      const QString log = logOnDisk ? files.filePath(QStringLiteral("import-%1.log").arg(++cliRun))
                                    : QStringLiteral("/dev/shm/tarvix-job-table-%1-%2.log")
                                          .arg(QCoreApplication::applicationPid())
                                          .arg(++cliRun);
      Figures f = RunCli({QStringLiteral("plu"), QStringLiteral("import"), fullFile, QStringLiteral("--scales"),
                          QStringLiteral("1:T1"), QStringLiteral("--replace"), QStringLiteral("--json"),
                          QStringLiteral("--log"), log},
                         latencyUs / 1000);
      QFile::remove(log);
      return f;
    };
  };

  std::vector<Case> cases = {
      {QStringLiteral("weekly change, all 9 rows read (before)"), QStringLiteral("9189"),
       [&](int latencyUs) {
         Shop shop(1, initial);
         return shop.Measure(latencyUs, true, [&](JobEngine& engine, JobLog* log) {
           engine.Begin(kProducts * kPluRows);
           MergeReadingAllRows(engine, first, weekly, true, log);
         });
       }},
      {QStringLiteral("weekly change, rows of the columns"), QStringLiteral("1261"), merge({}, true)},
      {QStringLiteral("weekly change, rows of the columns, no verify"), QStringLiteral("1171"),
       merge({.verify = false}, true)},
      {QStringLiteral("weekly change, dry run"), QStringLiteral("1001"), merge({.dryRun = true}, false)},
      {QStringLiteral("export plu,price (row 0)"), QStringLiteral("1001"), exportOf(pluAndPrice)},
      {QStringLiteral("export all columns"), QStringLiteral("9009"), exportOf(PriceColumns().set())},
      {QStringLiteral("cli: full snapshot"), QStringLiteral("9123"),
       [&](int latencyUs) {
         return RunCli({QStringLiteral("snapshot"), QStringLiteral("--scale"), QStringLiteral("1:T2"), QStringLiteral("-o"),
                        files.filePath(QStringLiteral("scale.json"))},
                       latencyUs / 1000);
       }},
      {kCliImportOnDisk, QStringLiteral("18018"), cliImport(true)},
      {kCliImportInMemory, QStringLiteral("18018"), cliImport(false)},
      {QStringLiteral("memory over a 10-scale import"), QStringLiteral("180180"),
       [&](int) {
         Shop shop(10, initial);
         const PriceList changed = ParsePriceList(FullPriceFile(kProducts, 500));
         double afterFirst = 0, afterLast = 0;
         const int perScale = kProducts * kPluRows * 2;
         shop.engine.SetProgress([&](const JobProgress& p) {
           if (p.done % perScale != 0) return;
           if (p.done == perScale) afterFirst = static_cast<double>(ResidentKb());
           if (p.done == 10 * perScale) afterLast = static_cast<double>(ResidentKb());
         });
         Figures f = shop.Measure(0, true, [&](JobEngine& engine, JobLog* log) {
           engine.Begin(PlannedImportExchanges(changed, {.replace = true}, 10));
           RunPluImport(engine, shop.targets, changed, {.replace = true}, log, nullptr);
         });
         shop.engine.SetProgress(nullptr);
         f.rssFirstKb = afterFirst;
         f.rssLastKb = afterLast;
         return f;
       },
       false},
  };

  std::printf("job table: median of %d runs; load average at start: ", runs);
  {
    std::ifstream load("/proc/loadavg");
    std::string a, b, c;
    load >> a >> b >> c;
    std::printf("%s %s %s; %ld cores\n\n", a.c_str(), b.c_str(), c.c_str(), sysconf(_SC_NPROCESSORS_ONLN));
  }
  std::printf("%-46s %5s %6s %8s %8s %8s %8s %8s %8s %6s %8s %9s %7s %7s %8s\n", "case", "ms", "exch", "expected",
              "wall s", "waited s", "own us", "own/wait", "cpu us", "marks", "us/mark", "own-marks", "sim us", "tool us",
              "memory");
  std::map<std::pair<QString, int>, double> ownSeconds;  // median, by case and latency
  for (const Case& c : cases) {
    if (parser.isSet(only) && !c.name.contains(parser.value(only))) continue;
    std::vector<int> latencies{0};
    if (c.latencies && !parser.isSet(noLatency)) latencies.push_back(2000);
    for (int latencyUs : latencies) {
      std::vector<double> wall, waited, ownUs, ratio, marks, usPerMark, ownLessMarks, cpuUs, rssFirst, rssLast, simUs,
          toolUs;
      int exchanges = 0;
      QString memory;
      bool failed = false;
      for (int r = 0; r < runs; ++r) {
        const Figures f = c.run(latencyUs);
        failed = failed || f.failed;
        exchanges = f.own.exchanges;
        memory = f.memory;
        wall.push_back(f.own.wallNs / 1e9);
        waited.push_back(f.own.waitedNs / 1e9);
        ownUs.push_back(f.own.OwnUsPerExchange());
        ratio.push_back(f.own.OwnToWaited());
        marks.push_back(f.marks);
        usPerMark.push_back(f.marks > 0 ? f.marksNs / f.marks / 1000 : 0);
        ownLessMarks.push_back(f.own.exchanges > 0 ? (f.own.OwnNs() - f.marksNs) / f.own.exchanges / 1000 : 0);
        cpuUs.push_back(f.own.CpuUsPerExchange());
        const double sim = f.own.exchanges > 0 ? f.own.simNs / f.own.exchanges / 1000 : 0;
        simUs.push_back(sim);
        toolUs.push_back(ownLessMarks.back() - sim);
        rssFirst.push_back(f.rssFirstKb);
        rssLast.push_back(f.rssLastKb);
      }
      if (failed) {
        std::printf("%-46s %5d  FAILED\n", qPrintable(c.name), latencyUs / 1000);
        continue;
      }
      if (Median(rssLast) > 0) memory = QStringLiteral("%1 -> %2 kB").arg(Median(rssFirst)).arg(Median(rssLast));
      const bool inProcess = Median(cpuUs) > 0;
      ownSeconds[{c.name, latencyUs}] = Median(ownUs) * exchanges / 1e6;
      std::printf("%-46s %5d %6d %8s %8s %8s %8s %8s %8s %6.0f %8s %9s %7s %7s %8s\n", qPrintable(c.name), latencyUs / 1000,
                  exchanges, qPrintable(c.expected), qPrintable(Number(Median(wall), 3)),
                  qPrintable(Number(Median(waited), 3)), qPrintable(Number(Median(ownUs), 2)),
                  latencyUs > 0 ? qPrintable(Number(Median(ratio), 4)) : "-",
                  inProcess ? qPrintable(Number(Median(cpuUs), 2)) : "-", Median(marks),
                  Median(marks) > 0 ? qPrintable(Number(Median(usPerMark), 0)) : "-",
                  qPrintable(Number(Median(ownLessMarks), 2)), qPrintable(Number(Median(simUs), 2)),
                  qPrintable(Number(Median(toolUs), 2)), qPrintable(memory));
      std::fflush(stdout);
    }
  }
  for (int latencyUs : {0, 2000}) {
    const auto disk = ownSeconds.find({kCliImportOnDisk, latencyUs});
    const auto memory = ownSeconds.find({kCliImportInMemory, latencyUs});
    if (disk == ownSeconds.end() || memory == ownSeconds.end()) continue;
    std::printf("tarvix-cli at %d ms: the durable marks of 1001 records cost %.0f ms, %.0f us per mark (own time "
                "with the log on disk less with the log in memory)\n",
                latencyUs / 1000, (disk->second - memory->second) * 1e3, (disk->second - memory->second) * 1e6 / kProducts);
  }
  std::printf(
      "\nown us: (wall - waited) / exchanges; own/wait: (wall - waited) / waited; cpu us: processor time of the "
      "job's thread per exchange, less its time in the bus's waits (in this process only; on a shared machine the wall time also holds waits for a "
      "processor and caches emptied by other programs while the bus slept); own-marks: own time less the "
      "durable marks, per exchange (tarvix-cli: compare the log on disk with the log in memory); sim us: the simulated "
      "controller's own work per exchange (decoding, answering, copying; a real controller does it on its side of the "
      "bus); tool us: own-marks less sim us; memory: digest of "
      "scale 1's PLU memory after the job (the three merges must agree), or resident memory after the first and "
      "the last of 10 scales.\n");
  return 0;
}
