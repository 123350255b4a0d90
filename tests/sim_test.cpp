/*
 * Drives the simulated controller bus through the real request codec and the USB read and write
 * calls, and checks what the simulation decodes, stores and answers. The fixture's Send builds one
 * request, sends it with AddCheckParity and reads the reply with ReceiveRmvParity, so each call is
 * one logged exchange on the bus. Tests seed scales directly with AddScale and Scale::Write, then
 * read them back over the wire, inject faults or latency by exchange number, and check the bus
 * counters. The last two tests work without the fixture, on a bus of their own and on the demo
 * shop network.
 */
#include <time.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include "frames/catalogue.h"
#include "frames/codec.h"
#include "link/access_io_device.h"
#include "sim/demo_shop.h"
#include "support/sim_fixture.h"

namespace {

class SimulatedController : public SimTest {
 protected:
  // One exchange through the real codec, as a window makes it.
  FrameBuffer Send(Request r, ScaleTarget t, int index, int row = 0,
                   std::initializer_list<int> payload = {}) {
    FrameBuffer req{}, reply{};
    FillRequestHeader(req, r, t, index, row);
    // Payload bytes are placed from index 10 on, the same index where the tests read data out of
    // replies.
    int i = 10;
    for (int b : payload) req[i++] = static_cast<std::uint8_t>(b);
    // The request and reply lengths come from the request's Info, so each Send is exactly one
    // exchange in the bus log.
    AddCheckParity(req, Info(r).lastIndex);
    ReceiveRmvParity(reply, Info(r).replyLastIndex);
    return reply;
  }
};

TEST_F(SimulatedController, DecodesEscapedRequestsAsAPeerWould) {
  Send(Request::PluRowRead, {3, 1}, 125, 4);  // index byte 125 travels escaped
  const sim::Request& r = LastRequest();
  EXPECT_TRUE(r.wellFormed);
  EXPECT_EQ(r.index, 125);
  EXPECT_EQ(r.row, 4);
  // The decoded fields and the frame the simulation records must match what the codec meant to
  // send.
  EXPECT_EQ(r.frame, Bytes({3, 124, 124, 1, 0, 75, 1, 125, 0, 4, 50, 125}));
}

TEST_F(SimulatedController, RejectsBrokenFramesWithoutASuccessReply) {
  const std::vector<std::vector<int>> broken = {
      {3, 124, 124, 1, 0, 75, 1, 12, 0, 0, 0xA6, 125},  // checksum off by one
      {3, 124, 124, 1, 0, 75, 1, 12, 0, 0, 0xA7, 0},    // no terminator
      {3, 124, 124, 1, 0, 75, 1, 12, 126, 9, 0xA7, 125},  // escape of a non-mark
  };
  AddScale(3, 1);
  for (const auto& bytes : broken) {
    // Each broken frame goes out as a whole zero-padded 254-byte block, with no codec involved, so
    // the faults reach the bus unchanged.
    std::uint8_t block[254] = {};
    std::copy(bytes.begin(), bytes.end(), block);
    WriteUSBdevice(block, 254);
    std::uint8_t in[254] = {};
    ReadUSBdevice(in, 254);
    EXPECT_EQ(in[0], sim::kStatusFail);
  }
  // Every one of the three frames is counted as malformed, not just answered with a fail status.
  EXPECT_EQ(bus->MalformedCount(), 3);
}

TEST_F(SimulatedController, KeepsRecordsPerScaleAndAnswersFailWhereNoScaleStands) {
  AddScale(3, 1);
  AddScale(0, 129);
  Send(Request::KeyWrite, {3, 1}, 63, 0, {0x12, 0x34});
  FrameBuffer here = Send(Request::KeyRead, {3, 1}, 63);
  EXPECT_EQ(here[0], 0);
  EXPECT_EQ(here[10], 0x12);
  EXPECT_EQ(here[11], 0x34);
  FrameBuffer other = Send(Request::KeyRead, {0, 129}, 63);
  // A record written at one scale must not appear at another scale on a different channel and
  // address.
  EXPECT_EQ(other[10], 0) << "the other scale was not written";
  FrameBuffer absent = Send(Request::KeyRead, {2, 5}, 63);
  // No scale stands at channel 2, address 5, so the read is answered with a failure instead of
  // zeroed data.
  EXPECT_EQ(absent[0], REPLY_FAIL);
}

TEST_F(SimulatedController, BarcodeWriteOfTwelveKeepsTheRestOfTheTwentyFour) {
  sim::Scale& s = AddScale(3, 1);
  std::vector<std::uint8_t> full(24, 'x');
  // The record is first filled with 24 'x' bytes directly in the scale, so the read-back shows
  // which bytes the 12-byte write replaced.
  s.Write(REC_BARCODE, 2, 0, full);
  Send(Request::BarcodeWrite, {3, 1}, 2, 0, {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 'A', 'B'});
  FrameBuffer reply = Send(Request::BarcodeRead, {3, 1}, 2);
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(&reply[10]), 24),
            QByteArray("1234567890ABxxxxxxxxxxxx"));
}

TEST_F(SimulatedController, ClearEmptiesReceiptsAndOperationsOfThatScaleOnly) {
  sim::Scale& a = AddScale(3, 1);
  sim::Scale& b = AddScale(3, 2);
  for (sim::Scale* s : {&a, &b}) {
    s->Write(REC_RECEIPT, 0, 0, std::vector<std::uint8_t>(37, 0x11));
    s->Write(REC_OPERATION, 4, 0, std::vector<std::uint8_t>(16, 0x22));
  }
  FrameBuffer reply{};
  // The reply is prefilled with 0xEE so that a 125 at index 60 can only come from the answer, not
  // from what was already there.
  reply.fill(0xEE);
  FrameBuffer req{};
  FillRequestHeader(req, Request::ClearReceipts, {3, 1}, 0);
  // The frame is built by hand, with lengths 44 and 60 given directly instead of being taken from
  // Info.
  AddCheckParity(req, 44);
  ReceiveRmvParity(reply, 60);
  EXPECT_EQ(reply[60], 125) << "the clear is answered with a frame reaching index 60";
  EXPECT_FALSE(a.Has(REC_RECEIPT, 0));
  EXPECT_FALSE(a.Has(REC_OPERATION, 4));
  EXPECT_TRUE(b.Has(REC_RECEIPT, 0));
  FrameBuffer totals = Send(Request::ReceiptTotalsRead, {3, 1}, 0);
  // Receipt totals read through the codec after the clear are zero too.
  EXPECT_EQ(totals[10], 0);
}

TEST_F(SimulatedController, AlarmClearOnChannelFourIsAnswered) {
  // No scale is added here: the network itself answers the alarm clear and counts it.
  FrameBuffer reply = Send(Request::AlarmClear, {ALARM_CHANNEL, 1}, 1);
  EXPECT_EQ(reply[0], 0);
  EXPECT_EQ(bus->Network().AlarmClears(), 1);
}

TEST_F(SimulatedController, RepliesAreEscapedOnTheWire) {
  sim::Scale& s = AddScale(3, 1);
  s.Write(REC_KEY, 0, 0, {124, 126});
  FrameBuffer reply = Send(Request::KeyRead, {3, 1}, 0);
  EXPECT_EQ(reply[10], 124);
  EXPECT_EQ(reply[11], 126);
  const auto& in = bus->Log().back().in;
  // On the wire the reply holds 126 and 0 where the decoded reply holds 124 and 126, so the bytes
  // were escaped before sending.
  EXPECT_EQ(in[10], 126);
  EXPECT_EQ(in[11], 0);
}

TEST_F(SimulatedController, FaultsHitTheExchangeTheyAreSetFor) {
  struct Case {
    sim::Fault fault;
    const char* message;
  };
  const Case cases[] = {{sim::Fault::FailWrite, kMsgWriteFailed},
                        {sim::Fault::FailRead, kMsgReadFailed},
                        {sim::Fault::Silent, kMsgReadTimeout},
                        {sim::Fault::Vanish, kMsgWriteFailed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    bus->ClearFaults();
    const int next = bus->ExchangeCount();
    // The fault is set one exchange ahead, so the first Send must pass and only the second one
    // throws.
    bus->InjectFault(next + 1, c.fault);
    EXPECT_NO_THROW(Send(Request::KeyRead, {3, 1}, 0));
    EXPECT_THROW(
        {
          try {
            Send(Request::KeyRead, {3, 1}, 1);
          } catch (const DeviceFailure& f) {
            EXPECT_STREQ(f.what(), c.message);
            // Rethrowing lets EXPECT_THROW see the DeviceFailure after its message has been
            // checked.
            throw;
          }
        },
        DeviceFailure);
  }
  // Once vanished, it stays gone.
  std::uint8_t block[254] = {};
  EXPECT_THROW(ReadUSBdevice(block, 254), DeviceFailure);
}

TEST_F(SimulatedController, ShortAndGarbageRepliesStillComplete) {
  AddScale(3, 1);
  // No exchange has happened yet, so the two faults hit the first and the second Send.
  bus->InjectFault(0, sim::Fault::ShortReply);
  bus->InjectFault(1, sim::Fault::Garbage);
  FrameBuffer shortReply = Send(Request::PluRowRead, {3, 1}, 1);
  EXPECT_EQ(shortReply[7], 0) << "bytes past a short reply read as zero";
  Send(Request::PluRowRead, {3, 1}, 1);
  // Both faulty replies still finish their exchange, so the count reaches 2.
  EXPECT_EQ(bus->ExchangeCount(), 2);
}

TEST_F(SimulatedController, CountsARequestWrittenBeforeThePreviousReplyWasRead) {
  std::uint8_t block[254] = {3, 124, 124, 1, 0, 75, 1, 12, 0, 0, 0xA7, 125};
  WriteUSBdevice(block, 254);
  // The second write comes before any read, so the bus counts one interleaved request.
  WriteUSBdevice(block, 254);
  EXPECT_EQ(bus->InterleaveCount(), 1);
}

// The latency holds each reply back at least as long as asked (a deadline, never cut short),
// counts every wait, and a process run by a benchmark hands the total over in a file.
TEST_F(SimulatedController, LatencyIsWaitedInFullAndCounted) {
  AddScale(3, 1);
  Send(Request::KeyRead, {3, 1}, 0);
  EXPECT_EQ(bus->Waits(), 0);
  EXPECT_EQ(bus->WaitedNanos(), 0);
  EXPECT_EQ(bus->LastWakeNanos(), 0);
  bus->SetLatencyMicros(3000);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // The start time is taken before the first delayed exchange, so four sequential 3 ms waits must
  // end at least 12 ms later.
  const long long before = now.tv_sec * 1000000000LL + now.tv_nsec;
  for (int i = 0; i < 4; ++i) Send(Request::KeyRead, {3, 1}, i);
  EXPECT_EQ(bus->Waits(), 4);
  EXPECT_GE(bus->WaitedNanos(), 4 * 3000000LL);
  // The last wait ended after all four: a flow's part after its last reply starts there.
  clock_gettime(CLOCK_MONOTONIC, &now);
  EXPECT_GE(bus->LastWakeNanos(), before + 4 * 3000000LL);
  EXPECT_LE(bus->LastWakeNanos(), now.tv_sec * 1000000000LL + now.tv_nsec);
}

TEST(SimBusWaited, IsHandedOverInAFileWhenTheBusEnds) {
  const QString file = QDir::temp().filePath(QStringLiteral("sim-waited-%1").arg(QCoreApplication::applicationPid()));
  // The variable is set before the bus is made, and the file is read only after the bus has been
  // destroyed at the end of the inner scope.
  qputenv("TARVIX_SIM_WAITED_FILE", file.toLocal8Bit());
  long long waited = 0;
  long long busy = 0;
  {
    sim::SimBus other;
    other.SetLatencyMicros(1000);
    const HidHandle h = other.Open("/dev/hidraw-sim0");
    // The 13-byte report starts with a 0 ahead of the frame bytes, and Write must report all 13 as
    // written.
    const std::uint8_t report[13] = {0, 3, 124, 124, 1, 0, 75, 1, 12, 0, 0, 0xA7, 125};
    std::uint8_t in[254] = {};
    for (int i = 0; i < 3; ++i) {
      ASSERT_EQ(other.Write(h, report, sizeof report), 13);
      ASSERT_GT(other.Read(h, in, sizeof in, 100), 0);
    }
    waited = other.WaitedNanos();
    busy = other.BusyNanos();
  }
  // Its own work is timed apart from its waits, and is far less.
  EXPECT_GT(busy, 0);
  EXPECT_LT(busy, waited);
  qunsetenv("TARVIX_SIM_WAITED_FILE");
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  // The file's single line holds three, the waited total, three again and the busy total, matching
  // what the bus reported before it ended.
  EXPECT_EQ(written.readAll().trimmed(), QStringLiteral("3 %1 3 %2").arg(waited).arg(busy).toLatin1());
  written.remove();
}

TEST(DemoShop, HasScalesOnEveryChannelAndBothSides) {
  sim::ScaleNetwork net;
  sim::LoadDemoShop(net);
  bool channels[4] = {};
  bool sSide = false, tSide = false;
  for (auto [ch, addr] : sim::DemoShopScales()) {
    ASSERT_NE(net.Find(ch, addr), nullptr);
    channels[ch] = true;
    (addr > 128 ? sSide : tSide) = true;
    EXPECT_TRUE(net.Find(ch, addr)->Has(REC_PLU, 1, 0));
    EXPECT_TRUE(net.Find(ch, addr)->Has(REC_RECEIPT, 0));
  }
  EXPECT_TRUE(channels[0] && channels[1] && channels[2] && channels[3]);
  EXPECT_TRUE(sSide && tSide);
}

}  // namespace
