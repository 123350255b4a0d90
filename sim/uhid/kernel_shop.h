#pragma once
#include <cstdint>
#include <vector>

#include "sim/sim_bus.h"

namespace sim {

// The scale network behind the virtual HID controller. It needs nothing but the
// standard library, so the front-end and the guest's check program can both
// hold one and agree on every reply byte.
//
// Scales answer on every channel (0 to 3), terminals 1 to 31 on both sides,
// except kAbsentChannel/kAbsentAddress, which never answers.
inline constexpr std::uint8_t kAbsentChannel = 1;
inline constexpr std::uint8_t kAbsentAddress = 17;

// Entries that hold stored contents on the first and last terminal of each side
// of every channel; everything else reads blank.
inline constexpr int kStoredPlus[] = {0, 1, 125, 381, 1000};
inline constexpr int kStoredReceipts[] = {0, 1, 1024};
inline constexpr int kStoredOperations[] = {0, 1, 1260};

// The stored contents of one entry: varied bytes, with the frame marks 124 to
// 127 among them so that every reply carries escapes.
std::vector<std::uint8_t> KernelShopRecord(std::uint8_t channel, std::uint8_t address,
                                           std::uint8_t type, int index, int row);

void LoadKernelShop(ScaleNetwork& network);

}  // namespace sim
