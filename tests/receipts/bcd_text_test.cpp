/*
 * Checks that the BCD text routines turn each byte of a fixed-length FrameBuffer field into two
 * upper-case hex digits, lowest index first. They do not trim leading zeros and do not reject
 * nibbles above 9. A parameterised table places each field at three start positions inside filler
 * bytes. A sweep feeds all 256 byte values through GetString2BCD. A range test checks which start
 * positions throw std::out_of_range.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "receipts/bcd_text.h"

namespace {

using BcdRoutine = QString (*)(const FrameBuffer&, int);

// One table row: a label for failure output, the routine under test, the field bytes in reading
// order and the text expected back.
struct BcdCase {
  const char* what;
  BcdRoutine routine;
  std::vector<int> field;  // the bytes the routine should read, start first
  const char* text;
};

// Lets gtest print the row's label instead of dumping the struct's raw bytes when a case fails.
void PrintTo(const BcdCase& c, std::ostream* os) { *os << c.what; }

class BcdTable : public ::testing::TestWithParam<BcdCase> {};

// The field sits between bytes that would show up if the routine read too far
// or started in the wrong place.
TEST_P(BcdTable, ShowsExactlyTheFieldLowestIndexFirst) {
  const BcdCase& c = GetParam();
  // The three starts are the buffer start, a middle position and the last start where the field
  // still fits; for a 4-byte field that is kFrameBufferSize - 4, so the final byte read is the
  // buffer's last byte.
  for (int start : {0, 30, kFrameBufferSize - static_cast<int>(c.field.size())}) {
    FrameBuffer buffer;
    // No expected text contains the filler's digits, so reading one byte early or late puts "AB"
    // into the result and fails the case.
    buffer.fill(0xAB);
    for (std::size_t i = 0; i < c.field.size(); ++i) buffer[start + i] = static_cast<std::uint8_t>(c.field[i]);
    EXPECT_EQ(c.routine(buffer, start), QString::fromLatin1(c.text)) << c.what << " at " << start;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Fields, BcdTable,
    ::testing::Values(BcdCase{"zero", GetString2BCD, {0x00}, "00"},
                      BcdCase{"leading zero kept", GetString2BCD, {0x09}, "09"},
                      BcdCase{"ten", GetString2BCD, {0x10}, "10"},
                      BcdCase{"seller 07", GetString2BCD, {0x07}, "07"},
                      BcdCase{"not BCD: letters upper case", GetString2BCD, {0x4F}, "4F"},
                      BcdCase{"not BCD: 3C", GetString2BCD, {0x3C}, "3C"},
                      BcdCase{"all ones", GetString2BCD, {0xFF}, "FF"},
                      BcdCase{"PLU 0042", GetString4BCD, {0x00, 0x42}, "0042"},
                      BcdCase{"byte order", GetString4BCD, {0x12, 0x34}, "1234"},
                      BcdCase{"quantity 001500", GetString6BCD, {0x00, 0x15, 0x00}, "001500"},
                      BcdCase{"mixed letters", GetString6BCD, {0xA0, 0x0B, 0xCD}, "A00BCD"},
                      BcdCase{"12345678", GetString8BCD, {0x12, 0x34, 0x56, 0x78}, "12345678"},
                      BcdCase{"sum 00123456", GetString8BCD, {0x00, 0x12, 0x34, 0x56}, "00123456"},
                      BcdCase{"no trimming of zeros", GetString8BCD, {0x00, 0x00, 0x00, 0x00}, "00000000"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// Comparing against printf's %02X for every value 0 to 255 proves A to F come out in upper case
// and that values below 0x10 keep their leading zero.
TEST(BcdText, EveryByteGivesItsTwoHexDigits) {
  FrameBuffer buffer{};
  for (int b = 0; b < 256; ++b) {
    buffer[100] = static_cast<std::uint8_t>(b);
    EXPECT_EQ(GetString2BCD(buffer, 100), QString::asprintf("%02X", b));
  }
}

// Each throwing start would read one byte before index 0 or one byte past the end. The last check
// shows an 8-digit field that ends on the final byte is accepted, and that a zeroed buffer reads
// as all zeros.
TEST(BcdText, FieldOutsideTheBufferIsRefused) {
  const FrameBuffer buffer{};
  EXPECT_THROW(GetString2BCD(buffer, -1), std::out_of_range);
  EXPECT_THROW(GetString2BCD(buffer, kFrameBufferSize), std::out_of_range);
  EXPECT_THROW(GetString4BCD(buffer, kFrameBufferSize - 1), std::out_of_range);
  EXPECT_THROW(GetString6BCD(buffer, kFrameBufferSize - 2), std::out_of_range);
  EXPECT_THROW(GetString8BCD(buffer, kFrameBufferSize - 3), std::out_of_range);
  EXPECT_EQ(GetString8BCD(buffer, kFrameBufferSize - 4), QStringLiteral("00000000"));
}

}  // namespace
