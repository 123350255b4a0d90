// Nine read replies of any bytes decoded into a record, then encoded again: the
// texts must come back as the same bytes, and whatever encodes must be well formed.
#include <cstring>

#include "plu/plu_record.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  PluRecord record;
  FrameBuffer replies[kPluRows] = {};
  for (int row = 0; row < kPluRows; ++row) {
    const std::size_t at = static_cast<std::size_t>(row) * kPluRowBytes;
    if (at < size) std::memcpy(&replies[row][10], data + at, std::min<std::size_t>(kPluRowBytes, size - at));
    if (!DecodePluRow(record, row, replies[row])) __builtin_trap();
  }
  // A row number out of range changes nothing.
  if (size > 0 && DecodePluRow(record, 9 + data[0], replies[0])) __builtin_trap();
  const PluRows rows = EncodePluRows(record);
  if (rows.fault) return 0;  // hexadecimal letters or no group: refused, nothing to send
  for (int row = 0; row < kPluRows; ++row)
    if (std::memcmp(rows.rows[row].data(), &replies[row][10], kPluTextBytes) != 0) __builtin_trap();
  return 0;
}
