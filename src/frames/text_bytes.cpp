/*
 * Maps bus bytes to characters and back through a windows-1250 table built on first use. Control
 * bytes, DEL and bytes without a printable character are shown as picture characters, so they read
 * back to their bytes. Text helpers pad record text with spaces or report the first character that
 * has no byte. The packed-BCD helpers turn digit strings into bytes and bytes into hex digits.
 */
#include "frames/text_bytes.h"

#include <QHash>
#include <QStringDecoder>
#include <array>

namespace {
// Stand-ins for bytes without a printable character.
constexpr char16_t kControlPictures = 0x2400;  // U+2400..U+241F: pictures of 0x00..0x1F
constexpr char16_t kDeletePicture = 0x2421;    // pictures 0x7F
// Bytes the code page leaves unassigned, and the invisible soft hyphen, get the
// remaining pictures U+2420, U+2422..U+2426 in byte order.
constexpr char16_t kSpareSymbols[] = {0x2420, 0x2422, 0x2423, 0x2424, 0x2425, 0x2426};

struct CodePage {
  std::array<char16_t, 256> toChar{};
  QHash<char16_t, std::uint8_t> toByte;

  CodePage() {
    QStringDecoder decoder("windows-1250", QStringConverter::Flag::Stateless);
    int spare = 0;
    for (int b = 0; b < 256; ++b) {
      const char raw = static_cast<char>(b);
      const QString s = decoder(QByteArrayView(&raw, 1));
      // A decode that does not give exactly one UTF-16 unit counts as unassigned (0) and gets a
      // spare symbol below.
      char16_t c = s.size() == 1 ? s.at(0).unicode() : char16_t(0);
      if (b < 0x20)
        c = static_cast<char16_t>(kControlPictures + b);
      else if (b == 0x7F)
        c = kDeletePicture;
      else if (c == 0 || !QChar(c).isPrint() || c == 0xFFFD)
        c = spare < 6 ? kSpareSymbols[spare++] : char16_t(0xFFFD);
      toChar[b] = c;
      // toByte is the inverse of toChar; if a character occurs twice, QHash::insert keeps the
      // later byte.
      toByte.insert(c, static_cast<std::uint8_t>(b));
    }
  }
};

const CodePage& Table() {
  // Built once, on the first call.
  static const CodePage table;
  return table;
}
}  // namespace

QChar ByteToChar(std::uint8_t byte) { return QChar(Table().toChar[byte]); }

QString BytesToText(const std::uint8_t* bytes, int count) {
  // Each byte gives exactly one UTF-16 unit, because every table entry is a single char16_t.
  QString text(count, Qt::Uninitialized);
  for (int i = 0; i < count; ++i) text[i] = ByteToChar(bytes[i]);
  return text;
}

bool CharToByte(QChar c, std::uint8_t& byte) {
  // Printable ASCII is itself in the code page, and nearly every character of a record.
  if (c.unicode() >= 0x20 && c.unicode() < 0x7F) {
    byte = static_cast<std::uint8_t>(c.unicode());
    return true;
  }
  // Everything else, the picture characters included, goes through the reverse table.
  const auto& map = Table().toByte;
  auto it = map.constFind(c.unicode());
  if (it == map.cend()) return false;
  byte = it.value();
  return true;
}

int FirstUnencodable(const QString& text, int width) {
  std::uint8_t ignored = 0;
  for (int i = 0; i < width && i < text.size(); ++i)
    if (!CharToByte(text.at(i), ignored)) return i;
  return -1;
}

int TextToBytes(const QString& text, int width, std::uint8_t* out) {
  const int bad = FirstUnencodable(text, width);
  // The whole width is checked before anything is written, so out is untouched on failure.
  if (bad >= 0) return bad;
  for (int i = 0; i < width; ++i) {
    std::uint8_t b = ' ';
    // Positions past the end of the text keep the space; the return value can be ignored because
    // FirstUnencodable already accepted these characters.
    if (i < text.size()) CharToByte(text.at(i), b);
    out[i] = b;
  }
  return -1;
}

QString CharacterAt(const QString& text, int pos) {
  if (pos < 0 || pos >= text.size()) return {};
  // A surrogate pair is returned whole, so a character outside the BMP is reported as one
  // character.
  if (text.at(pos).isHighSurrogate() && pos + 1 < text.size() && text.at(pos + 1).isLowSurrogate())
    return text.mid(pos, 2);
  return text.mid(pos, 1);
}

QString AppendSpaces(const QString& text, int n) { return text + QString(n, QLatin1Char(' ')); }

QString BcdText(const std::uint8_t* bytes, int count) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  QString text(2 * count, Qt::Uninitialized);
  for (int i = 0; i < count; ++i) {
    // Each nibble becomes one hex digit: byte 0x12 gives "12".
    text[2 * i] = QLatin1Char(kHex[bytes[i] >> 4]);
    text[2 * i + 1] = QLatin1Char(kHex[bytes[i] & 0x0F]);
  }
  return text;
}

int PackBcd(const QString& digits, int count, std::uint8_t* out) {
  // All 2 * count positions must be ASCII digits before anything is written: "1234" with count 2
  // gives 0x12, 0x34, while "12a4" returns 2.
  for (int i = 0; i < 2 * count; ++i) {
    if (i >= digits.size()) return i;
    const QChar c = digits.at(i);
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return i;
  }
  for (int i = 0; i < count; ++i) {
    const int hi = digits.at(2 * i).unicode() - '0';
    const int lo = digits.at(2 * i + 1).unicode() - '0';
    // The earlier digit goes in the high nibble: '3', '7' gives 0x37.
    out[i] = static_cast<std::uint8_t>(16 * hi + lo);
  }
  return -1;
}
