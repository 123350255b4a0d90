#pragma once
#include <array>
#include <cstdint>

// One request or reply frame, indices 0 to 512.
using FrameBuffer = std::array<std::uint8_t, 513>;

inline constexpr int kFrameBufferSize = 513;
