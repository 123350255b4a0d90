#pragma once
#include <QString>
#include <QStringList>
#include <cstdint>

#include "frames/frame_buffer.h"

// Byte forms of the text-line tables (header lines, barcode settings, group
// names) and of the direct-access keys. No widgets here: the windows read their
// boxes, call these, and put the results back.

// ---- Text entries ----

// Every read shows 24 characters (reply bytes 10 to 33), whatever the member writes.
inline constexpr int kTextPayloadFirst = 10;
inline constexpr int kTextChars = 24;
// Spaces a write appends to its box, for every member.
inline constexpr int kTextPadSpaces = 24;

// The 24 characters of a read reply, untrimmed.
QString TextEntryFromReply(const FrameBuffer& reply);

// What a write leaves in the box: its text followed by 24 spaces.
QString PadTextEntry(const QString& box);

// Puts the first `written` characters of text (space-padded when shorter) at
// bytes 10 onward and zeroes the rest of the payload up to lastIndex - 2.
// Returns -1, or the position of the first character the code page cannot carry;
// the frame is then left unchanged. The text must fit the frame:
// 10 + written <= lastIndex - 1 < 512.
int EncodeTextEntry(const QString& text, int written, int lastIndex, FrameBuffer& frame);

struct TextFault {
  int entry = -1;     // -1: every entry can be sent
  int position = -1;  // of the character within the entry
  QString character;  // the whole character, surrogate pairs included
};

// The first character among the first `written` characters of each entry that
// cannot be sent, in entry order.
TextFault FirstUnsendableText(const QStringList& entries, int written);

// ---- Direct-access keys ----

inline constexpr int kKeyEntries = 64;
inline constexpr int kKeyPositions = 32;
inline constexpr int kKeyDigits = 4;

// Reply bytes 10 and 11 as BCD text: four upper-case hexadecimal digits.
QString KeyTextFromReply(const FrameBuffer& reply);

enum class KeyFault {
  None,
  NotDigit,  // a character other than 0 to 9, e.g. "AB12" read from a non-BCD byte
  TooLong,   // more than four characters
};

// Whether a box can be written as a key; an empty or short box can (it is zero-padded).
KeyFault CheckKey(const QString& box);

struct KeyProblem {
  int entry = -1;  // -1: every box can be written
  KeyFault fault = KeyFault::None;
};
KeyProblem FirstBadKey(const QStringList& boxes);

// "0" in front up to four characters; longer text is returned as it is.
QString PadKey(const QString& box);

// Packs the four digits of a padded key into bytes 10 and 11. False (frame
// unchanged) unless the text is exactly four decimal digits.
bool EncodeKey(const QString& padded, FrameBuffer& frame);

// Key position 1 to 32 of an entry: entries p - 1 (upper box) and p + 31 (lower box).
constexpr int KeyPosition(int entry) { return entry % kKeyPositions + 1; }
constexpr bool KeyInLowerBox(int entry) { return entry >= kKeyPositions; }
