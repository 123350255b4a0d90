// Any 254-byte input report, unescaped with any reply last index of the catalogue.
#include <cstring>

#include "frames/catalogue.h"
#include "frames/codec.h"
#include "link/access_io_device.h"

namespace {
class FuzzBus final : public HidBus {
 public:
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  std::optional<std::vector<HidInterface>> Enumerate() override { return std::vector<HidInterface>{}; }
  HidHandle Open(const std::string&) override { return 1; }
  bool ProductString(HidHandle, std::u16string&) override { return false; }
  int Write(HidHandle, const std::uint8_t*, std::size_t length) override { return static_cast<int>(length); }
  int Read(HidHandle, std::uint8_t* out, std::size_t length, int) override {
    const std::size_t n = size < length ? size : length;
    std::memcpy(out, data, n);
    return n == 0 ? 1 : static_cast<int>(n);  // an empty report still arrives
  }
  void Close(HidHandle) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  static FuzzBus bus;
  SetHidBus(&bus);
  DeviceHandle = 1;
  const RequestInfo& info = kCatalogue[data[0] % kCatalogue.size()];
  bus.data = data + 1;
  bus.size = size - 1;
  FrameBuffer reply{};
  reply.fill(0xA5);
  ReceiveRmvParity(reply, info.replyLastIndex);
  // Bytes above the last index are never touched.
  for (std::size_t i = info.replyLastIndex + 1; i < reply.size(); ++i)
    if (reply[i] != 0xA5) __builtin_trap();
  return 0;
}
