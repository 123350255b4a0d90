/*
 * Drives the key table of PldrPldwWindow against the simulated bus. There are 64 key entries, each
 * held as two BCD bytes at frame bytes 10 and 11 of a REC_KEY record; RcvRecord reads them and
 * SndRecord writes them. Each test checks the logged request frames through Channels and Indices,
 * the texts of the boxes, and the records kept by the home and away scales. A transfer yields
 * between its entries, so AtNextYield calls posted from bus->onRequest can change a box, the
 * selector or the window part way through a transfer.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <memory>

#include "link/access_io_device.h"
#include "tables/pldr_pldw_window.h"
#include "tables_fixture.h"

namespace {

class KeyTable : public TablesTest {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    window = std::make_unique<PldrPldwWindow>();
    window->show();
  }
  void TearDown() override {
    // The window goes before the base tear-down runs, the reverse of the order used in SetUp.
    window.reset();
    TablesTest::TearDown();
  }
  void StoreKey(sim::Scale* s, int entry, int b10, int b11) {
    // Stores a key in the simulated scale's REC_KEY record at this entry, field 0, as the two
    // bytes a read reply carries at 10 and 11.
    s->Write(REC_KEY, entry, 0, Bytes({b10, b11}));
  }
  QStringList Boxes() const {
    QStringList texts;
    // Box texts in entry order, 0 to kKeyEntries - 1, the same order the expected lists use.
    for (int k = 0; k < kKeyEntries; ++k) texts << window->KeyBox(k)->text();
    return texts;
  }

  std::unique_ptr<PldrPldwWindow> window;
};

TEST_F(KeyTable, WorkedFrames) {
  window->KeyBox(0)->setText("1234");
  Click(window->SndRecord);
  // Byte 0 is channel 3 of the home scale, bytes 5 and 6 hold the command and record type, byte 7
  // is entry 0, and bytes 10 and 11 are 18 and 52, that is 0x12 and 0x34 packed from "1234".
  EXPECT_EQ(Frames().at(0), Bytes({3, 124, 124, 1, 0, 76, 4, 0, 0, 0, 18, 52, 105, 125}));

  bus->ClearLog();
  Click(window->RcvRecord);
  // The log is cleared so the read's frames count from 0. Frame 63 is the last entry's request,
  // which carries no key bytes and so is two bytes shorter than a write frame.
  EXPECT_EQ(Frames().at(63), Bytes({3, 124, 124, 1, 0, 75, 4, 63, 0, 0, 113, 125}));
}

TEST_F(KeyTable, ReadShowsBcdTextOfReplyBytes10And11) {
  StoreKey(home, 0, 0x12, 0x34);
  StoreKey(home, 1, 0x00, 0x05);
  StoreKey(home, 2, 0xAB, 0x12);  // not BCD: shown as its hexadecimal digits
  StoreKey(home, 12, 0x01, 0x23);
  StoreKey(home, 44, 0x98, 0x76);
  StoreKey(home, 63, 0x99, 0x99);
  // Every box is set first, so each expected text, "0000" included, is shown to come from the
  // reply. Entries never stored read back as zero bytes.
  for (int k = 0; k < kKeyEntries; ++k) window->KeyBox(k)->setText("x");
  Click(window->RcvRecord);

  ASSERT_EQ(Frames().size(), 64u);
  EXPECT_EQ(Indices(), Range(0, 64));
  for (const auto& f : Frames()) {
    EXPECT_EQ(f[5], CMD_READ);
    EXPECT_EQ(f[6], REC_KEY);
  }
  QStringList want(64, QStringLiteral("0000"));
  want[0] = "1234";
  want[1] = "0005";
  want[2] = "AB12";
  want[12] = "0123";
  want[44] = "9876";
  want[63] = "9999";
  EXPECT_EQ(Boxes(), want);
  // Once the read ends the button is back to its face colour, not left busy red.
  EXPECT_TRUE(IsFaceColour(window->RcvRecord));
}

TEST_F(KeyTable, WritePadsWithZerosInFrontAndLeavesThePaddedText) {
  struct Case {
    int entry;
    const char* box;
    int b10, b11;
    const char* after;
  };
  // A short text gets leading zeros: "7" goes out as 0x00 0x07 and the box then reads "0007". An
  // empty box is key 0000.
  const Case cases[] = {{0, "", 0x00, 0x00, "0000"},  {1, "7", 0x00, 0x07, "0007"},
                        {2, "123", 0x01, 0x23, "0123"}, {32, "1234", 0x12, 0x34, "1234"},
                        {63, "9", 0x00, 0x09, "0009"}};
  for (const Case& c : cases) window->KeyBox(c.entry)->setText(c.box);
  Click(window->SndRecord);

  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 64u);
  EXPECT_EQ(Indices(), Range(0, 64));
  for (const Case& c : cases) {
    const auto& f = frames[c.entry];
    ASSERT_EQ(f.size(), 14u);
    EXPECT_EQ(f[5], CMD_WRITE);
    EXPECT_EQ(f[6], REC_KEY);
    EXPECT_EQ(f[10], c.b10) << c.entry;
    EXPECT_EQ(f[11], c.b11) << c.entry;
    EXPECT_EQ(window->KeyBox(c.entry)->text(), QLatin1String(c.after));
    EXPECT_EQ(home->Read(REC_KEY, c.entry, 0), Bytes({c.b10, c.b11}));
  }
  // Boxes the test never set are padded too, so the write pads all 64 boxes and not only the typed
  // ones.
  EXPECT_EQ(window->KeyBox(40)->text(), QStringLiteral("0000"));  // untouched empty box
  EXPECT_TRUE(IsFaceColour(window->SndRecord));
}

TEST_F(KeyTable, WriteThenReadShowsTheSameKeys) {
  // The keys k*157 mod 10000 give texts of one to four digits; entry 10 is 1570.
  for (int k = 0; k < kKeyEntries; ++k) window->KeyBox(k)->setText(QString::number(k * 157 % 10000));
  Click(window->SndRecord);
  // Taken after the write, so the expected texts are the zero-padded ones, such as "0157" for
  // entry 1.
  const QStringList written = Boxes();
  // The boxes are cleared so that what the read shows cannot be left over from the write.
  for (int k = 0; k < kKeyEntries; ++k) window->KeyBox(k)->clear();
  Click(window->RcvRecord);
  EXPECT_EQ(Boxes(), written);
  EXPECT_EQ(window->KeyBox(10)->text(), QStringLiteral("1570"));
}

TEST_F(KeyTable, TypingStopsAtFourCharacters) {
  // Typing six characters leaves only the first four in the box.
  QTest::keyClicks(window->KeyBox(5), "123456");
  EXPECT_EQ(window->KeyBox(5)->text(), QStringLiteral("1234"));
}

struct BadKey {
  int entry;
  QString text;
  const char* names;  // what the message must name
};

// Names a case in the test output by its entry and its text.
void PrintTo(const BadKey& c, std::ostream* os) { *os << "entry " << c.entry << " \"" << c.text.toStdString() << '"'; }

class KeyTableBadBox : public KeyTable, public ::testing::WithParamInterface<BadKey> {};

TEST_P(KeyTableBadBox, SendsNothingAndNamesTheKeyPosition) {
  const BadKey& c = GetParam();
  // Box 1 holds a valid short key so that a refused write can be seen to pad nothing. It stays
  // "7", so padding happens only after every box has passed.
  window->KeyBox(1)->setText("7");
  window->KeyBox(c.entry)->setText(c.text);
  bool redWhileRefused = false;
  // The sink still records the message, and it also samples the button's colour while the refusal
  // is shown.
  SetRefusalSink([&](QWidget*, const QString& m) {
    refusals << m;
    redWhileRefused = !IsFaceColour(window->SndRecord);
  });
  Click(window->SndRecord);

  EXPECT_TRUE(Frames().empty());
  EXPECT_FALSE(redWhileRefused);  // a refusal is no transfer
  ASSERT_EQ(refusals.size(), 1);
  // Entries 0–31 are upper keys 1–32 and entries 32–63 are lower keys 1–32. Entry 50 is therefore
  // named "Klawisz 19, dolne", from 50 - 32 + 1.
  EXPECT_TRUE(refusals[0].startsWith(QString::fromUtf8(c.names))) << refusals[0].toStdString();
  EXPECT_EQ(window->KeyBox(1)->text(), QStringLiteral("7"));  // nothing padded
  EXPECT_EQ(window->KeyBox(c.entry)->text(), c.text);
  EXPECT_TRUE(IsFaceColour(window->SndRecord));
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, KeyTableBadBox,
    ::testing::Values(BadKey{0, "AB12", "Klawisz 1, górne"}, BadKey{31, "12a", "Klawisz 32, górne"},
                      BadKey{32, " 12", "Klawisz 1, dolne"}, BadKey{44, "1.5", "Klawisz 13, dolne"},
                      BadKey{63, "-1", "Klawisz 32, dolne"},
                      BadKey{20, QStringLiteral("١٢"), "Klawisz 21, górne"},
                      BadKey{50, "12345", "Klawisz 19, dolne"}),
    [](const auto& info) { return "entry" + std::to_string(info.param.entry); });

TEST_F(KeyTable, FirstBadBoxIsNamedWhenThereAreSeveral) {
  // Box 60 is set before box 33, yet the lower entry, 33 (lower key 2), is the one named, because
  // the boxes are checked in entry order.
  window->KeyBox(60)->setText("x");
  window->KeyBox(33)->setText("y");
  Click(window->SndRecord);
  EXPECT_TRUE(Frames().empty());
  ASSERT_EQ(refusals.size(), 1);
  EXPECT_TRUE(refusals[0].startsWith(QStringLiteral("Klawisz 2, dolne"))) << refusals[0].toStdString();
}

TEST_F(KeyTable, NonBcdValueLeftByAReadIsNotWritten) {
  // 0x0A is not a pair of BCD digits, so the read shows "0A00" and the write that follows must
  // refuse that box.
  StoreKey(home, 7, 0x0A, 0x00);
  Click(window->RcvRecord);
  ASSERT_EQ(window->KeyBox(7)->text(), QStringLiteral("0A00"));
  bus->ClearLog();
  Click(window->SndRecord);
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(refusals.size(), 1);
}

TEST_F(KeyTable, BoxSpoiledDuringTheWriteStopsItBeforeThatEntry) {
  // After exchange 9 (counted from 0), box 40 is spoiled at the next yield. Entries 0–39 still go
  // out and the write stops before 40, named "Klawisz 9, dolne" (40 - 32 + 1). Box 40 was empty
  // and valid when the write began, so it is checked again before its own entry is sent.
  bus->onRequest = [&](int n, const sim::Request&) {
    if (n == 9) AtNextYield([&] { window->KeyBox(40)->setText("AB"); });
  };
  Click(window->SndRecord);
  EXPECT_EQ(Indices(), Range(0, 40));
  ASSERT_EQ(refusals.size(), 1);
  EXPECT_TRUE(refusals[0].startsWith(QStringLiteral("Klawisz 9, dolne"))) << refusals[0].toStdString();
  EXPECT_TRUE(IsFaceColour(window->SndRecord));
}

TEST_F(KeyTable, SelectorChangeBetweenEntriesOfAWriteSendsTheRestToTheNewScale) {
  for (int k = 0; k < kKeyEntries; ++k) window->KeyBox(k)->setText(QString::number(k));
  // Exchange 5 carries entry 5. The selector then moves to index 0, which addresses channel 0
  // where the away scale is, so entries 0–5 go to channel 3 and entries 6–63 go to channel 0.
  bus->onRequest = [&](int n, const sim::Request&) {
    if (n == 5) AtNextYield([&] { window->Selector()->Channel->setCurrentIndex(0); });
  };
  Click(window->SndRecord);
  std::vector<int> want(64, 0);
  for (int k = 0; k <= 5; ++k) want[k] = 3;
  EXPECT_EQ(Channels(), want);
  EXPECT_EQ(Indices(), Range(0, 64));
  // Each scale holds only the entries that were sent to it: entry 5 on home, entry 6 on away.
  EXPECT_EQ(home->Read(REC_KEY, 5, 0), Bytes({0x00, 0x05}));
  EXPECT_FALSE(away->Has(REC_KEY, 5));
  EXPECT_EQ(away->Read(REC_KEY, 6, 0), Bytes({0x00, 0x06}));
  EXPECT_FALSE(home->Has(REC_KEY, 6));
}

TEST_F(KeyTable, SelectorChangeDuringAReadSendsTheRestToTheNewScale) {
  StoreKey(away, 63, 0x42, 0x42);
  bus->onRequest = [&](int n, const sim::Request&) {
    if (n == 30) AtNextYield([&] { window->Selector()->Channel->setCurrentIndex(0); });
  };
  Click(window->RcvRecord);
  std::vector<int> want(64, 0);
  for (int k = 0; k <= 30; ++k) want[k] = 3;
  EXPECT_EQ(Channels(), want);
  // The read goes on at the away scale after entry 30, so box 63 shows away's 0x42 0x42.
  EXPECT_EQ(window->KeyBox(63)->text(), QStringLiteral("4242"));
}

TEST_F(KeyTable, WriteHasNoYieldBeforeItsFirstEntryAndReadHasOne) {
  // The change is posted before the click. A write sends entry 0 before its first yield, so entry
  // 1 is the first to reach the new channel. A read yields before entry 0, so its first request
  // already goes to channel 1.
  AtNextYield([&] { window->Selector()->Channel->setCurrentIndex(0); });
  Click(window->SndRecord);
  EXPECT_EQ(Channels().at(0), 3);  // the queued change waited for the yield after entry 0
  EXPECT_EQ(Channels().at(1), 0);

  bus->ClearLog();
  AtNextYield([&] { window->Selector()->Channel->setCurrentIndex(1); });
  Click(window->RcvRecord);
  EXPECT_EQ(Channels().at(0), 1);
}

TEST_F(KeyTable, SecondWriteClickedDuringAWriteRunsWholeBetweenTwoEntries) {
  bus->onRequest = [&](int n, const sim::Request&) {
    // A second click at the yield after entry 10 runs all 64 of its own entries before the first
    // write sends entry 11, and the bus counts no interleaving.
    if (n == 10) AtNextYield([&] { Click(window->SndRecord); });
  };
  Click(window->SndRecord);
  std::vector<int> want = Range(0, 11);
  for (int k : Range(0, 64)) want.push_back(k);
  for (int k : Range(11, 64)) want.push_back(k);
  EXPECT_EQ(Indices(), want);
  EXPECT_EQ(bus->InterleaveCount(), 0);
  EXPECT_TRUE(IsFaceColour(window->SndRecord));
}

TEST_F(KeyTable, ClosingTheWindowDuringAWriteLetsTheWriteFinishThenDiscardsIt) {
  // The window is taken out of the unique_ptr so TearDown does not delete it. The QPointer turns
  // null only once the window is really deleted.
  QPointer<PldrPldwWindow> w = window.release();
  bus->onRequest = [&](int n, const sim::Request&) {
    // Closing the window at the yield after exchange 3 does not cut the write short: all 64 frames
    // still go out.
    if (n == 3) AtNextYield([&] { w->close(); });
  };
  Click(w->SndRecord);
  EXPECT_EQ(Frames().size(), 64u);
  ASSERT_FALSE(w.isNull());
  // After the write finishes, the window is only marked discarded; it still exists until the
  // posted deferred deletes are run.
  EXPECT_TRUE(w->Discarded());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());
}

TEST_F(KeyTable, DeviceFailureDuringAWriteEndsTheProgramWithItsMessage) {
  // The block runs in a child program, as set by the death test style at start-up. The presenter
  // prints the message to stderr, where EXPECT_EXIT matches it against kMsgWriteFailed and expects
  // exit code 1.
  EXPECT_EXIT(
      {
        SetDeviceErrorPresenter([](const std::string& m) { fprintf(stderr, "%s\n", m.c_str()); });
        bus->InjectFault(7, sim::Fault::FailWrite);
        Click(window->SndRecord);
      },
      ::testing::ExitedWithCode(1), kMsgWriteFailed);
}

// The scale stops answering at some entry: the read changes no box and asks no further
// entry, the write sends no entry after it; the message names the scale and how far it got.
struct SilentKey {
  int entry;  // the first entry the scale does not answer
  // The outcome the message ends with, telling how much of the write got through.
  const char* writeOutcome;
};

void PrintTo(const SilentKey& c, std::ostream* os) { *os << "entry " << c.entry; }

class KeyTableSilentScale : public KeyTable, public ::testing::WithParamInterface<SilentKey> {};

TEST_P(KeyTableSilentScale, ReadChangesNoBoxAndStopsAtTheUnansweredEntry) {
  for (int e = 0; e < kKeyEntries; ++e) {
    // The scale and the boxes get different values, so a read that changed any box would differ
    // from the Shown snapshot. Key byte 11 is the entry number.
    StoreKey(home, e, 0x12, e);
    window->KeyBox(e)->setText(QString::number(e));
  }
  ReadFromSilentHome(window.get(), GetParam().entry);
}

TEST_P(KeyTableSilentScale, WriteSendsNoEntryAfterTheUnansweredOne) {
  for (int e = 0; e < kKeyEntries; ++e) window->KeyBox(e)->setText(QString::number(e));
  WriteToSilentHome(window.get(), GetParam().entry, GetParam().writeOutcome);
}

// Silence starts at the first, a middle and the last entry. The write outcome counts entries 0 to
// k - 1 as written, and none when k is 0.
INSTANTIATE_TEST_SUITE_P(FirstMiddleLast, KeyTableSilentScale,
                         ::testing::Values(SilentKey{0, "Klawisze: nic nie zapisano, reszty nie wysłano."},
                                           SilentKey{31, "Klawisze: zapisano wpisy 0–30 z 64, reszty nie wysłano."},
                                           SilentKey{63, "Klawisze: zapisano wpisy 0–62 z 64, reszty nie wysłano."}),
                         [](const auto& info) { return "entry" + std::to_string(info.param.entry); });

// The scale named is the one of the frame that failed, even when the selector moved
// to it during the write.
TEST_F(KeyTable, MessageNamesTheScaleTheUnansweredFrameWentTo) {
  // After entry 5 the selector moves to channel 1, where no scale answers. Entries 0–5 go to
  // channel 3, entry 6 goes to channel 1, and nothing follows.
  bus->onRequest = [&](int n, const sim::Request&) {
    if (n == 5) AtNextYield([&] { window->Selector()->Channel->setCurrentIndex(1); });  // no scale there
  };
  Click(window->SndRecord);
  std::vector<int> want(7, 3);
  want[6] = 1;
  EXPECT_EQ(Channels(), want);
  // The scale is named by the failing frame's channel, shown one higher than its byte: channel
  // byte 1 is "kanał 2", just as byte 3 is "kanał 4" for the home scale.
  EXPECT_EQ(refusals,
            QStringList{QStringLiteral("Waga T1 (kanał 2) nie odpowiada – Klawisze: zapisano wpisy 0–5 z 64, reszty nie wysłano.")});
}

}  // namespace
