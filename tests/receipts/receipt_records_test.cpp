/*
 * Tests how reply buffers are decoded into receipt totals and receipt operations.
 * DecodeReceiptTotals returns one text per box in kTotalsBoxes order. DecodeReceiptOperation
 * returns the cancelled flag, the type code and four texts, and OperationTypeEntry maps a code to
 * its row in kOperationTypes. A position pattern makes every expected text spell the indices it
 * was read from. Worked cases set a few bytes in a zeroed reply. Flip tests invert one byte at a
 * time to find which bytes each decoder depends on.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "receipts/receipt_records.h"

namespace {

// Starts from a zeroed buffer; if a pair repeats an index, the later value wins.
FrameBuffer Reply(std::initializer_list<std::pair<int, int>> bytes) {
  FrameBuffer reply{};
  for (auto [index, value] : bytes) reply[index] = static_cast<std::uint8_t>(value);
  return reply;
}

// Byte i holds i: every text then names the positions it was taken from.
FrameBuffer PositionPattern() {
  FrameBuffer reply{};
  for (int i = 0; i < kFrameBufferSize; ++i) reply[i] = static_cast<std::uint8_t>(i);
  return reply;
}

// Pairs the i-th decoded text with the i-th box name, so it depends on the decoder returning texts
// in kTotalsBoxes order.
std::map<QString, QString> TotalsByName(const FrameBuffer& reply) {
  const auto texts = DecodeReceiptTotals(reply);
  std::map<QString, QString> byName;
  for (int i = 0; i < kTotalsBoxCount; ++i) byName[QLatin1String(kTotalsBoxes[i].name)] = texts[i];
  return byName;
}

TEST(ReceiptTotals, EachBoxTakesItsOwnBytes) {
  // Reading the pattern back: "0A0B0C0D" means bytes 10 to 13, and "24-25" means bytes 36 and 37.
  // Bytes 19 to 20, 34 to 35 and 45 to 46 belong to no box.
  const std::map<QString, QString> want{
      {"SumaDodatnia", "0A0B0C0D"},     {"SumaUjemna", "0E0F1011"},
      {"NumerSprzedawcy", "12"},        {"NumerPLU", "1516"},
      {"IloscOperacji", "1718"},        {"IloscPaczek", "191A"},
      {"NumerRachunkuWWadze", "1B1C1D"}, {"Masa", "1E1F2021"},
      {"MiesiacDzien", "24-25"},        {"GodzinaMinuta", "26:27"},
      {"NrOperacjiWNastRachunku", "2829"}, {"KodKlienta", "2A2B2C"},
  };
  EXPECT_EQ(TotalsByName(PositionPattern()), want);
}

struct TotalsCase {
  const char* what;
  std::vector<std::pair<int, int>> bytes;
  const char* box;
  const char* text;
};

void PrintTo(const TotalsCase& c, std::ostream* os) { *os << c.what; }

class TotalsWorked : public ::testing::TestWithParam<TotalsCase> {};

TEST_P(TotalsWorked, ShowsTheField) {
  const TotalsCase& c = GetParam();
  // Every byte not listed is zero, so each result depends only on the bytes the case sets.
  FrameBuffer reply{};
  for (auto [index, value] : c.bytes) reply[index] = static_cast<std::uint8_t>(value);
  EXPECT_EQ(TotalsByName(reply).at(QLatin1String(c.box)), QLatin1String(c.text)) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Worked, TotalsWorked,
    ::testing::Values(
        TotalsCase{"leading zeros stay", {{10, 0x00}, {11, 0x12}, {12, 0x34}, {13, 0x56}}, "SumaDodatnia", "00123456"},
        TotalsCase{"seller", {{18, 0x07}}, "NumerSprzedawcy", "07"},
        TotalsCase{"not BCD", {{18, 0x4F}}, "NumerSprzedawcy", "4F"},
        TotalsCase{"last day of the year", {{36, 0x12}, {37, 0x31}}, "MiesiacDzien", "12-31"},
        TotalsCase{"last minute of the day", {{38, 0x23}, {39, 0x59}}, "GodzinaMinuta", "23:59"},
        TotalsCase{"early January", {{36, 0x01}, {37, 0x05}}, "MiesiacDzien", "01-05"},
        TotalsCase{"just after midnight", {{38, 0x00}, {39, 0x07}}, "GodzinaMinuta", "00:07"},
        TotalsCase{"customer", {{42, 0x00}, {43, 0x47}, {44, 0x11}}, "KodKlienta", "004711"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Every byte from 10 to 46 feeds exactly one box, except the three unshown pairs,
// and nothing outside 10 to 46 is looked at.
TEST(ReceiptTotals, OnlyTheShownBytesMatter) {
  // These are exactly the gaps between boxes that the position pattern shows.
  const std::set<int> unshown{19, 20, 34, 35, 45, 46};
  const FrameBuffer base = PositionPattern();
  const auto before = DecodeReceiptTotals(base);
  for (int i = 0; i < kFrameBufferSize; ++i) {
    FrameBuffer changed = base;
    // Inverting all eight bits changes both nibbles, so any box that reads this byte must produce
    // different text.
    changed[i] ^= 0xFF;
    const auto after = DecodeReceiptTotals(changed);
    int differing = 0;
    for (int b = 0; b < kTotalsBoxCount; ++b) differing += before[b] != after[b];
    const bool shown = i >= 10 && i <= 46 && unshown.count(i) == 0;
    // Requiring exactly one changed box catches overlapping fields as well as shown bytes that no
    // box reads.
    EXPECT_EQ(differing, shown ? 1 : 0) << "reply byte " << i;
  }
}

// One byte-10 value with the flag, type code and kOperationTypes row it must yield; -1 means the
// code has no row.
struct TypeByteCase {
  int byte10;
  bool cancelled;
  int typeCode;
  int entry;
};

void PrintTo(const TypeByteCase& c, std::ostream* os) { *os << "byte 10 = " << c.byte10; }

class OperationTypeByte : public ::testing::TestWithParam<TypeByteCase> {};

TEST_P(OperationTypeByte, CancelledFlagAndType) {
  const TypeByteCase& c = GetParam();
  const ReceiptOperation op = DecodeReceiptOperation(Reply({{10, c.byte10}}));
  EXPECT_EQ(op.cancelled, c.cancelled);
  EXPECT_EQ(op.typeCode, c.typeCode);
  EXPECT_EQ(OperationTypeEntry(op.typeCode), c.entry);
}

INSTANTIATE_TEST_SUITE_P(Worked, OperationTypeByte,
                         ::testing::Values(TypeByteCase{0x82, true, 2, 2},   // cancelled, non-weighed positive
                                           TypeByteCase{0x00, false, 0, 0},  // weighed product
                                           TypeByteCase{0x7D, false, 5, 5},  // bits 3 to 6 set, low bits 5
                                           TypeByteCase{0x78, false, 0, 0},  // bits 3 to 6 alone
                                           TypeByteCase{0x80, true, 0, 0},
                                           TypeByteCase{0x86, true, 6, -1},  // codes without an entry
                                           TypeByteCase{0x07, false, 7, -1},
                                           TypeByteCase{0xFF, true, 7, -1}),
                         [](const auto& info) { return "byte" + std::to_string(info.param.byte10); });

TEST(ReceiptOperation, TypeNamesInCodeOrder) {
  const char* want[] = {"produkt ważony",    "????", "nieważony dodatni", "nieważony ujemny",
                        "pomnożony nieważony dodatni", "pomnożony nieważony ujemny"};
  for (int code = 0; code < kOperationTypeCount; ++code)
    EXPECT_STREQ(kOperationTypes[code], want[code]) << code;
}

TEST(ReceiptOperation, FieldsTakeTheirOwnBytes) {
  const ReceiptOperation op = DecodeReceiptOperation(PositionPattern());
  // From the pattern: iloscSztuk reads bytes 12 to 14, cena 15 to 17, naleznosc 18 to 20 and
  // numerTowaru 21 to 22.
  EXPECT_EQ(op.iloscSztuk, QStringLiteral("0C0D0E"));
  EXPECT_EQ(op.cena, QStringLiteral("0F1011"));
  EXPECT_EQ(op.naleznosc, QStringLiteral("121314"));
  EXPECT_EQ(op.numerTowaru, QStringLiteral("1516"));
}

TEST(ReceiptOperation, WorkedFields) {
  const ReceiptOperation op = DecodeReceiptOperation(Reply({{12, 0x00}, {13, 0x15}, {14, 0x00}, {21, 0x00}, {22, 0x42}}));
  EXPECT_EQ(op.iloscSztuk, QStringLiteral("001500"));
  EXPECT_EQ(op.numerTowaru, QStringLiteral("0042"));
}

TEST(ReceiptOperation, UnshownBytesDoNotMatter) {
  const FrameBuffer base = PositionPattern();
  const ReceiptOperation before = DecodeReceiptOperation(base);
  for (int i = 0; i < kFrameBufferSize; ++i) {
    // Bytes 10 and 12 to 22 feed the fields and are skipped; byte 11 is flipped with all the
    // others and must change nothing.
    if (i >= 10 && i <= 22 && i != 11) continue;
    FrameBuffer changed = base;
    changed[i] ^= 0xFF;
    const ReceiptOperation after = DecodeReceiptOperation(changed);
    EXPECT_TRUE(after.cancelled == before.cancelled && after.typeCode == before.typeCode &&
                after.iloscSztuk == before.iloscSztuk && after.cena == before.cena &&
                after.naleznosc == before.naleznosc && after.numerTowaru == before.numerTowaru)
        << "reply byte " << i;
  }
}

}  // namespace
