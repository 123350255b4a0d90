#pragma once
#include <QString>
#include <cstdint>

// Text on the bus: one byte per character in the Central European code page
// (windows-1250). Bytes that have no printable character there (control bytes
// and the five unassigned codes) are shown as stand-ins that map back to the
// same byte, so text read from a scale and written back is unchanged.

// The character shown for one bus byte.
QChar ByteToChar(std::uint8_t byte);
QString BytesToText(const std::uint8_t* bytes, int count);

// The bus byte of one character; false when the code page has none for it.
bool CharToByte(QChar c, std::uint8_t& byte);

// Writes the first width characters of text (padded with spaces) into out.
// Returns -1 on success, else the position of the first character that has no byte;
// out is then left unchanged.
int TextToBytes(const QString& text, int width, std::uint8_t* out);

// Position of the first character of text that has no bus byte, or -1.
int FirstUnencodable(const QString& text, int width);

// The whole character at a UTF-16 position: both halves of a surrogate pair.
QString CharacterAt(const QString& text, int pos);

// The text followed by n spaces.
QString AppendSpaces(const QString& text, int n);

// Two upper-case hexadecimal digits per byte, lowest index first ("packed BCD").
QString BcdText(const std::uint8_t* bytes, int count);

// Packs 2 * count decimal digits of digits into count bytes, the earlier digit high.
// Returns -1 on success, else the position of the first non-digit; out is then unchanged.
int PackBcd(const QString& digits, int count, std::uint8_t* out);
