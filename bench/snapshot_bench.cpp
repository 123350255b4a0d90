// Writing and reading the snapshot file of a full scale: 1,001 products, the tables
// and keys, with texts holding every byte value.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>

#include "bench_cli.h"
#include "bus_time.h"
#include "jobs/snapshot.h"
#include "jobs/snapshot_file.h"

namespace {

Snapshot FullScale() {
  Snapshot s;
  s.info = {QDateTime::currentDateTimeUtc(), {1, QLatin1Char('T'), 2}, SnapshotToolVersion()};
  for (const SectionInfo& info : SnapshotSections()) {
    if (!info.write) continue;
    auto& records = s.sections[info.section];
    for (int index = 0; index < info.count; ++index) {
      std::vector<FrameBuffer> replies(info.rows);
      for (int r = 0; r < info.rows; ++r)
        for (int p = 0; p < kFrameBufferSize; ++p) replies[r][p] = static_cast<std::uint8_t>(index + p + 31 * r);
      records.push_back(DecodeRecord(info.section, index, replies));
    }
  }
  return s;
}

void BM_WriteFullScale(benchmark::State& state) {
  const Snapshot s = FullScale();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("scale.json"));
  for (auto _ : state)
    if (!SaveSnapshot(path, s)) state.SkipWithError("not written");
  state.counters["bytes"] = QFileInfo(path).size();
}
BENCHMARK(BM_WriteFullScale)->Unit(benchmark::kMillisecond);

void BM_ReadFullScale(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("scale.json"));
  SaveSnapshot(path, FullScale());
  for (auto _ : state) {
    auto s = LoadSnapshot(path, nullptr);
    if (!s) state.SkipWithError("not read");
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_ReadFullScale)->Unit(benchmark::kMillisecond);

// Resident memory of a process in kB, 0 when it has ended.
long ResidentKb(qint64 pid) {
  QFile status(QStringLiteral("/proc/%1/status").arg(pid));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toLong();
  return 0;
}

// A full snapshot from the command line on the demo controller at range(0) ms per
// exchange: the own time (the wall time, start-up included, less what the demo's
// simulated bus waited), and resident memory over the job.
void BM_CliFullSnapshot(benchmark::State& state) {
  constexpr int kExchanges = 9123;
  const double msPerExchange = static_cast<double>(state.range(0));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("scale.json"));
  long firstKb = 0, lastKb = 0, peakKb = 0;
  double seconds = 0;
  OwnTime own;
  for (auto _ : state) {
    TimedCli cli;
    cli.Start({QStringLiteral("snapshot"), QStringLiteral("--demo"), QStringLiteral("--demo-latency-ms"),
               QString::number(state.range(0)), QStringLiteral("--scale"), QStringLiteral("1:T2"), QStringLiteral("-o"),
               path});
    cli.process.waitForStarted();
    // Memory once the job runs (after a second) and until it ends.
    while (!cli.process.waitForFinished(250)) {
      const long kb = ResidentKb(cli.process.processId());
      if (kb == 0) continue;
      if (cli.ElapsedMs() > 1000 && firstKb == 0) firstKb = kb;
      if (firstKb != 0) lastKb = kb;
      peakKb = std::max(peakKb, kb);
    }
    cli.Finish(own);
    seconds = own.wallNs / 1e9;
    if (cli.process.exitCode() != 0) state.SkipWithError("snapshot failed");
    state.SetIterationTime(seconds);
  }
  const double busSeconds = kExchanges * msPerExchange / 1000.0;
  state.counters["bus_s"] = busSeconds;
  state.counters["exchanges"] = own.exchanges;
  state.counters["waited_s"] = own.waitedNs / 1e9;
  state.counters["own_us_per_exchange"] = own.OwnUsPerExchange();
  if (own.waitedNs > 0) state.counters["own_to_waited"] = own.OwnToWaited();
  state.counters["rss_1s_kB"] = static_cast<double>(firstKb);
  state.counters["rss_end_kB"] = static_cast<double>(lastKb);
  state.counters["rss_peak_kB"] = static_cast<double>(peakKb);
}
BENCHMARK(BM_CliFullSnapshot)->Arg(0)->Arg(2)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("TARVIX_DEMO_STATE", "none");  // tarvix-cli --demo on a shop of its own, not the user's
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
