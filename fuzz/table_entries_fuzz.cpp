// Any reply bytes read as a text entry and as a key, then written back: what was
// read must go out as the same bytes, and a key must go out as it was read when it
// reads as four decimal digits.
#include <cstring>

#include "tables/table_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FrameBuffer reply{};
  std::memcpy(reply.data() + 10, data, std::min<std::size_t>(size, 24));
  const QString text = TextEntryFromReply(reply);
  if (text.size() != kTextChars) __builtin_trap();
  FrameBuffer frame{};
  for (int written : {12, 24}) {
    const int lastIndex = written == 12 ? 23 : 43;
    if (EncodeTextEntry(PadTextEntry(text), written, lastIndex, frame) != -1) __builtin_trap();
    if (std::memcmp(frame.data() + 10, reply.data() + 10, written) != 0) __builtin_trap();
  }
  const QString key = KeyTextFromReply(reply);
  FrameBuffer keyFrame{};
  if (CheckKey(key) == KeyFault::None) {
    if (!EncodeKey(PadKey(key), keyFrame)) __builtin_trap();
    if (keyFrame[10] != reply[10] || keyFrame[11] != reply[11]) __builtin_trap();
  }
  // Whatever the operator typed: checked, padded and packed without a fault.
  const QString typed = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
  if (CheckKey(typed) == KeyFault::None && !EncodeKey(PadKey(typed), keyFrame)) __builtin_trap();
  (void)FirstUnsendableText({typed}, 24);
  return 0;
}
