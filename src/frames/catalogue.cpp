/*
 * Builds a request frame's fixed header from the request's catalogue entry and the target scale;
 * the payload and checksum are left for the caller and the codec.
 */
#include "frames/catalogue.h"

void FillRequestHeader(FrameBuffer& frame, Request request, ScaleTarget target, int index,
                       int row) {
  const RequestInfo& info = Info(request);
  frame[0] = target.channel;
  frame[1] = FRAME_MARK;
  frame[2] = FRAME_MARK;
  frame[3] = target.address;
  frame[4] = 0;
  frame[5] = info.command;
  frame[6] = info.recordType;
  // The index goes low byte first: index 300 gives byte 7 = 44 and byte 8 = 1.
  frame[7] = static_cast<std::uint8_t>(index & 0xFF);
  frame[8] = static_cast<std::uint8_t>((index >> 8) & 0xFF);
  frame[9] = static_cast<std::uint8_t>(row);
  frame[info.lastIndex] = FRAME_END;
}
