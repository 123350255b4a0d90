// Writing and reading the snapshot file of a full scale: 1,001 products, the tables
// and keys, with texts holding every byte value.
#include <benchmark/benchmark.h>

#include <QFileInfo>
#include <QTemporaryDir>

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

}  // namespace

BENCHMARK_MAIN();
