// Logos from pictures: a 4000 x 3000 JPEG photograph to the rows of each logo (read scaled
// down), one update of the preparation step's preview as the slider moves, and a logo to
// ten scales, the program's own time per exchange.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QSlider>

#include "jobs/logo_jobs.h"
#include "link/access_io_device.h"
#include "logo/logo_prepare.h"
#include "logo/picture/logo_picture.h"
#include "sim/sim_bus.h"

namespace {

// A photograph-like picture: smooth shading, a few shapes and fine noise, as a camera
// JPEG at quality 90.
const QByteArray& Photo() {
  static const QByteArray bytes = [] {
    QImage photo(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(photo.scanLine(y));
      for (int x = 0; x < photo.width(); ++x) {
        const int dx = x - 2000, dy = y - 1500;
        const bool disc = dx * dx + dy * dy < 1000 * 1000;
        const int noise = ((x * 7919 + y * 104729) >> 3) % 23;
        const int g = (disc ? 50 + x / 80 : 150 + y / 40) + noise;
        line[x] = qRgb(std::min(g + 30, 255), std::min(g, 255), std::min(g / 2 + 20, 255));
      }
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG", 90);
    return out;
  }();
  return bytes;
}

void BM_Jpeg4000x3000ToRows(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  const QByteArray& photo = Photo();
  for (auto _ : state) {
    QBuffer buffer;
    buffer.setData(photo);
    buffer.open(QIODevice::ReadOnly);
    const LogoSource source = ReadLogoSource(buffer, rows);
    if (!source.Ok()) state.SkipWithError("the photograph did not read");
    const auto out = ConvertLogo(source.grey, rows, {});
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["jpeg_bytes"] = photo.size();
}
BENCHMARK(BM_Jpeg4000x3000ToRows)->Arg(kSmallLogoRows)->Arg(kLargeLogoRows)->Unit(benchmark::kMillisecond);

// One step of the slider in the preparation step: the rows again and both previews.
void BM_PreviewUpdate(benchmark::State& state) {
  const int rows = static_cast<int>(state.range(0));
  QBuffer buffer;
  buffer.setData(Photo());
  buffer.open(QIODevice::ReadOnly);
  const LogoSource source = ReadLogoSource(buffer, rows);
  LogoPrepareDialog dialog(rows, source.grey, QStringLiteral("photo.jpg"), nullptr);
  dialog.show();
  int value = 60;
  for (auto _ : state) {
    value = value == 60 ? 190 : 60;
    dialog.Threshold->setValue(value);
    benchmark::DoNotOptimize(dialog.Rows().data());
  }
  if (dialog.ThresholdUsed() != value) state.SkipWithError("the slider did not move the threshold");
}
BENCHMARK(BM_PreviewUpdate)->Arg(kSmallLogoRows)->Arg(kLargeLogoRows)->Unit(benchmark::kMicrosecond);

// The large logo to ten scales on a bus that answers at once: all the time is the program's.
void BM_LargeLogoToTenScales(benchmark::State& state) {
  sim::SimBus bus;
  bus.SetLogLimit(16);
  std::vector<ScaleTarget> scales;
  for (std::uint8_t t = 1; t <= 10; ++t) {
    bus.Network().Add(0, t);
    scales.push_back({0, t});
  }
  SetHidBus(&bus);
  OpenUSBdevice(kControllerProductName);
  std::vector<LogoRowBytes> rows(kLargeLogoRows);
  for (int r = 0; r < kLargeLogoRows; ++r) rows[r].fill(static_cast<std::uint8_t>(r));
  JobEngine engine;
  long exchanges = 0;
  QElapsedTimer clock;
  clock.start();
  for (auto _ : state) {
    engine.Begin(kLargeLogoRows * 10);
    const JobResult result = RunLogoSend(engine, scales, Request::LargeLogoWrite, rows);
    if (!result.AllDone()) state.SkipWithError("a scale did not answer");
    exchanges += result.exchanges;
  }
  state.counters["us_per_exchange"] = clock.nsecsElapsed() / 1000.0 / static_cast<double>(exchanges);
  SetHidBus(nullptr);
}
BENCHMARK(BM_LargeLogoToTenScales)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
