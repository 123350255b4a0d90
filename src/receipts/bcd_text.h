#pragma once
#include <QString>

#include "frames/frame_buffer.h"

// Packed BCD fields of a reply as text: two upper-case hexadecimal digits per
// byte, the byte at start first. Nothing is trimmed and no sign or point added,
// so a byte that is not valid BCD shows its letters (0x4F gives "4F").
// The number in the name is the count of characters returned.
// A field reaching past the end of the buffer throws std::out_of_range.
QString GetString2BCD(const FrameBuffer& buffer, int start);
QString GetString4BCD(const FrameBuffer& buffer, int start);
QString GetString6BCD(const FrameBuffer& buffer, int start);
QString GetString8BCD(const FrameBuffer& buffer, int start);
