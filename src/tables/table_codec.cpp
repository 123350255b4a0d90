/*
 * Converts table entries between box text and frame bytes, with payloads starting at byte 10. Text
 * entries go through the code page, and keys go as two packed BCD bytes. The checks mirror the
 * encoders, so a window can refuse before it sends anything.
 */
#include "tables/table_codec.h"

#include <algorithm>
#include <cassert>

#include "frames/text_bytes.h"

QString TextEntryFromReply(const FrameBuffer& reply) {
  return BytesToText(reply.data() + kTextPayloadFirst, kTextChars);
}

QString PadTextEntry(const QString& box) { return AppendSpaces(box, kTextPadSpaces); }

int EncodeTextEntry(const QString& text, int written, int lastIndex, FrameBuffer& frame) {
  assert(written >= 0 && kTextPayloadFirst + written <= lastIndex - 1 && lastIndex < kFrameBufferSize);
  std::uint8_t bytes[kFrameBufferSize];
  // The text is encoded into a scratch buffer first, so a failure leaves the frame as it was.
  const int bad = TextToBytes(text, written, bytes);
  if (bad >= 0) return bad;
  std::copy_n(bytes, written, frame.begin() + kTextPayloadFirst);
  // Spare payload bytes (34 to 41 of a 24-character write) always travel as 0.
  std::fill(frame.begin() + kTextPayloadFirst + written, frame.begin() + lastIndex - 1, std::uint8_t{0});
  return -1;
}

TextFault FirstUnsendableText(const QStringList& entries, int written) {
  for (int e = 0; e < entries.size(); ++e) {
    const QString& text = entries.at(e);
    const int pos = FirstUnencodable(text, written);
    if (pos < 0) continue;
    return TextFault{e, pos, CharacterAt(text, pos)};
  }
  return {};
}

QString KeyTextFromReply(const FrameBuffer& reply) { return BcdText(reply.data() + kTextPayloadFirst, 2); }

KeyFault CheckKey(const QString& box) {
  // Length is tested before the characters, so "12345" is TooLong and "AB12" is NotDigit, while an
  // empty box passes.
  if (box.size() > kKeyDigits) return KeyFault::TooLong;
  // Only ASCII digits: other scripts' digits would pass QChar::isDigit.
  for (QChar c : box)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return KeyFault::NotDigit;
  return KeyFault::None;
}

KeyProblem FirstBadKey(const QStringList& boxes) {
  for (int e = 0; e < boxes.size(); ++e) {
    const KeyFault fault = CheckKey(boxes.at(e));
    if (fault != KeyFault::None) return {e, fault};
  }
  return {};
}

QString PadKey(const QString& box) {
  if (box.size() >= kKeyDigits) return box;
  // For example, "7" becomes "0007".
  return QString(kKeyDigits - box.size(), QLatin1Char('0')) + box;
}

bool EncodeKey(const QString& padded, FrameBuffer& frame) {
  // The size is checked here so that PackBcd only ever sees four characters.
  if (padded.size() != kKeyDigits) return false;
  return PackBcd(padded, 2, frame.data() + kTextPayloadFirst) < 0;
}
