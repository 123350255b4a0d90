// One exchange through the codec and the link on a bus that answers at once:
// the program's own share of every exchange, without the bus.
#include <benchmark/benchmark.h>

#include <cstring>

#include "frames/catalogue.h"
#include "frames/codec.h"
#include "link/access_io_device.h"

namespace {

// Answers every exchange at once: a write takes all its bytes, and a read copies the first length
// bytes of reply, so each iteration times only the program's side.
class InstantBus final : public HidBus {
 public:
  std::uint8_t reply[254] = {};
  std::optional<std::vector<HidInterface>> Enumerate() override { return std::vector<HidInterface>{{"/i", u"TARVIX CONTROLLER"}}; }
  HidHandle Open(const std::string&) override { return 1; }
  bool ProductString(HidHandle, std::u16string& out) override {
    out = u"TARVIX CONTROLLER";
    return true;
  }
  int Write(HidHandle, const std::uint8_t*, std::size_t length) override { return static_cast<int>(length); }
  int Read(HidHandle, std::uint8_t* data, std::size_t length, int) override {
    std::memcpy(data, reply, length);
    return static_cast<int>(length);
  }
  void Close(HidHandle) override {}
};

// Registers the local bus and opens the device through it, then times one write of frame and one
// read of reply per iteration.
void Exchange(benchmark::State& state, Request request, bool escapes) {
  InstantBus bus;
  SetHidBus(&bus);
  OpenUSBdevice(kControllerProductName);
  // A reply full of escapes is the codec's slowest case.
  for (int i = 0; i < 254; ++i) bus.reply[i] = escapes && i >= 5 && i % 2 == 1 ? 126 : static_cast<std::uint8_t>(i % 120);
  FrameBuffer frame{}, reply{};
  // With escapes, bytes 10 to 41 cycle through 124 to 127; otherwise they hold their own index.
  for (int i = 10; i < 42; ++i) frame[i] = static_cast<std::uint8_t>(escapes ? 124 + i % 4 : i);
  FillRequestHeader(frame, request, {3, 1}, 12, 0);
  const RequestInfo& info = Info(request);
  for (auto _ : state) {
    // The frame is written up to lastIndex and the reply read up to replyLastIndex, both taken
    // from the request's catalogue entry.
    AddCheckParity(frame, info.lastIndex);
    ReceiveRmvParity(reply, info.replyLastIndex);
    benchmark::DoNotOptimize(reply.data());
  }
  // Each iteration counts as one exchange.
  state.SetItemsProcessed(state.iterations());
  // Unregisters the bus before the local InstantBus is destroyed at return.
  SetHidBus(nullptr);
}

void BM_PluRowRead(benchmark::State& s) { Exchange(s, Request::PluRowRead, false); }
void BM_PluRowWriteAllEscaped(benchmark::State& s) { Exchange(s, Request::PluRowWrite, true); }
void BM_ClearReceipts(benchmark::State& s) { Exchange(s, Request::ClearReceipts, false); }
BENCHMARK(BM_PluRowRead);
BENCHMARK(BM_PluRowWriteAllEscaped);
BENCHMARK(BM_ClearReceipts);

}  // namespace

BENCHMARK_MAIN();
