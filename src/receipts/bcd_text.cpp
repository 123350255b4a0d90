/*
 * Turns packed BCD fields of a frame buffer into text: FieldText checks that the field lies inside
 * the buffer, then BcdText converts its bytes; the four public functions differ only in byte
 * count.
 */
#include "receipts/bcd_text.h"

#include <stdexcept>

#include "frames/text_bytes.h"

namespace {
QString FieldText(const FrameBuffer& buffer, int start, int bytes) {
  // The limit is written as start > size - bytes: with 4 bytes the last allowed start is
  // kFrameBufferSize - 4.
  if (start < 0 || start > kFrameBufferSize - bytes) throw std::out_of_range("BCD field outside the frame buffer");
  return BcdText(buffer.data() + start, bytes);
}
}  // namespace

QString GetString2BCD(const FrameBuffer& buffer, int start) { return FieldText(buffer, start, 1); }
QString GetString4BCD(const FrameBuffer& buffer, int start) { return FieldText(buffer, start, 2); }
QString GetString6BCD(const FrameBuffer& buffer, int start) { return FieldText(buffer, start, 3); }
QString GetString8BCD(const FrameBuffer& buffer, int start) { return FieldText(buffer, start, 4); }
