#pragma once
#include "sim/sim_bus.h"

namespace sim {
// A small shop: scales on every channel and both sides, with products, header
// lines, barcode settings, group names, keys and stored receipts.
void LoadDemoShop(ScaleNetwork& network);
// Where the demo shop has scales: (channel byte, address).
std::vector<std::pair<std::uint8_t, std::uint8_t>> DemoShopScales();
}  // namespace sim
