// Any reply bytes through the receipt totals and operation decoders.
#include <cstring>

#include "receipts/receipt_records.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FrameBuffer reply{};
  std::memcpy(reply.data(), data, std::min(size, reply.size()));
  const auto totals = DecodeReceiptTotals(reply);
  for (const QString& text : totals)
    if (text.isEmpty()) __builtin_trap();
  const ReceiptOperation op = DecodeReceiptOperation(reply);
  (void)op;
  (void)OperationTypeEntry(size > 0 ? data[0] : 0);
  return 0;
}
