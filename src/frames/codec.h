#pragma once
#include <cstdint>

#include "frames/frame_buffer.h"

inline constexpr int kWireBlockSize = 254;  // data bytes of one HID report

// Checksum of bytes 3 to lastIndex - 2: bytes 3 to lastIndex - 1 then add up to 0 mod 256.
std::uint8_t FrameChecksum(const FrameBuffer& frame, int lastIndex);

// Escapes frame bytes 3 to lastIndex - 1 into a zero-filled 254-byte wire block.
// Returns the number of bytes the escaped frame takes; bytes past 253 are dropped.
int EscapeFrame(const FrameBuffer& frame, int lastIndex, std::uint8_t (&wire)[kWireBlockSize]);

// Undoes the escaping of a received block into reply bytes 0 to lastIndex.
// Received bytes past the block read as 0; reply bytes above lastIndex are kept.
void UnescapeReply(const std::uint8_t (&wire)[kWireBlockSize], FrameBuffer& reply, int lastIndex);

// Stores the checksum at lastIndex - 1 and sends the escaped frame as one output report.
void AddCheckParity(FrameBuffer& frame, int lastIndex);

// Reads one input report and writes reply bytes 0 to lastIndex.
void ReceiveRmvParity(FrameBuffer& reply, int lastIndex);
