/*
 * Checks how a PLU record is turned into nine row payloads and how read replies are turned back
 * into a record. Each payload holds 24 text bytes followed by 8 data bytes. EncodePluRows
 * normalises the price, offer, code and shelf-life texts, packs digits two to a byte, and reports
 * the first invalid field as a fault instead of sending it. DecodePluRow changes only the fields
 * its row carries, so a full record comes back only after rows 0 to 8 are all read. Row 0 must
 * come before row 3 for the twelve-digit code to rebuild. The helpers build a record as first
 * opened, and build reply frames whose bytes outside the payload are noise.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <vector>

#include "plu/plu_record.h"

namespace {

using Bytes8 = std::vector<int>;

// A record as the window holds it right after its first opening.
PluRecord FirstOpening() {
  // Other fields keep their defaults; the zero group and flag bytes expected in the first test
  // rely on VAT, group and flags all starting at 0.
  PluRecord r;
  // At 37 characters this text is longer than 24. Encoding cuts it to "text0" plus 19 spaces, so
  // row 0 still matches Padded("text0").
  r.Text[0] = QStringLiteral("text0") + QString(32, QLatin1Char(' '));
  for (int i = 1; i < kPluRows; ++i) r.Text[i] = QStringLiteral("text%1").arg(i);
  r.Price = QStringLiteral("1234.56");
  r.Offer = QStringLiteral("9999.99");
  r.KodZwiazany = QStringLiteral("000000000000");
  r.OkresTrwalosci = QStringLiteral("010203");
  return r;
}

// Data bytes 34 to 41 of a row payload.
Bytes8 Data(const PluRowPayload& p) { return Bytes8(p.begin() + 24, p.end()); }

// The first 24 payload bytes, which carry the row's text.
std::vector<std::uint8_t> TextBytes(const PluRowPayload& p) { return {p.begin(), p.begin() + 24}; }

// Copies at most width characters and fills the rest with spaces, so a call with an empty string
// gives 24 spaces.
std::vector<std::uint8_t> Padded(const char* latin, int width = 24) {
  std::vector<std::uint8_t> out(width, ' ');
  for (int i = 0; latin[i] != 0 && i < width; ++i) out[i] = static_cast<std::uint8_t>(latin[i]);
  return out;
}

// A read reply whose row payload (bytes 10 to 41) is given; everything else holds noise.
FrameBuffer Reply(const std::vector<std::uint8_t>& text, Bytes8 data) {
  FrameBuffer f;
  // The 0xEE noise around the payload shows that decoding reads nothing outside bytes 10 to 41.
  f.fill(0xEE);
  // A text shorter than 24 bytes is padded with spaces, as the scale would send it.
  for (std::size_t i = 0; i < 24; ++i) f[10 + i] = i < text.size() ? text[i] : ' ';
  // data must hold at least eight values; elements 0 to 7 go to frame bytes 34 to 41.
  for (std::size_t i = 0; i < 8; ++i) f[34 + i] = static_cast<std::uint8_t>(data[i]);
  return f;
}

TEST(PluEncode, FirstOpeningRecordGivesTheNineRows) {
  const PluRows out = EncodePluRows(FirstOpening());
  ASSERT_FALSE(out.fault.has_value());
  // Byte 3 is the VAT/group byte and byte 7 is the flags byte in every row. Bytes 0 to 2 hold the
  // price in row 0 and the offer in rows 1 to 8. Bytes 4 to 6 hold the shelf life in rows 1 and 2,
  // the last six code digits in row 0, and the first six code digits in rows 3 to 8.
  const Bytes8 expected[kPluRows] = {
      {0x12, 0x34, 0x56, 0, 0, 0, 0, 0},           // price, group byte, code 7-12, flags
      {0x99, 0x99, 0x99, 0, 0x01, 0x02, 0x03, 0},  // offer, shelf life
      {0x99, 0x99, 0x99, 0, 0x01, 0x02, 0x03, 0},  // as row 1
      {0x99, 0x99, 0x99, 0, 0, 0, 0, 0},           // code 1-6
      {0x99, 0x99, 0x99, 0, 0, 0, 0, 0},
      {0x99, 0x99, 0x99, 0, 0, 0, 0, 0},
      {0x99, 0x99, 0x99, 0, 0, 0, 0, 0},
      {0x99, 0x99, 0x99, 0, 0, 0, 0, 0},
      {0x99, 0x99, 0x99, 0, 0, 0, 0, 0},
  };
  for (int r = 0; r < kPluRows; ++r) {
    SCOPED_TRACE(r);
    // Every row's text is cut or padded to exactly 24 bytes.
    EXPECT_EQ(TextBytes(out.rows[r]), Padded(QStringLiteral("text%1").arg(r).toLatin1().constData()));
    EXPECT_EQ(Data(out.rows[r]), expected[r]);
  }
  EXPECT_EQ(out.Price, "1234.56");
  EXPECT_EQ(out.Offer, "9999.99");
  EXPECT_EQ(out.KodZwiazany, "000000000000");
  EXPECT_EQ(out.OkresTrwalosci, "010203");
}

// Price "12.34" becomes "0012.34", which packs to 0x00 0x12 0x34. Shelf life "7" becomes "000007",
// which packs to 0x00 0x00 0x07. Code "123456789012" sends 789012 in row 0 and 123456 in rows 3 to
// 8.
TEST(PluEncode, EveryFieldLandsInItsRowsAndLaterRowsRepeatTheEarlierData) {
  PluRecord r = FirstOpening();
  r.Price = "12.34";
  r.Offer = "4321.09";
  r.KodZwiazany = "123456789012";
  r.OkresTrwalosci = "7";
  r.VAT = 2;
  r.NrGrupyTowarowej = 27;
  r.Blokada = 1;
  r.ProductType = 3;
  r.AktywnaCena = 1;
  const PluRows out = EncodePluRows(r);
  ASSERT_FALSE(out.fault.has_value());
  // g is 0x80 | 0x27: VAT 2 in the top two bits and group 27 as two decimal digits. f is 0x80 |
  // 0x30 | 0x01 = 177: the lock in bit 7, the type in bits 5 and 4, and the active price in bit 0.
  const int g = 0xA7, f = 177;
  const Bytes8 expected[kPluRows] = {
      {0x00, 0x12, 0x34, g, 0x78, 0x90, 0x12, f}, {0x43, 0x21, 0x09, g, 0x00, 0x00, 0x07, f},
      {0x43, 0x21, 0x09, g, 0x00, 0x00, 0x07, f}, {0x43, 0x21, 0x09, g, 0x12, 0x34, 0x56, f},
      {0x43, 0x21, 0x09, g, 0x12, 0x34, 0x56, f}, {0x43, 0x21, 0x09, g, 0x12, 0x34, 0x56, f},
      {0x43, 0x21, 0x09, g, 0x12, 0x34, 0x56, f}, {0x43, 0x21, 0x09, g, 0x12, 0x34, 0x56, f},
      {0x43, 0x21, 0x09, g, 0x12, 0x34, 0x56, f},
  };
  for (int row = 0; row < kPluRows; ++row) EXPECT_EQ(Data(out.rows[row]), expected[row]) << "row " << row;
  // The rows carry the normalised form, and that form is also handed back for display.
  EXPECT_EQ(out.Price, "0012.34");
  EXPECT_EQ(out.OkresTrwalosci, "000007");
}

struct PriceCase {
  const char* typed;
  const char* normal;
  Bytes8 bytes;
};

// Without this, gtest would show a failing parameter as raw bytes; with it, gtest shows the typed
// text.
void PrintTo(const PriceCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class PriceForms : public ::testing::TestWithParam<PriceCase> {};

// The same rule holds for Price (row 0) and Offer (rows 1 to 8).
TEST_P(PriceForms, NormalFormAndPacking) {
  const PriceCase& c = GetParam();
  PluRecord r = FirstOpening();
  r.Price = QString::fromUtf8(c.typed);
  r.Offer = QString::fromUtf8(c.typed);
  // Price and Offer hold the same text, so bytes 24 to 26 must match in all nine rows: row 0 from
  // Price and rows 1 to 8 from Offer.
  const PluRows out = EncodePluRows(r);
  ASSERT_FALSE(out.fault.has_value());
  EXPECT_EQ(out.Price, QString::fromUtf8(c.normal));
  EXPECT_EQ(out.Offer, QString::fromUtf8(c.normal));
  for (int row = 0; row < kPluRows; ++row)
    EXPECT_EQ(Bytes8(out.rows[row].begin() + 24, out.rows[row].begin() + 27), c.bytes) << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PriceForms,
    ::testing::Values(PriceCase{"1234.56", "1234.56", {0x12, 0x34, 0x56}},
                      PriceCase{"12.34", "0012.34", {0x00, 0x12, 0x34}},
                      PriceCase{"", "0000.00", {0, 0, 0}},
                      // Numbers as the operator types them: point or comma, short or no cents.
                      PriceCase{"12,5", "0012.50", {0x00, 0x12, 0x50}},
                      PriceCase{"12.5", "0012.50", {0x00, 0x12, 0x50}},
                      PriceCase{"12,34", "0012.34", {0x00, 0x12, 0x34}},
                      PriceCase{"7", "0007.00", {0x00, 0x07, 0x00}},
                      PriceCase{"12", "0012.00", {0x00, 0x12, 0x00}},
                      PriceCase{"1.5", "0001.50", {0x00, 0x01, 0x50}},
                      PriceCase{"1234", "1234.00", {0x12, 0x34, 0x00}},
                      PriceCase{"1234,", "1234.00", {0x12, 0x34, 0x00}},
                      PriceCase{"9999,99", "9999.99", {0x99, 0x99, 0x99}},
                      PriceCase{",5", "0000.50", {0, 0, 0x50}},
                      PriceCase{".99", "0000.99", {0, 0, 0x99}},
                      PriceCase{"0", "0000.00", {0, 0, 0}},
                      // The normal form keeps these; characters after the 7th are not sent.
                      PriceCase{"1234.567", "1234.567", {0x12, 0x34, 0x56}},
                      PriceCase{"1234.56zz", "1234.56zz", {0x12, 0x34, 0x56}},
                      PriceCase{"0012.34 zł", "0012.34 zł", {0x00, 0x12, 0x34}}));

// Texts that are no price: refused instead of going out as zero, for either field.
TEST(PluEncode, TextsThatAreNoPriceAreRefusedNamingTheField) {
  // Each of these would otherwise be easy to misread: five integer digits, three cent digits,
  // leading or trailing spaces, signs, a lone separator, several separators, and full-width
  // digits.
  const char* const bad[] = {"12345",   "12.345", "12345.67", "1,2,3", "abc",  " 12", "12 ",
                             "+5",      "-5",     ".",        ",",     "12,5x", "1.5.0", "１２"};
  for (const char* typed : bad) {
    SCOPED_TRACE(typed);
    const QString text = QString::fromUtf8(typed);
    EXPECT_FALSE(NormalPrice(text).has_value());
    // The fault must name the field that holds the bad text, whichever of the two it is.
    for (PluField field : {PluField::Price, PluField::Offer}) {
      PluRecord r = FirstOpening();
      (field == PluField::Price ? r.Price : r.Offer) = text;
      const PluRows out = EncodePluRows(r);
      ASSERT_TRUE(out.fault.has_value());
      EXPECT_EQ(out.fault->kind, PluFault::Kind::NotAPrice);
      EXPECT_EQ(out.fault->field, field);
    }
  }
}

TEST(PluEncode, ShortCodeAndShelfLifeAreFilledWithZerosAndLongOnesCut) {
  PluRecord r = FirstOpening();
  r.KodZwiazany = "123";
  r.OkresTrwalosci = "";
  PluRows out = EncodePluRows(r);
  ASSERT_FALSE(out.fault.has_value());
  EXPECT_EQ(out.KodZwiazany, "000000000123");
  EXPECT_EQ(out.OkresTrwalosci, "000000");
  // Row 0 carries the last six digits, 000123, and row 3 carries the first six, all zero.
  EXPECT_EQ(Bytes8(out.rows[0].begin() + 28, out.rows[0].begin() + 31), (Bytes8{0, 0x01, 0x23}));
  EXPECT_EQ(Bytes8(out.rows[3].begin() + 28, out.rows[3].begin() + 31), (Bytes8{0, 0, 0}));
  // Rows 1 and 2 carry the zero-filled shelf life "000000".
  EXPECT_EQ(Bytes8(out.rows[1].begin() + 28, out.rows[1].begin() + 31), (Bytes8{0, 0, 0}));

  r.KodZwiazany = "98765432109876x";  // only twelve characters are sent
  r.OkresTrwalosci = "1234567";
  out = EncodePluRows(r);
  ASSERT_FALSE(out.fault.has_value());
  // A code that already has twelve or more characters is kept as typed. Only its first twelve
  // characters, 987654321098, are packed.
  EXPECT_EQ(out.KodZwiazany, "98765432109876x");
  EXPECT_EQ(Bytes8(out.rows[3].begin() + 28, out.rows[3].begin() + 31), (Bytes8{0x98, 0x76, 0x54}));
  // Row 0 takes code characters 7 to 12, that is 321098.
  EXPECT_EQ(Bytes8(out.rows[0].begin() + 28, out.rows[0].begin() + 31), (Bytes8{0x32, 0x10, 0x98}));
  // Of "1234567", only the first six characters reach the shelf-life bytes of rows 1 and 2.
  EXPECT_EQ(Bytes8(out.rows[1].begin() + 28, out.rows[1].begin() + 31), (Bytes8{0x12, 0x34, 0x56}));
}

TEST(PluEncode, TextsArePaddedOrCutTo24BytesOfTheCentralEuropeanCodePage) {
  PluRecord r = FirstOpening();
  r.Text[0] = "abcdefghijklmnopqrstuvwxyz1234";  // 30 characters
  r.Text[1] = "abc";
  r.Text[2] = QString::fromUtf8("Żółć ąę Śń €");
  r.Text[3] = "";
  const PluRows out = EncodePluRows(r);
  ASSERT_FALSE(out.fault.has_value());
  EXPECT_EQ(TextBytes(out.rows[0]), Padded("abcdefghijklmnopqrstuvwx"));
  EXPECT_EQ(TextBytes(out.rows[1]), Padded("abc"));
  // Each of these 12 characters takes one byte, so the last 12 bytes of the 24 are spaces.
  EXPECT_EQ(TextBytes(out.rows[2]),
            Padded("\xAF\xF3\xB3\xE6 \xB9\xEA \x8C\xF1 \x80"));  // windows-1250 codes
  EXPECT_EQ(TextBytes(out.rows[3]), Padded(""));
}

TEST(PluEncode, GroupAndFlagBytes) {
  // 0x80 | 0x27 = 167, 0xC0 | 0x39 = 0xF9, and VAT 0 with group 0 gives 0.
  EXPECT_EQ(PluVatGroupByte(2, 27), 167);
  EXPECT_EQ(PluVatGroupByte(3, 39), 0xF9);
  EXPECT_EQ(PluVatGroupByte(0, 0), 0);
  // 0x80 | 0x30 | 0x01 = 177 and 0x20 for type 2 alone, which places the type argument in bits 5
  // and 4.
  EXPECT_EQ(PluFlagsByte(1, 3, 1), 177);
  EXPECT_EQ(PluFlagsByte(0, 2, 0), 0x20);
}

struct FaultCase {
  const char* what;
  void (*edit)(PluRecord&);
  PluFault::Kind kind;
  PluField field;
  // Position and character are counted in the typed text. They are compared only for NotADigit and
  // NoByte faults, so the NoChoice cases pass 0 for both.
  int position;
  const char* character;  // UTF-8
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.what; }

class EncodeFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(EncodeFaults, NamesTheFieldAndThePlace) {
  const FaultCase& c = GetParam();
  PluRecord r = FirstOpening();
  c.edit(r);
  const PluRows out = EncodePluRows(r);
  ASSERT_TRUE(out.fault.has_value()) << c.what;
  EXPECT_EQ(out.fault->kind, c.kind) << c.what;
  EXPECT_EQ(out.fault->field, c.field) << c.what;
  // NotAPrice and NoChoice faults point at a whole field, not at a character in it.
  if (c.kind == PluFault::Kind::NotADigit || c.kind == PluFault::Kind::NoByte) {
    EXPECT_EQ(out.fault->position, c.position) << c.what;
    EXPECT_EQ(out.fault->character, QString::fromUtf8(c.character)) << c.what;
  }
}

using K = PluFault::Kind;
using F = PluField;
// The name generator gives plain "caseN" names, because gtest accepts only letters, digits and
// underscores in parameter names and the descriptions contain spaces. The hex-letter case shows
// that a price read back from non-decimal bytes, such as "1A00.00", is refused when it is sent
// again unchanged.
INSTANTIATE_TEST_SUITE_P(
    Table, EncodeFaults,
    ::testing::Values(
        // Places are counted in the text as typed, not in its zero-filled normal form.
        FaultCase{"letter in price", [](PluRecord& r) { r.Price = "12a4.56"; }, K::NotADigit, F::Price, 2, "a"},
        FaultCase{"hex letter left by a read", [](PluRecord& r) { r.Offer = "1A00.00"; }, K::NotADigit,
                  F::Offer, 1, "A"},
        FaultCase{"letter after the point", [](PluRecord& r) { r.Price = "1234.5x"; }, K::NotADigit, F::Price,
                  6, "x"},
        FaultCase{"sign in front", [](PluRecord& r) { r.Price = "-1.50"; }, K::NotADigit, F::Price, 0, "-"},
        FaultCase{"second point", [](PluRecord& r) { r.Offer = "12..50"; }, K::NotADigit, F::Offer, 2, "."},
        FaultCase{"letter in a short code", [](PluRecord& r) { r.KodZwiazany = "12x"; }, K::NotADigit,
                  F::KodZwiazany, 2, "x"},
        FaultCase{"space in code", [](PluRecord& r) { r.KodZwiazany = "12 4"; }, K::NotADigit, F::KodZwiazany,
                  2, " "},
        FaultCase{"last code digit", [](PluRecord& r) { r.KodZwiazany = "00000000000B"; }, K::NotADigit,
                  F::KodZwiazany, 11, "B"},
        FaultCase{"first code digit", [](PluRecord& r) { r.KodZwiazany = "C00000000000"; }, K::NotADigit,
                  F::KodZwiazany, 0, "C"},
        FaultCase{"shelf life", [](PluRecord& r) { r.OkresTrwalosci = "1-3"; }, K::NotADigit, F::OkresTrwalosci,
                  1, "-"},
        FaultCase{"full-width digit", [](PluRecord& r) { r.OkresTrwalosci = QString::fromUtf8("00000１"); },
                  K::NotADigit, F::OkresTrwalosci, 5, "１"},
        FaultCase{"Cyrillic letter in a description", [](PluRecord& r) { r.Text[5] = QString::fromUtf8("abcЖ"); },
                  K::NoByte, F::Text, 3, "Ж"},
        FaultCase{"emoji in the name", [](PluRecord& r) { r.Text[0] = QString::fromUtf8("ab\xF0\x9F\x98\x80" "c"); },
                  K::NoByte, F::Text, 2, "\xF0\x9F\x98\x80"},  // both halves of the pair
        FaultCase{"price no number", [](PluRecord& r) { r.Price = "12 zł"; }, K::NotAPrice, F::Price, 0, ""},
        FaultCase{"offer of five digits", [](PluRecord& r) { r.Offer = "12345.67"; }, K::NotAPrice, F::Offer, 0,
                  ""},
        FaultCase{"no VAT chosen", [](PluRecord& r) { r.VAT = kNoChoice; }, K::NoChoice, F::VAT, 0, 0},
        FaultCase{"VAT out of range", [](PluRecord& r) { r.VAT = 4; }, K::NoChoice, F::VAT, 0, 0},
        FaultCase{"no group chosen", [](PluRecord& r) { r.NrGrupyTowarowej = kNoChoice; }, K::NoChoice,
                  F::NrGrupyTowarowej, 0, 0},
        FaultCase{"group 40", [](PluRecord& r) { r.NrGrupyTowarowej = 40; }, K::NoChoice, F::NrGrupyTowarowej, 0,
                  0},
        FaultCase{"product type 4", [](PluRecord& r) { r.ProductType = 4; }, K::NoChoice, F::ProductType, 0, 0},
        FaultCase{"lock 2", [](PluRecord& r) { r.Blokada = 2; }, K::NoChoice, F::Blokada, 0, 0},
        FaultCase{"no active price chosen", [](PluRecord& r) { r.AktywnaCena = kNoChoice; }, K::NoChoice,
                  F::AktywnaCena, 0, 0}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(PluEncode, DescriptionFaultTellsWhichRow) {
  // Only row 7 holds a character with no byte in the code page, so the fault's textRow must be 7.
  PluRecord r = FirstOpening();
  r.Text[7] = QString::fromUtf8("ok ok Ж");
  const PluRows out = EncodePluRows(r);
  ASSERT_TRUE(out.fault.has_value());
  EXPECT_EQ(out.fault->textRow, 7);
}

TEST(PluEncode, CharactersThatAreNotSentAreNotChecked) {
  PluRecord r = FirstOpening();
  // Only the first 24 characters are encoded, so the Cyrillic letter in 25th place causes no
  // NoByte fault. The same holds for the code after its 12th character and the shelf life after
  // its 6th.
  r.Text[0] = QString(24, QLatin1Char('x')) + QString::fromUtf8("Ж");  // the 25th is cut off
  r.KodZwiazany = "000000000000zz";
  r.OkresTrwalosci = "123456--";
  EXPECT_FALSE(EncodePluRows(r).fault.has_value());
}

TEST(PluDecode, RowZeroTakesNamePriceGroupFlagsAndTheLastSixCodeDigits) {
  PluRecord r = FirstOpening();
  // 0xA7 yields VAT 2 and group 27, and 177 yields lock 1, type 3 and active price 1, the reverse
  // of the packing tested above.
  ASSERT_TRUE(DecodePluRow(r, 0, Reply(Padded("Ser"), {0x12, 0x34, 0x56, 0xA7, 0x78, 0x90, 0x12, 177})));
  EXPECT_EQ(r.Text[0], QStringLiteral("Ser") + QString(21, QLatin1Char(' ')));
  EXPECT_EQ(r.Price, "1234.56");
  EXPECT_EQ(r.VAT, 2);
  EXPECT_EQ(r.NrGrupyTowarowej, 27);
  // Row 0 carries only the last six digits, so the twelve zeros of the starting record are
  // replaced by six digits until row 3 arrives.
  EXPECT_EQ(r.KodZwiazany, "789012");
  EXPECT_EQ(r.Blokada, 1);
  EXPECT_EQ(r.ProductType, 3);
  EXPECT_EQ(r.AktywnaCena, 1);
}

struct ByteCase {
  Bytes8 data;
  const char* price;
  const char* code;
  int vat, group, blokada, type, active;
};

void PrintTo(const ByteCase& c, std::ostream* os) { *os << "price " << c.price << ", code " << c.code; }

class RowZeroBytes : public ::testing::TestWithParam<ByteCase> {};

TEST_P(RowZeroBytes, Decode) {
  const ByteCase& c = GetParam();
  PluRecord r = FirstOpening();
  ASSERT_TRUE(DecodePluRow(r, 0, Reply(Padded(""), c.data)));
  EXPECT_EQ(r.Price, c.price);
  EXPECT_EQ(r.KodZwiazany, c.code);
  EXPECT_EQ(r.VAT, c.vat);
  EXPECT_EQ(r.NrGrupyTowarowej, c.group);
  EXPECT_EQ(r.Blokada, c.blokada);
  EXPECT_EQ(r.ProductType, c.type);
  EXPECT_EQ(r.AktywnaCena, c.active);
}

// Digit bytes that are not decimal are shown as hex text, for example 26 as "1A00.00". A group
// byte whose low six bits are not a decimal pair, such as 0x3A or 0xFF, gives kNoChoice. VAT is
// the top two bits. Flag bits 6 and 3 to 1 are ignored, which is why 0x4E decodes to all zeros.
INSTANTIATE_TEST_SUITE_P(
    Table, RowZeroBytes,
    ::testing::Values(
        ByteCase{{26, 0, 0, 0, 0, 0, 0, 0}, "1A00.00", "000000", 0, 0, 0, 0, 0},  // non-BCD shows its hex
        ByteCase{{0xFF, 0xAB, 0x0C, 0xFF, 0xFE, 0xDC, 0x0B, 255}, "FFAB.0C", "FEDC0B", 3, kNoChoice, 1, 3, 1},
        ByteCase{{0, 0, 1, 0x3A, 0, 0, 0, 0x4E}, "0000.01", "000000", 0, kNoChoice, 0, 0, 0},  // bits 6, 3-1
        ByteCase{{0, 0, 0, 0x39, 0, 0, 0, 0x01}, "0000.00", "000000", 0, 39, 0, 0, 1},
        ByteCase{{0, 0, 0, 0x27, 0, 0, 0, 0x80}, "0000.00", "000000", 0, 27, 1, 0, 0},
        ByteCase{{0, 0, 0, 0xC9, 0, 0, 0, 0x20}, "0000.00", "000000", 3, 9, 0, 2, 0}));

TEST(PluDecode, RowOneTakesOfferAndShelfLifeAndNothingElse) {
  PluRecord r = FirstOpening();
  r.VAT = 1;
  r.NrGrupyTowarowej = 5;
  // The 0xFF group and flag bytes would change VAT, group and lock if this row read them. They
  // must leave 1, 5 and 0 in place.
  ASSERT_TRUE(DecodePluRow(r, 1, Reply(Padded("opis"), {0x00, 0x21, 0x99, 0xFF, 0x00, 0x00, 0x14, 0xFF})));
  EXPECT_EQ(r.Offer, "0021.99");
  EXPECT_EQ(r.OkresTrwalosci, "000014");
  EXPECT_EQ(r.Text[1].size(), 24);
  EXPECT_EQ(r.VAT, 1);
  EXPECT_EQ(r.NrGrupyTowarowej, 5);
  EXPECT_EQ(r.Blokada, 0);
  EXPECT_EQ(r.Price, "1234.56");
}

TEST(PluDecode, RowThreePutsItsDigitsInFrontOfTheSixFromRowZero) {
  PluRecord r = FirstOpening();
  // Row 0 sets only six digits, 400017.
  ASSERT_TRUE(DecodePluRow(r, 0, Reply(Padded(""), {0, 0, 0, 0, 0x40, 0x00, 0x17, 0})));
  EXPECT_EQ(r.KodZwiazany, "400017");
  // Row 3 puts 590123 in front of those six, giving 590123400017.
  ASSERT_TRUE(DecodePluRow(r, 3, Reply(Padded(""), {9, 9, 9, 9, 0x59, 0x01, 0x23, 9})));
  EXPECT_EQ(r.KodZwiazany, "590123400017");
  // A second row 3 (a read nested between rows 0 and 3 of another) keeps twelve digits.
  ASSERT_TRUE(DecodePluRow(r, 3, Reply(Padded(""), {9, 9, 9, 9, 0x59, 0x01, 0x23, 9})));
  // Reading the same row 3 again must not grow the code to eighteen digits.
  EXPECT_EQ(r.KodZwiazany, "590123400017");
}

// Which fields each row may change; a reply full of bytes unlike the starting record.
TEST(PluDecode, EachRowSetsExactlyItsFields) {
  // The last flag, lists, stands for the five selection fields: VAT, group, lock, product type and
  // active price.
  struct Expect {
    int row;
    bool price, offer, code, shelf, lists;
  };
  const Expect table[] = {{0, true, false, true, false, true},   {1, false, true, false, true, false},
                          {2, false, false, false, false, false}, {3, false, false, true, false, false},
                          {4, false, false, false, false, false}, {8, false, false, false, false, false}};
  // Each byte here differs from the starting record: price 1111.11, group byte 0xD3 giving VAT 3
  // and group 13, and flags 0xB1. So any field a row wrongly reads would show up as changed.
  const FrameBuffer reply = Reply(Padded("ZZZZ"), {0x11, 0x11, 0x11, 0xD3, 0x22, 0x22, 0x22, 0xB1});
  for (const Expect& e : table) {
    SCOPED_TRACE(e.row);
    const PluRecord before = FirstOpening();
    PluRecord r = before;
    ASSERT_TRUE(DecodePluRow(r, e.row, reply));
    // "ZZZZ" differs from every "textN", so only the decoded row's own text may change.
    for (int t = 0; t < kPluRows; ++t)
      EXPECT_EQ(r.Text[t] != before.Text[t], t == e.row) << "Text" << t;
    EXPECT_EQ(r.Price != before.Price, e.price);
    EXPECT_EQ(r.Offer != before.Offer, e.offer);
    EXPECT_EQ(r.KodZwiazany != before.KodZwiazany, e.code);
    EXPECT_EQ(r.OkresTrwalosci != before.OkresTrwalosci, e.shelf);
    const bool listsChanged = r.VAT != before.VAT || r.NrGrupyTowarowej != before.NrGrupyTowarowej ||
                              r.Blokada != before.Blokada || r.ProductType != before.ProductType ||
                              r.AktywnaCena != before.AktywnaCena;
    EXPECT_EQ(listsChanged, e.lists);
  }
}

TEST(PluDecode, RowsOutsideZeroToEightChangeNothing) {
  const FrameBuffer reply = Reply(Padded("ZZZZ"), {1, 2, 3, 4, 5, 6, 7, 8});
  // The list covers negatives, the first row past the end, values that would become 255 or 0 if
  // cut to a byte, and both int extremes. Each must return false and leave the record as it was.
  for (int row : {-1, 9, 255, 256, INT_MAX, INT_MIN}) {
    PluRecord r = FirstOpening();
    EXPECT_FALSE(DecodePluRow(r, row, reply)) << row;
    EXPECT_EQ(r.Text, FirstOpening().Text);
    EXPECT_EQ(r.Price, "1234.56");
    EXPECT_EQ(r.KodZwiazany, "000000000000");
  }
}

// Every byte value read from a scale goes back unchanged when the text is not edited.
TEST(PluTextBytes, EveryByteValueSurvivesReadAndWrite) {
  // Eleven blocks of 24 bytes cover 0 to 263; the last block wraps round to 0 to 7, so all 256
  // values appear at least once.
  for (int first = 0; first < 256; first += 24) {
    std::vector<std::uint8_t> text(24);
    for (int i = 0; i < 24; ++i) text[i] = static_cast<std::uint8_t>((first + i) % 256);
    PluRecord r = FirstOpening();
    // Row 2 changes only its text, so the rest of the record stays valid for the encode that
    // follows.
    ASSERT_TRUE(DecodePluRow(r, 2, Reply(text, {0, 0, 0, 0, 0, 0, 0, 0})));
    ASSERT_EQ(r.Text[2].size(), 24);
    const PluRows out = EncodePluRows(r);
    ASSERT_FALSE(out.fault.has_value()) << "from byte " << first;
    EXPECT_EQ(TextBytes(out.rows[2]), text) << "from byte " << first;
  }
}

TEST(PluRoundTrip, EncodedRowsDecodeToTheNormalForms) {
  PluRecord in = FirstOpening();
  in.Text[0] = QString::fromUtf8("Kiełbasa śląska");
  in.Price = "18.90";
  in.Offer = "0016.90";
  in.KodZwiazany = "590123400024";
  in.OkresTrwalosci = "14";
  in.VAT = 3;
  in.NrGrupyTowarowej = 38;
  in.ProductType = 2;
  in.Blokada = 1;
  const PluRows out = EncodePluRows(in);
  ASSERT_FALSE(out.fault.has_value());
  PluRecord back;
  // A non-empty starting code checks that row 0 replaces the code instead of appending to it.
  back.KodZwiazany = "garbage";
  // Rows are decoded in order 0 to 8, so row 0 sets the last six code digits before row 3 puts the
  // first six in front.
  for (int row = 0; row < kPluRows; ++row) {
    FrameBuffer reply{};
    std::copy(out.rows[row].begin(), out.rows[row].end(), reply.begin() + kPluFirstPayloadByte);
    ASSERT_TRUE(DecodePluRow(back, row, reply));
  }
  EXPECT_EQ(back.Text[0], in.Text[0].leftJustified(24));
  EXPECT_EQ(back.Text[8], QStringLiteral("text8").leftJustified(24));
  EXPECT_EQ(back.Price, "0018.90");
  EXPECT_EQ(back.Offer, "0016.90");
  EXPECT_EQ(back.KodZwiazany, "590123400024");
  EXPECT_EQ(back.OkresTrwalosci, "000014");
  EXPECT_EQ(back.VAT, 3);
  EXPECT_EQ(back.NrGrupyTowarowej, 38);
  EXPECT_EQ(back.ProductType, 2);
  EXPECT_EQ(back.Blokada, 1);
  // AktywnaCena is never set on the input, so its default of 0 has to come back through the flags
  // byte.
  EXPECT_EQ(back.AktywnaCena, 0);
}

// Any reply bytes and any row: nothing outside the buffer is read (the sanitizer build
// watches), a decoded text is always 24 characters and the code never grows past 12.
TEST(PluDecode, RandomRepliesDecodeSafely) {
  // A fixed seed makes every run draw the same replies, so a failure can be replayed.
  std::mt19937 random(20240611);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> anyRow(-3, 12);
  PluRecord r = FirstOpening();
  for (int n = 0; n < 3000; ++n) {
    FrameBuffer reply;
    for (auto& b : reply) b = static_cast<std::uint8_t>(byte(random));
    // Even n steps through rows 0 to 8 in turn, so all rows and repeated row 3s are covered. Odd n
    // draws from -3 to 12, which includes rows outside the range.
    const int row = n % 2 == 0 ? n / 2 % kPluRows : anyRow(random);
    EXPECT_EQ(DecodePluRow(r, row, reply), row >= 0 && row < kPluRows);
    if (row >= 0 && row < kPluRows) {
      EXPECT_EQ(r.Text[row].size(), 24);
    }
    // Random row 0 and row 3 replies arrive in any order, and the code must still stay within
    // twelve characters.
    EXPECT_LE(r.KodZwiazany.size(), 12);
    EXPECT_TRUE(r.NrGrupyTowarowej == kNoChoice || (r.NrGrupyTowarowej >= 0 && r.NrGrupyTowarowej < 40));
    // VAT and product type come from two-bit fields, so any byte decodes to 0 to 3.
    EXPECT_TRUE(r.VAT >= 0 && r.VAT < 4 && r.ProductType >= 0 && r.ProductType < 4);
  }
}

}  // namespace
