/*
 * Checks the frame codec on worked frames, then the parts built on it. A frame keeps its checksum
 * just before the terminator at the last index. From the address byte on, each byte from 124 to
 * 127 goes out as 126 followed by the byte minus 124, and replies are unescaped back, including
 * short, long and extreme blocks. The rest covers the report sent on the simulated bus, the
 * request catalogue, request headers, and the text and BCD conversions.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "frames/catalogue.h"
#include "frames/codec.h"
#include "frames/text_bytes.h"
#include "link/access_io_device.h"
#include "support/sim_fixture.h"

namespace {

// Copies the listed bytes from index 0 and leaves the rest of the buffer zero.
FrameBuffer Frame(std::initializer_list<int> bytes) {
  FrameBuffer f{};
  int i = 0;
  for (int b : bytes) f[i++] = static_cast<std::uint8_t>(b);
  return f;
}

std::vector<std::uint8_t> Wire(const FrameBuffer& f, int last) {
  std::uint8_t wire[kWireBlockSize];
  const int used = EscapeFrame(f, last, wire);
  return {wire, wire + used};
}

struct EscapeCase {
  const char* what;
  std::vector<int> frame;  // 0 to N, checksum position left 0
  int lastIndex;
  int checksum;
  std::vector<int> wire;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.what; }

class EscapeTable : public ::testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeTable, ChecksumAndWireBytes) {
  const EscapeCase& c = GetParam();
  FrameBuffer f{};
  std::copy(c.frame.begin(), c.frame.end(), f.begin());
  // The checksum goes just before the terminator: index 10 for a last index of 11. Each expected
  // value below is 256 minus the sum of bytes 3 to 9, modulo 256; for PLU 12 that is 256 − (1 + 0
  // + 75 + 1 + 12) = 167.
  f[c.lastIndex - 1] = FrameChecksum(f, c.lastIndex);
  EXPECT_EQ(f[c.lastIndex - 1], c.checksum);
  std::vector<std::uint8_t> want(c.wire.begin(), c.wire.end());
  EXPECT_EQ(Wire(f, c.lastIndex), want);
}

// The last case shows 124, 125, 126 and 127 becoming 126 followed by 0, 1, 2 and 3 from index 3
// on, while the marks at indexes 1 and 2 stay single. The generated names number the cases, and
// PrintTo gives their descriptions.
INSTANTIATE_TEST_SUITE_P(
    WorkedFrames, EscapeTable,
    ::testing::Values(
        EscapeCase{"PLU 12 row 0", {3, 124, 124, 1, 0, 75, 1, 12, 0, 0, 0, 125}, 11, 167,
                   {3, 124, 124, 1, 0, 75, 1, 12, 0, 0, 0xA7, 125}},
        EscapeCase{"PLU 53: the checksum itself is escaped", {3, 124, 124, 1, 0, 75, 1, 53, 0, 0, 0, 125},
                   11, 126, {3, 124, 124, 1, 0, 75, 1, 53, 0, 0, 126, 2, 125}},
        EscapeCase{"sum of 256 gives checksum 0", {3, 124, 124, 1, 0, 75, 1, 179, 0, 0, 0, 125}, 11, 0,
                   {3, 124, 124, 1, 0, 75, 1, 179, 0, 0, 0, 125}},
        EscapeCase{"PLU 125: index byte escaped, marks 0 to 2 not",
                   {3, 124, 124, 1, 0, 75, 1, 125, 0, 0, 0, 125}, 11, 54,
                   {3, 124, 124, 1, 0, 75, 1, 126, 1, 0, 0, 54, 125}},
        EscapeCase{"every mark value from the address on", {0, 124, 124, 124, 125, 126, 127, 0, 0, 0, 0, 125},
                   11, 10, {0, 124, 124, 126, 0, 126, 1, 126, 2, 126, 3, 0, 0, 0, 10, 125}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(FrameCodec, UnescapesWorkedReply) {
  std::uint8_t wire[kWireBlockSize] = {3, 124, 124, 1, 0, 75, 1, 53, 0, 0, 126, 2, 125};
  FrameBuffer reply{};
  UnescapeReply(wire, reply, 11);
  EXPECT_EQ(FrameBytes(reply, 11), Bytes({3, 124, 124, 1, 0, 75, 1, 53, 0, 0, 126, 125}));
}

TEST(FrameCodec, EscapeAboveMarksWrapsAndFirstFiveBytesStandAsTheyAre) {
  // Bytes 0 to 4 are taken as they stand, even an escape byte; 126 then 200 gives 68.
  std::uint8_t wire[kWireBlockSize] = {126, 126, 126, 126, 126, 126, 200, 7};
  FrameBuffer reply{};
  UnescapeReply(wire, reply, 6);
  EXPECT_EQ(FrameBytes(reply, 6), Bytes({126, 126, 126, 126, 126, 68, 7}));
}

TEST(FrameCodec, ShortReplyLeavesZerosAndBytesAboveLastIndexKeepTheirValue) {
  FrameBuffer reply{};
  // 0xEE marks what UnescapeReply must not touch: a last index of 43 fills indexes 0 to 43 and
  // leaves 44 alone.
  reply.fill(0xEE);
  std::uint8_t wire[kWireBlockSize] = {};
  wire[0] = 5;
  wire[5] = 75;
  UnescapeReply(wire, reply, 43);
  EXPECT_EQ(reply[0], 5);
  EXPECT_EQ(reply[5], 75);
  EXPECT_TRUE(std::all_of(reply.begin() + 6, reply.begin() + 44, [](auto b) { return b == 0; }));
  EXPECT_EQ(reply[44], 0xEE);
}

TEST(FrameCodec, EscapedReplyIsReadPastItsLastIndexButFillsOnlyUpToIt) {
  // 39 escaped payload bytes make the wire block longer than 44 bytes.
  std::uint8_t wire[kWireBlockSize] = {0, 124, 124, 1, 0, 75, 1, 1, 0, 0};
  int w = 10;
  // Indexes 10 to 43 each go out as 126, 1, so the wire block runs to byte 77 and reply byte 43
  // comes from wire bytes 76 and 77.
  for (int i = 10; i <= 43; ++i) {
    wire[w++] = 126;
    wire[w++] = 1;
  }
  FrameBuffer reply{};
  reply[44] = 99;
  UnescapeReply(wire, reply, 43);
  for (int i = 10; i <= 43; ++i) EXPECT_EQ(reply[i], 125) << i;
  EXPECT_EQ(reply[44], 99);
}

TEST(FrameCodec, ExtremeLastIndexStaysInsideTheBuffers) {
  std::uint8_t wire[kWireBlockSize];
  std::fill(std::begin(wire), std::end(wire), 126);
  FrameBuffer reply{};
  UnescapeReply(wire, reply, 65535);  // escapes all the way: must not read past the block
  // Bytes 0 to 4 stand as read, so byte 5 is the first escape pair: 126, 126 gives 250.
  EXPECT_EQ(reply[5], static_cast<std::uint8_t>(126 + 124));
  FrameBuffer frame{};
  frame.fill(124);
  std::uint8_t out[kWireBlockSize];
  // Every byte from index 3 on doubles, so the count returned is above the block size; only that
  // count is checked.
  EXPECT_GT(EscapeFrame(frame, 512, out), kWireBlockSize);
}

class CodecOnSim : public SimTest {};

TEST_F(CodecOnSim, AddCheckParitySendsReportZeroAndKeepsChecksumInTheFrame) {
  FrameBuffer f = Frame({3, 124, 124, 1, 0, 75, 1, 12, 0, 0, 0, 125});
  // The frame is changed in place, with its checksum at index 10. The report carries the 12 frame
  // bytes followed by zeros.
  AddCheckParity(f, 11);
  EXPECT_EQ(f[10], 167);
  const auto& out = bus->Log().back().out;
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 12),
            Bytes({3, 124, 124, 1, 0, 75, 1, 12, 0, 0, 167, 125}));
  EXPECT_TRUE(std::all_of(out.begin() + 12, out.end(), [](auto b) { return b == 0; }));
}

TEST(Catalogue, HoldsEveryRequestWithItsLengths) {
  struct Row { Request r; int cmd, type, last, replyLast, sent; };
  const Row rows[] = {
      {Request::PluRowRead, 75, 1, 11, 43, 9},       {Request::PluRowWrite, 76, 1, 43, 11, 9},
      {Request::HeaderRead, 75, 0, 11, 43, 6},       {Request::HeaderWrite, 76, 0, 43, 11, 6},
      {Request::BarcodeRead, 75, 28, 11, 35, 4},     {Request::BarcodeWrite, 76, 28, 23, 11, 4},
      {Request::GroupRead, 75, 2, 11, 43, 40},       {Request::GroupWrite, 76, 2, 43, 11, 40},
      {Request::KeyRead, 75, 4, 11, 13, 64},         {Request::KeyWrite, 76, 4, 13, 11, 64},
      {Request::SmallLogoWrite, 76, 38, 35, 11, 48}, {Request::LargeLogoWrite, 76, 39, 35, 11, 256},
      {Request::CommProbe, 75, 1, 11, 43, 1},        {Request::AlarmClear, 75, 1, 11, 43, 1},
      {Request::ReceiptTotalsRead, 75, 30, 11, 48, 1}, {Request::OperationRead, 75, 31, 11, 27, 1},
      {Request::ClearReceipts, 76, 30, 44, 60, 1},
  };
  // The row count must match the catalogue, so a request added to kCatalogue fails here until it
  // has a row.
  ASSERT_EQ(std::size(rows), kCatalogue.size());
  for (const Row& row : rows) {
    const RequestInfo& info = Info(row.r);
    SCOPED_TRACE(info.name);
    EXPECT_EQ(info.request, row.r);
    EXPECT_EQ(info.command, row.cmd);
    EXPECT_EQ(info.recordType, row.type);
    EXPECT_EQ(info.lastIndex, row.last);
    EXPECT_EQ(info.replyLastIndex, row.replyLast);
    EXPECT_EQ(info.sent, row.sent);
  }
}

TEST(Catalogue, HeaderCarriesIndexBytesAndTerminator) {
  FrameBuffer f{};
  f.fill(0xAA);
  FillRequestHeader(f, Request::PluRowRead, {3, 159}, 1000, 8);
  // 1000 = 3 × 256 + 232 is stored low byte first at indexes 7 and 8. The row 8 is at index 9 and
  // the terminator 125 at index 11.
  EXPECT_EQ(FrameBytes(f, 9), Bytes({3, 124, 124, 159, 0, 75, 1, 232, 3, 8}));
  EXPECT_EQ(f[11], 125);
  // 1260 = 4 × 256 + 236; with no row given, index 9 becomes 0.
  FillRequestHeader(f, Request::OperationRead, {0, 1}, 1260);
  EXPECT_EQ(f[7], 236);
  EXPECT_EQ(f[8], 4);
  EXPECT_EQ(f[9], 0);
}

TEST(TextBytes, EveryByteSurvivesTheRoundTrip) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<std::uint8_t>(b);
    const QString text = BytesToText(&byte, 1);
    ASSERT_EQ(text.size(), 1);
    // Each of the 256 byte values maps to one printable character and back to the same byte.
    EXPECT_TRUE(text.at(0).isPrint()) << b;
    std::uint8_t back = 0;
    ASSERT_TRUE(CharToByte(text.at(0), back)) << b;
    EXPECT_EQ(back, byte);
  }
}

TEST(TextBytes, PolishLettersUseTheCentralEuropeanCodePage) {
  std::uint8_t out[6];
  // -1 means every character fitted; the sixth byte is padded with 0x20.
  ASSERT_EQ(TextToBytes(QStringLiteral("ąęłżź"), 6, out), -1);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 6), Bytes({0xB9, 0xEA, 0xB3, 0xBF, 0x9F, 0x20}));
  // Otherwise the result is the index of the first character with no byte, here 2.
  EXPECT_EQ(TextToBytes(QStringLiteral("ab中d"), 6, out), 2);
  EXPECT_EQ(TextToBytes(QStringLiteral("abcdefgh中"), 6, out), -1) << "cut text is not checked";
}

TEST(TextBytes, BcdTextAndPacking) {
  const std::uint8_t b[] = {0x00, 0x09, 0x10, 0xFF, 0x1A};
  EXPECT_EQ(BcdText(b, 5), QStringLiteral("000910FF1A"));
  std::uint8_t out[3] = {7, 7, 7};
  // -1 on success; 2 both for a non-digit at index 2 and for text only two characters long.
  EXPECT_EQ(PackBcd(QStringLiteral("123456"), 3, out), -1);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 3), Bytes({0x12, 0x34, 0x56}));
  EXPECT_EQ(PackBcd(QStringLiteral("12A456"), 3, out), 2);
  EXPECT_EQ(PackBcd(QStringLiteral("12"), 3, out), 2);
  EXPECT_EQ(out[0], 0x12) << "a refused pack leaves the output alone";
}

}  // namespace
