/*
 * Checksums a frame, escapes it into one fixed-size wire block and sends it as one output report;
 * received blocks are read the same way and unescaped into a reply frame. AddCheckParity computes
 * the checksum from the bytes already in the frame, so the header and payload must be filled
 * first. ReceiveRmvParity reads a block and then unescapes it.
 */
#include "frames/codec.h"

#include <algorithm>
#include <cstring>

#include "frames/catalogue.h"
#include "link/access_io_device.h"

namespace {
// A last index outside the buffer would make the loops below run off its end.
int ClampLastIndex(int lastIndex) { return std::clamp(lastIndex, 0, kFrameBufferSize - 1); }
}  // namespace

std::uint8_t FrameChecksum(const FrameBuffer& frame, int lastIndex) {
  lastIndex = ClampLastIndex(lastIndex);
  unsigned sum = 0;
  // Example: if bytes 3 to lastIndex - 2 add up to 300, rest is 44 and the checksum is 212; 300 +
  // 212 = 512, which is 0 mod 256.
  for (int i = 3; i <= lastIndex - 2; ++i) sum += frame[i];
  const unsigned rest = sum % 256;
  return static_cast<std::uint8_t>(rest == 0 ? 0 : 256 - rest);
}

int EscapeFrame(const FrameBuffer& frame, int lastIndex, std::uint8_t (&wire)[kWireBlockSize]) {
  lastIndex = ClampLastIndex(lastIndex);
  std::memset(wire, 0, sizeof wire);
  int out = 0;
  auto put = [&](std::uint8_t b) {
    if (out < kWireBlockSize) wire[out] = b;
    ++out;
  };
  // The channel byte and the two marks go out unescaped.
  for (int i = 0; i < 3 && i <= lastIndex; ++i) put(frame[i]);
  for (int i = 3; i <= lastIndex - 1; ++i) {
    const std::uint8_t x = frame[i];
    // Bytes 124 to 127 would read as frame marks on the wire, so each goes out as FRAME_ESC plus
    // its offset: 125 is sent as 126, 1. The checksum lies in this range of indices and is escaped
    // too.
    if (x >= FRAME_MARK && x <= FRAME_MARK + 3) {
      put(FRAME_ESC);
      put(static_cast<std::uint8_t>(x - FRAME_MARK));
    } else {
      put(x);
    }
  }
  // The terminator is sent as it is, after the escaped body.
  if (lastIndex >= 3) put(frame[lastIndex]);
  return out;
}

void UnescapeReply(const std::uint8_t (&wire)[kWireBlockSize], FrameBuffer& reply, int lastIndex) {
  lastIndex = ClampLastIndex(lastIndex);
  auto at = [&](int i) -> std::uint8_t { return i < kWireBlockSize ? wire[i] : 0; };
  for (int i = 0; i <= 4 && i <= lastIndex; ++i) reply[i] = at(i);
  // k counts the escape bytes met so far, so wire position i + k holds reply byte i. Bytes 0 to 4
  // are copied without unescaping.
  int k = 0;
  for (int i = 5; i <= lastIndex; ++i) {
    if (at(i + k) != FRAME_ESC) {
      reply[i] = at(i + k);
    } else {
      ++k;
      // FRAME_ESC, 1 becomes 125; the modulo keeps the sum within a byte.
      reply[i] = static_cast<std::uint8_t>((at(i + k) + FRAME_MARK) % 256);
    }
  }
}

void AddCheckParity(FrameBuffer& frame, int lastIndex) {
  lastIndex = ClampLastIndex(lastIndex);
  if (lastIndex >= 1) frame[lastIndex - 1] = FrameChecksum(frame, lastIndex);
  std::uint8_t wire[kWireBlockSize];
  EscapeFrame(frame, lastIndex, wire);
  // The whole zero-padded block is written, whatever length EscapeFrame returned.
  WriteUSBdevice(wire, kWireBlockSize);
}

void ReceiveRmvParity(FrameBuffer& reply, int lastIndex) {
  std::uint8_t wire[kWireBlockSize] = {};
  ReadUSBdevice(wire, kWireBlockSize);
  UnescapeReply(wire, reply, lastIndex);
}
