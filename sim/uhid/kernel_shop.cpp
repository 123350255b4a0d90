/*
 * Builds the fixed shop each simulated controller answers from: KernelShopRecord derives an
 * entry's bytes only from channel, address, type, index and row, and LoadKernelShop adds every
 * scale and writes records into the end terminals of each side, so every holder of a network
 * produces the same replies.
 */
#include "sim/uhid/kernel_shop.h"

namespace sim {

std::vector<std::uint8_t> KernelShopRecord(std::uint8_t channel, std::uint8_t address,
                                           std::uint8_t type, int index, int row) {
  std::vector<std::uint8_t> record(static_cast<std::size_t>(RecordSize(type)));
  // For channel 0, address 1, type 0, index 0 and row 0 the seed is 7, so the bytes run 7, 36, 65
  // and so on before the first two are overwritten; the cast keeps only the low byte.
  const unsigned seed = 3u * channel + 7u * address + 13u * type + 5u * static_cast<unsigned>(index) +
                        11u * static_cast<unsigned>(row);
  for (std::size_t j = 0; j < record.size(); ++j)
    record[j] = static_cast<std::uint8_t>(seed + 29u * j);
  // Every reply must carry escapes, whatever the pattern above gave.
  record[0] = static_cast<std::uint8_t>(124 + index % 4);
  record[1] = 126;
  if (record.size() > 2) record.back() = 127;
  return record;
}

void LoadKernelShop(ScaleNetwork& network) {
  for (std::uint8_t channel = 0; channel < 4; ++channel) {
    for (int side = 0; side < 2; ++side) {
      for (int terminal = 1; terminal <= 31; ++terminal) {
        const auto address = static_cast<std::uint8_t>(terminal + 128 * side);
        if (channel == kAbsentChannel && address == kAbsentAddress) continue;
        Scale& scale = network.Add(channel, address);
        // Only terminals 1 and 31 get records: 16 scales, each with 165 writes (45 PLU rows, then
        // 6, 4, 40, 64, 3 and 3).
        if (terminal != 1 && terminal != 31) continue;  // keeps start-up quick in the guest
        auto store = [&](std::uint8_t type, int index, int row) {
          scale.Write(type, index, row, KernelShopRecord(channel, address, type, index, row));
        };
        for (int plu : kStoredPlus)
          for (int row = 0; row < 9; ++row) store(1, plu, row);
        for (int line = 0; line < 6; ++line) store(0, line, 0);
        for (int entry = 0; entry < 4; ++entry) store(28, entry, 0);
        for (int group = 0; group < 40; ++group) store(2, group, 0);
        for (int key = 0; key < 64; ++key) store(4, key, 0);
        for (int receipt : kStoredReceipts) store(30, receipt, 0);
        for (int operation : kStoredOperations) store(31, operation, 0);
      }
    }
  }
}

}  // namespace sim
