// Any output report as the simulated controller's request decoder and scale network see it.
#include "sim/sim_bus.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static sim::ScaleNetwork network = [] {
    sim::ScaleNetwork n;
    n.Add(3, 1);
    n.Add(0, 129);
    return n;
  }();
  const sim::Request request = sim::DecodeRequest(data, size);
  if (request.wellFormed && request.frame.size() > 254) __builtin_trap();
  const auto reply = network.Answer(request);
  const auto wire = sim::EncodeReply(reply);
  (void)wire;
  return 0;
}
