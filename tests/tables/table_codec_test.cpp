/*
 * Checks the pure conversions between table entries and frame bytes, with no bus or window. It
 * covers text entries decoded from reply bytes 10–33 and encoded into write frames, and the search
 * for characters that cannot be sent. It also covers the BCD key text with its check, padding and
 * packing, how key entries map to upper and lower positions, and whether the text tables' read and
 * write members agree with the catalogue. Frames are built by hand and often filled with a marker
 * byte, so the bytes a function must leave alone can be checked afterwards.
 */
#include <gtest/gtest.h>

#include "frames/catalogue.h"
#include "tables/table_codec.h"
#include "tables/text_table_window.h"

namespace {

// Copies bytes as ints so they compare directly with the int expected lists.
std::vector<int> Slice(const FrameBuffer& f, int from, int to) {  // from .. to inclusive
  return {f.begin() + from, f.begin() + to + 1};
}

std::vector<int> Repeat(int value, int count) { return std::vector<int>(count, value); }

// Joins the parts in order, building an expected payload out of runs of bytes.
std::vector<int> Concat(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

TEST(TextEntryCodec, ReadTakesReplyBytes10To33Untrimmed) {
  FrameBuffer reply{};
  reply.fill(0x41);  // 'A' outside the text must not show
  const char* text = "Sklep  ";
  // The seven bytes of "Sklep  " come first, and spaces fill the rest of the 24 text bytes, 10–33.
  for (int i = 0; i < 24; ++i) reply[10 + i] = i < 7 ? text[i] : ' ';
  // Trailing spaces are kept: 5 letters and 19 spaces make 24 characters.
  EXPECT_EQ(TextEntryFromReply(reply), QStringLiteral("Sklep") + QString(19, QLatin1Char(' ')));
}

TEST(TextEntryCodec, EveryByteValueReadAndWrittenBackIsTheSameByte) {
  // Two widths are tried: 24 bytes in a frame ending at index 43, and 12 bytes in one ending at
  // 23.
  for (const auto& [written, lastIndex] : {std::pair{24, 43}, std::pair{12, 23}}) {
    for (int start = 0; start < 256; ++start) {
      FrameBuffer reply{};
      // The values wrap at 256, so over all 256 starts every byte value sits at every text
      // position.
      for (int i = 0; i < 24; ++i) reply[10 + i] = static_cast<std::uint8_t>((start + i) % 256);
      const QString shown = TextEntryFromReply(reply);
      // The decoder gives one character per byte, whatever the byte's value.
      ASSERT_EQ(shown.size(), 24);
      FrameBuffer frame{};
      // -1 means no character was refused. Only the first written bytes are compared, because a
      // 12-wide write drops the rest.
      ASSERT_EQ(EncodeTextEntry(PadTextEntry(shown), written, lastIndex, frame), -1) << start;
      EXPECT_EQ(Slice(frame, 10, 9 + written), Slice(reply, 10, 9 + written)) << "from byte " << start;
    }
  }
}

struct EncodeCase {
  const char* what;
  QString text;
  int written;
  int lastIndex;
  std::vector<int> payload;  // bytes 10 to lastIndex - 2
};

class EncodeText : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeText, PadsCutsAndZeroesTheSpareBytes) {
  const EncodeCase& c = GetParam();
  FrameBuffer frame{};
  frame.fill(0xEE);  // left over from an earlier frame
  ASSERT_EQ(EncodeTextEntry(c.text, c.written, c.lastIndex, frame), -1);
  // For 24 written and last index 43 the payload is bytes 10–41: 24 text bytes, then 8 zeros. For
  // 12 and 23 it is bytes 10–21, text only.
  EXPECT_EQ(Slice(frame, 10, c.lastIndex - 2), c.payload);
  // Header bytes, the checksum and the terminator are not the encoder's.
  EXPECT_EQ(frame[9], 0xEE);
  EXPECT_EQ(frame[c.lastIndex - 1], 0xEE);
  EXPECT_EQ(frame[c.lastIndex], 0xEE);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeText,
    ::testing::Values(
        EncodeCase{"header ABC", QStringLiteral("ABC"), 24, 43,
                   Concat({{65, 66, 67}, Repeat(32, 21), Repeat(0, 8)})},
        EncodeCase{"empty header line", QString(), 24, 43, Concat({Repeat(32, 24), Repeat(0, 8)})},
        EncodeCase{"empty barcode", QString(), 12, 23, Repeat(32, 12)},
        EncodeCase{"barcode cut to 12", QStringLiteral("0123456789ABCDEF"), 12, 23,
                   {48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 65, 66}},
        EncodeCase{"Polish letters in the code page", QStringLiteral("Łódź"), 24, 43,
                   Concat({{0xA3, 0xF3, 0x64, 0x9F}, Repeat(32, 20), Repeat(0, 8)})},
        EncodeCase{"text padded by a write", QStringLiteral("ab") + QString(24, QLatin1Char(' ')), 24, 43,
                   Concat({{97, 98}, Repeat(32, 22), Repeat(0, 8)})}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(TextEntryCodec, UnsendableCharacterLeavesTheFrameUnchanged) {
  FrameBuffer frame{};
  frame.fill(0xEE);
  const FrameBuffer before = frame;
  // The return value is the index of the first character that cannot be sent, here 2 for the
  // arrow, and nothing is written in that case.
  EXPECT_EQ(EncodeTextEntry(QStringLiteral("AB→C"), 24, 43, frame), 2);
  EXPECT_EQ(frame, before);
}

TEST(TextEntryCodec, FirstUnsendableTextNamesEntryPositionAndCharacter) {
  const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
  // Entry 1, with its Polish letters and euro sign, passes, so those characters are sendable. The
  // arrow in entry 2, at position 1, is the fault reported.
  TextFault f = FirstUnsendableText({"ok", "żółć €", "x→", "ñ"}, 24);
  EXPECT_EQ(f.entry, 2);
  EXPECT_EQ(f.position, 1);
  EXPECT_EQ(f.character, QStringLiteral("→"));

  f = FirstUnsendableText({"", "12" + emoji}, 24);
  EXPECT_EQ(f.entry, 1);
  EXPECT_EQ(f.character, emoji);  // both halves of the pair

  // Characters past the written width are cut off, never sent.
  EXPECT_EQ(FirstUnsendableText({"123456789012→"}, 12).entry, -1);
  // The arrow is the 13th character, index 12, so it falls outside a width of 12 and inside a
  // width of 24.
  EXPECT_EQ(FirstUnsendableText({"123456789012→"}, 24).entry, 0);
}

TEST(KeyCodec, ReplyBytesShowAsBcdText) {
  const std::vector<std::tuple<int, int, const char*>> cases = {
      {0x12, 0x34, "1234"}, {0x00, 0x05, "0005"}, {0xAB, 0x12, "AB12"}, {0x00, 0x00, "0000"},
      {0xFF, 0x0F, "FF0F"}};
  // Non-BCD nibbles show as hexadecimal letters rather than being refused, as 0xFF 0x0F gives
  // "FF0F".
  for (const auto& [hi, lo, text] : cases) {
    FrameBuffer reply{};
    reply[10] = static_cast<std::uint8_t>(hi);
    reply[11] = static_cast<std::uint8_t>(lo);
    reply[12] = 0x99;  // beyond the key
    EXPECT_EQ(KeyTextFromReply(reply), QLatin1String(text));
  }
}

TEST(KeyCodec, CheckPadAndPack) {
  struct Case {
    QString box;
    KeyFault fault;
    const char* padded;
    int b10, b11;
  };
  // Only texts of at most four decimal digits pass. Shorter ones gain leading zeros, so "123"
  // becomes "0123" and packs as 0x01 0x23.
  const std::vector<Case> cases = {
      {"", KeyFault::None, "0000", 0x00, 0x00},
      {"7", KeyFault::None, "0007", 0x00, 0x07},
      {"123", KeyFault::None, "0123", 0x01, 0x23},
      {"1234", KeyFault::None, "1234", 0x12, 0x34},
      {"9999", KeyFault::None, "9999", 0x99, 0x99},
      {"AB12", KeyFault::NotDigit, nullptr, 0, 0},
      {"12a", KeyFault::NotDigit, nullptr, 0, 0},
      {" 12", KeyFault::NotDigit, nullptr, 0, 0},
      {"1.5", KeyFault::NotDigit, nullptr, 0, 0},
      {"-1", KeyFault::NotDigit, nullptr, 0, 0},
      {QStringLiteral("١٢"), KeyFault::NotDigit, nullptr, 0, 0},  // digits of another script
      {"12345", KeyFault::TooLong, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.box.toStdString());
    EXPECT_EQ(CheckKey(c.box), c.fault);
    // Refused texts are neither padded nor packed.
    if (c.fault != KeyFault::None) continue;
    const QString padded = PadKey(c.box);
    EXPECT_EQ(padded, QLatin1String(c.padded));
    FrameBuffer frame{};
    // Byte 12 must survive, which shows that EncodeKey changes only bytes 10 and 11.
    frame[12] = 0xEE;
    ASSERT_TRUE(EncodeKey(padded, frame));
    EXPECT_EQ(frame[10], c.b10);
    EXPECT_EQ(frame[11], c.b11);
    EXPECT_EQ(frame[12], 0xEE);
  }
}

TEST(KeyCodec, PackRefusesAnythingButFourDigitsAndKeepsTheFrame) {
  // EncodeKey takes only the padded four-digit form. "123", which CheckKey accepts, is refused
  // until PadKey has run, and a refused frame keeps its old bytes.
  for (const QString& text : {QStringLiteral("123"), QStringLiteral("12345"), QStringLiteral("12a4"),
                              QStringLiteral("AB12")}) {
    FrameBuffer frame{};
    frame[10] = 0x55;
    frame[11] = 0x66;
    EXPECT_FALSE(EncodeKey(text, frame)) << text.toStdString();
    EXPECT_EQ(frame[10], 0x55);
    EXPECT_EQ(frame[11], 0x66);
  }
}

TEST(KeyCodec, EveryBcdPairRoundTripsAndEveryOtherPairIsRefused) {
  // A byte is BCD when both of its nibbles are 0–9.
  auto isBcd = [](int b) { return (b >> 4) <= 9 && (b & 15) <= 9; };
  // All 65536 byte pairs are tried. A pair with any nibble above 9 shows a letter, and CheckKey
  // refuses it; every other pair packs back to the same two bytes.
  for (int hi = 0; hi < 256; ++hi) {
    for (int lo = 0; lo < 256; ++lo) {
      FrameBuffer reply{};
      reply[10] = static_cast<std::uint8_t>(hi);
      reply[11] = static_cast<std::uint8_t>(lo);
      const QString shown = KeyTextFromReply(reply);
      if (!isBcd(hi) || !isBcd(lo)) {
        ASSERT_EQ(CheckKey(shown), KeyFault::NotDigit) << hi << " " << lo;
        continue;
      }
      ASSERT_EQ(CheckKey(shown), KeyFault::None);
      FrameBuffer frame{};
      ASSERT_TRUE(EncodeKey(PadKey(shown), frame));
      ASSERT_EQ(frame[10], hi);
      ASSERT_EQ(frame[11], lo);
    }
  }
}

TEST(KeyCodec, FirstBadKeyInEntryOrder) {
  QStringList boxes(64);
  // 64 empty boxes are all valid, so entry -1 means no problem was found.
  EXPECT_EQ(FirstBadKey(boxes).entry, -1);
  boxes[50] = "12345";
  // Entry 40 is set after entry 50 but is lower, so it is the one reported, because the search
  // goes in entry order.
  boxes[40] = "AB12";
  const KeyProblem p = FirstBadKey(boxes);
  EXPECT_EQ(p.entry, 40);
  EXPECT_EQ(p.fault, KeyFault::NotDigit);
}

TEST(KeyCodec, PositionsHoldEntryAboveEntryPlus32) {
  // Entries e and e + 32 share position e + 1. The entry at 32 or above is the lower box: entry 44
  // sits at position 13.
  const std::vector<std::tuple<int, int, bool>> cases = {
      {0, 1, false}, {32, 1, true}, {12, 13, false}, {44, 13, true}, {31, 32, false}, {63, 32, true}};
  for (const auto& [entry, position, lower] : cases) {
    EXPECT_EQ(KeyPosition(entry), position) << entry;
    EXPECT_EQ(KeyInLowerBox(entry), lower) << entry;
  }
}

TEST(TextTableMembers, AgreeWithTheCatalogue) {
  struct Want {
    const TextTableMember* m;
    std::uint8_t type;
    int readReplyLast, writeLast;
  };
  // The record types, commands and last frame indices of the three text tables.
  for (const Want& w : {Want{&kHeaderLines, REC_HEADER, 43, 43}, Want{&kBarcodeSettings, REC_BARCODE, 35, 23},
                        Want{&kGroupNames, REC_GROUP, 43, 43}}) {
    SCOPED_TRACE(w.m->caption);
    EXPECT_EQ(Info(w.m->read).recordType, w.type);
    EXPECT_EQ(Info(w.m->write).recordType, w.type);
    EXPECT_EQ(Info(w.m->read).command, CMD_READ);
    EXPECT_EQ(Info(w.m->write).command, CMD_WRITE);
    EXPECT_EQ(Info(w.m->read).replyLastIndex, w.readReplyLast);
    EXPECT_EQ(Info(w.m->write).lastIndex, w.writeLast);
    EXPECT_EQ(Info(w.m->read).sent, w.m->entries);
    // The written text fits before the checksum; every read reply carries 24 characters.
    EXPECT_LE(10 + w.m->written, Info(w.m->write).lastIndex - 1);
    // The reply must reach byte 33: a replyLastIndex of 35 leaves byte 33 exactly as the last text
    // byte.
    EXPECT_GE(Info(w.m->read).replyLastIndex - 2, 10 + 24 - 1);
  }
}

}  // namespace
