/*
 * Runs the same read and write checks on the three text table windows through a parameterised
 * fixture, against the simulated scale and bus that TablesTest provides. A read sends one 12-byte
 * request per entry and puts all 24 stored characters into its box. A write checks every box
 * before the first frame, sends the first W characters of each entry, then appends 24 spaces to
 * every box. Further suites cover a scale that stops answering at a chosen entry, and exact frames
 * whose checksum byte makes the bytes from index 3 on sum to a multiple of 256.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <functional>
#include <memory>

#include "frames/codec.h"
#include "frames/text_bytes.h"
#include "link/access_io_device.h"
#include "tables/text_table_window.h"
#include "tables_fixture.h"

namespace {

// One parameter per text table: a printable name, the member description the window uses, and a
// factory whose result the fixture takes ownership of.
struct Member {
  const char* name;
  const TextTableMember* member;
  std::function<TextTableWindow*()> make;
};

// gtest uses this overload to print a parameter, so failures show the member name rather than raw
// bytes.
void PrintTo(const Member& m, std::ostream* os) { *os << m.name; }

const Member kMembers[] = {
    {"HeaderLines", &kHeaderLines, [] { return new CarCawWindow; }},
    {"BarcodeSettings", &kBarcodeSettings, [] { return new CbrCbwWindow; }},
    {"GroupNames", &kGroupNames, [] { return new FamrFamwWindow; }},
};

// Fills a width-wide run with spaces, then converts the text into it; the test fails unless
// TextToBytes returns -1 for the given text.
std::vector<std::uint8_t> TextBytes(const QString& text, int width) {
  std::vector<std::uint8_t> bytes(width, ' ');
  EXPECT_EQ(TextToBytes(text, width, bytes.data()), -1);
  return bytes;
}

class TextTable : public TablesTest, public ::testing::WithParamInterface<Member> {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    // Each test gets a fresh, shown window of the parameter's type; TearDown deletes it before the
    // base fixture tears down.
    window.reset(GetParam().make());
    window->show();
  }
  void TearDown() override {
    window.reset();
    TablesTest::TearDown();
  }
  const TextTableMember& M() const { return *GetParam().member; }
  // The record type comes from the read description, while N() is the last index of the write
  // frame.
  std::uint8_t Type() const { return Info(M().read).recordType; }
  // W is how many characters a write sends per entry; a barcode write sends 12.
  int W() const { return M().written; }
  int N() const { return Info(M().write).lastIndex; }
  // What the scale keeps for an entry: 24 text bytes, then 8 spare ones for 32-byte records.
  int StoredSize() const { return sim::RecordSize(Type()); }

  std::unique_ptr<TextTableWindow> window;
};

TEST_P(TextTable, ReadPutsTheTwentyFourReplyCharactersIntoEveryBoxUntrimmed) {
  std::vector<QString> want;
  for (int k = 0; k < M().entries; ++k) {
    // Distinct per entry, with trailing spaces, a control byte and a Polish letter.
    std::vector<std::uint8_t> record(StoredSize(), 0x5A);  // spare bytes that must not show
    const QString text = QStringLiteral("wpis %1 ą").arg(k);
    auto bytes = TextBytes(text, 24);
    // Byte 20 becomes 0x07, so a control character must reach the box; want is built from the same
    // bytes by BytesToText.
    bytes[20] = 0x07;
    std::copy(bytes.begin(), bytes.end(), record.begin());
    home->Write(Type(), k, 0, record);
    want.push_back(BytesToText(bytes.data(), 24));
    window->Box(k)->setText(QStringLiteral("old"));
  }
  Click(window->RcvRecord);

  // There is exactly one request per entry, asked in order from 0 to entries - 1.
  ASSERT_EQ(Frames().size(), static_cast<std::size_t>(M().entries));
  EXPECT_EQ(Indices(), Range(0, M().entries));
  for (const auto& f : Frames()) {
    EXPECT_EQ(f.size(), 12u);  // read requests end at index 11
    EXPECT_EQ(f[5], CMD_READ);
    EXPECT_EQ(f[6], Type());
  }
  for (int k = 0; k < M().entries; ++k) {
    EXPECT_EQ(window->Box(k)->text(), want[k]) << k;
    // Barcode settings write only 12 characters, yet they still show all 24 read characters.
    EXPECT_EQ(window->Box(k)->text().size(), 24);  // barcode settings too
  }
  // After the transfer the button is back in its face colour.
  EXPECT_TRUE(IsFaceColour(window->RcvRecord));
}

TEST_P(TextTable, WriteSendsTheFirstWCharactersAndLeavesEveryBoxPadded) {
  const int last = M().entries - 1;
  std::vector<QString> texts(M().entries);
  // The cases are an empty box, Polish letters, and 30 characters, more than any W, whose tail is
  // cut rather than refused.
  texts[0] = "";  // empty: W spaces
  texts[1] = QStringLiteral("Żółty ser");
  texts[last] = QString(30, 'x');  // longer than any W: cut
  for (int k = 0; k < M().entries; ++k) window->Box(k)->setText(texts[k]);
  Click(window->SndRecord);

  ASSERT_EQ(Frames().size(), static_cast<std::size_t>(M().entries));
  EXPECT_EQ(Indices(), Range(0, M().entries));
  std::vector<std::vector<std::uint8_t>> first = Frames();
  for (int k = 0; k < M().entries; ++k) {
    const auto& f = first[k];
    ASSERT_EQ(f.size(), static_cast<std::size_t>(N() + 1)) << k;
    EXPECT_EQ(f[5], CMD_WRITE);
    EXPECT_EQ(f[6], Type());
    const auto bytes = TextBytes(texts[k], W());
    // Text starts at offset 10 and takes W bytes; zeros fill 10 + W to N() - 2, N() - 1 holds the
    // checksum and N() holds FRAME_END. For a header line, 10 + 24 + 8 spare bytes put the
    // checksum at 42 and N() at 43.
    EXPECT_EQ(std::vector<std::uint8_t>(f.begin() + 10, f.begin() + 10 + W()), bytes) << k;
    for (int i = 10 + W(); i <= N() - 2; ++i) EXPECT_EQ(f[i], 0) << "spare byte " << i;
    EXPECT_EQ(f[N()], FRAME_END);
  }
  const QString spaces(24, QLatin1Char(' '));
  EXPECT_EQ(window->Box(0)->text(), spaces);
  EXPECT_EQ(window->Box(1)->text(), QStringLiteral("Żółty ser") + spaces);
  EXPECT_TRUE(IsFaceColour(window->SndRecord));

  // A second write sends the same bytes and makes every box 24 characters longer.
  bus->ClearLog();
  Click(window->SndRecord);
  // ClearLog left only this write's frames. The first write's padding lies past W characters, and
  // the 30-x box is cut at W, so the bytes sent are identical.
  EXPECT_EQ(Frames(), first);
  EXPECT_EQ(window->Box(0)->text(), spaces + spaces);
  EXPECT_EQ(window->Box(1)->text(), QStringLiteral("Żółty ser") + spaces + spaces);
  EXPECT_EQ(window->Box(last)->text(), QString(30, 'x') + spaces + spaces);
}

TEST_P(TextTable, WriteThenReadShowsTheSameTexts) {
  std::vector<QString> texts;
  for (int k = 0; k < M().entries; ++k) {
    texts.push_back(QStringLiteral("Łąka %1").arg(k).left(W()));
    window->Box(k)->setText(texts.back());
  }
  Click(window->SndRecord);
  for (int k = 0; k < M().entries; ++k) window->Box(k)->clear();
  Click(window->RcvRecord);
  for (int k = 0; k < M().entries; ++k)
    EXPECT_EQ(window->Box(k)->text(), texts[k].leftJustified(24, QLatin1Char(' '))) << k;
}

TEST_P(TextTable, EveryByteValueReadAndWrittenBackReachesTheScaleUnchanged) {
  // Each round covers entries * W consecutive byte values; six header entries of 24 cover 144
  // values, so two rounds pass 255 and wrap through % 256.
  const int perRound = M().entries * W();
  for (int start = 0; start < 256; start += perRound) {
    std::vector<std::vector<std::uint8_t>> stored;
    for (int k = 0; k < M().entries; ++k) {
      std::vector<std::uint8_t> record(StoredSize(), 0);
      for (int i = 0; i < 24; ++i)
        record[i] = static_cast<std::uint8_t>(i < W() ? (start + k * W() + i) % 256 : 'q');
      home->Write(Type(), k, 0, record);
      stored.push_back(record);
    }
    Click(window->RcvRecord);
    Click(window->SndRecord);
    // Any refusal means some byte value read back could not be written; the join lists every
    // message.
    ASSERT_TRUE(refusals.isEmpty()) << refusals.join("; ").toStdString();
    for (int k = 0; k < M().entries; ++k)
      EXPECT_EQ(home->Read(Type(), k, 0), stored[k]) << "entry " << k << " from byte " << start;
  }
}

TEST_P(TextTable, UnsendableCharacterRefusesTheWholeWriteBeforeTheFirstFrame) {
  const int last = M().entries - 1;
  window->Box(0)->setText("fine");
  window->Box(last)->setText(QStringLiteral("a→b"));
  bool redWhileRefused = false;
  // The sink records the refusal and samples the send button's colour at the moment the message is
  // shown.
  SetRefusalSink([&](QWidget*, const QString& m) {
    refusals << m;
    redWhileRefused = !IsFaceColour(window->SndRecord);
  });
  Click(window->SndRecord);

  // The bad character is in the last box, yet no frame goes out even for the earlier entries,
  // because every box is checked before sending starts.
  EXPECT_TRUE(Frames().empty());
  EXPECT_FALSE(redWhileRefused);  // a refusal is no transfer
  ASSERT_EQ(refusals.size(), 1);
  // The refusal names the box by its label text in „” quotes and shows the offending character.
  EXPECT_TRUE(refusals[0].contains(QStringLiteral("„%1”").arg(window->LabelText(last)))) << refusals[0].toStdString();
  EXPECT_TRUE(refusals[0].contains(QStringLiteral("→")));
  EXPECT_EQ(window->Box(0)->text(), QStringLiteral("fine"));  // nothing padded
  EXPECT_TRUE(IsFaceColour(window->SndRecord));
}

// A write appends 24 spaces to every box and a read may fill it to the brim: the box
// still shows the start of its text, not the spaces at its end.
TEST_P(TextTable, BoxesShowTheStartOfTheirTextAfterWritesAndReads) {
  const int last = M().entries - 1;
  const QString line = QStringLiteral("Sklep Pod Lipą");
  window->Box(0)->setText(line);
  window->Box(last)->setText(line);
  auto showsStart = [&](const char* after) {
    for (int k : {0, last}) {
      SCOPED_TRACE(after);
      QLineEdit* box = window->Box(k);
      // Only W characters of the line survive a round trip; for barcode settings that is the first
      // 12, so only line.left(W()) is required.
      EXPECT_TRUE(box->text().startsWith(line.left(W()))) << k;  // a barcode write sends 12
      // A cursor at 0 whose rectangle lies in the left quarter of the box shows the view is
      // scrolled to the start of the text.
      EXPECT_EQ(box->cursorPosition(), 0) << k;
      // The cursor at the text's first character stands at the box's left edge, so
      // the box is not scrolled towards the end of the text.
      EXPECT_LT(box->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), box->width() / 4) << k;
    }
  };
  Click(window->SndRecord);
  Click(window->SndRecord);
  // Each of the two writes added 24 spaces.
  ASSERT_EQ(window->Box(0)->text(), line + QString(48, QLatin1Char(' ')));
  showsStart("two writes");
  Click(window->RcvRecord);
  showsStart("a read");
}

// A paste longer than the typing limit keeps its first characters, as a text box with
// a length limit does.
TEST_P(TextTable, PasteIsCutToTheTypingLimit) {
  QLineEdit* box = window->Box(1);
  box->setFocus();
  const QString pasted = QStringLiteral("0123456789abcdefghijklmnopqrstuvwxyz");
  QGuiApplication::clipboard()->setText(pasted);
  QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
  // The clipboard text is longer than any typing limit, so only its first typingLimit characters
  // arrive.
  EXPECT_EQ(box->text(), pasted.left(M().typingLimit));
  // Into a box that already holds text the paste fills what is left.
  box->setText(QStringLiteral("ab"));
  box->setFocus();
  box->end(false);
  QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
  // With "ab" already in the box and the cursor at the end, only typingLimit - 2 pasted characters
  // fit.
  EXPECT_EQ(box->text(), QStringLiteral("ab") + pasted.left(M().typingLimit - 2));
}

// A character beyond 16 bits is named whole in the refusal, at its place as typed.
TEST_P(TextTable, CharacterBeyondSixteenBitsIsNamedWhole) {
  // This character takes two UTF-16 units, yet the refusal quotes it as one character and puts it
  // at position 3, after a and b.
  const QString apple = QString::fromUtf8("\xF0\x9F\x8D\x8E");
  window->Box(2)->setText(QStringLiteral("ab") + apple + QStringLiteral("cd"));
  Click(window->SndRecord);
  EXPECT_TRUE(Frames().empty());
  ASSERT_EQ(refusals.size(), 1);
  EXPECT_TRUE(refusals[0].contains(QStringLiteral("„%1”").arg(apple))) << refusals[0].toStdString();
  EXPECT_TRUE(refusals[0].contains(QStringLiteral("pozycji 3"))) << refusals[0].toStdString();
  EXPECT_TRUE(refusals[0].contains(QStringLiteral("„%1”").arg(window->LabelText(2)))) << refusals[0].toStdString();
}

TEST_P(TextTable, TextSpoiledDuringTheYieldBeforeTheFirstEntryIsRefusedTooAndNothingIsSent) {
  // The callback runs at the yield the write makes before its first entry, and the text changed
  // there is still checked, so the write is refused.
  AtNextYield([&] { window->Box(0)->setText(QStringLiteral("ok ✓")); });
  Click(window->SndRecord);
  EXPECT_TRUE(Frames().empty());
  ASSERT_EQ(refusals.size(), 1);
  EXPECT_TRUE(refusals[0].contains(QStringLiteral("„%1”").arg(window->LabelText(0))));
  EXPECT_EQ(window->Box(0)->text(), QStringLiteral("ok ✓"));
  EXPECT_TRUE(IsFaceColour(window->SndRecord));
}

TEST_P(TextTable, SelectorChangeDuringAReadSendsTheRemainingFramesToTheNewScale) {
  AddScale(1, 1);  // a scale that does not answer would end the read
  // Queued before the click: the yield before the first entry runs it.
  AtNextYield([&] { window->Selector()->Channel->setCurrentIndex(1); });
  bus->onRequest = [&](int n, const sim::Request&) {
    if (n == 1) AtNextYield([&] { window->Selector()->Channel->setCurrentIndex(0); });
  };
  Click(window->RcvRecord);
  // The first yield switches to channel 1; after request 1 a switch back to 0 is queued, so
  // requests 0 and 1 go to channel 1 and all later ones to channel 0, while entry indices still
  // run 0 to entries - 1.
  std::vector<int> want(M().entries, 0);
  want[0] = want[1] = 1;
  EXPECT_EQ(Channels(), want);
  EXPECT_EQ(Indices(), Range(0, M().entries));
}

TEST_P(TextTable, WriteYieldsOnlyBeforeItsFirstEntry) {
  // Queued before the click: the yield before the first entry runs it.
  AtNextYield([&] { window->Selector()->Channel->setCurrentIndex(0); });
  // Queued during the first exchange: no yield follows until the write has ended.
  bus->onRequest = [&](int n, const sim::Request&) {
    if (n == 0) AtNextYield([&] { window->Selector()->Channel->setCurrentIndex(1); });
  };
  Click(window->SndRecord);
  // The switch queued during request 0 does not run while the write goes on, so every entry goes
  // to channel 0; Settle then runs it, and the selector shows channel 1.
  EXPECT_EQ(Channels(), std::vector<int>(M().entries, 0));
  Settle();
  EXPECT_EQ(window->Selector()->ChannelByte(), 1);
}

TEST_P(TextTable, SecondReadClickedDuringAReadRunsWholeBetweenTwoExchanges) {
  for (int k = 0; k < M().entries; ++k) home->Write(Type(), k, 0, TextBytes(QString::number(k), 24));
  bus->onRequest = [&](int n, const sim::Request&) {
    // The second click, queued after request 1, runs at the next yield and reads every entry from
    // 0; the first read then resumes at entry 2, and InterleaveCount 0 confirms that no exchange
    // began before the previous one ended.
    if (n == 1) AtNextYield([&] { Click(window->RcvRecord); });
  };
  Click(window->RcvRecord);
  std::vector<int> want = {0, 1};
  for (int k = 0; k < M().entries; ++k) want.push_back(k);
  for (int k = 2; k < M().entries; ++k) want.push_back(k);
  EXPECT_EQ(Indices(), want);
  EXPECT_EQ(bus->InterleaveCount(), 0);
  EXPECT_TRUE(IsFaceColour(window->RcvRecord));
  for (int k = 0; k < M().entries; ++k)
    EXPECT_EQ(window->Box(k)->text(), QString::number(k).leftJustified(24, QLatin1Char(' ')));
}

TEST_P(TextTable, ClosingTheWindowDuringAReadLetsTheReadFinishThenDiscardsIt) {
  // The fixture gives up ownership so that closing can delete the window; the QPointer turns null
  // once it is deleted.
  QPointer<TextTableWindow> w = window.release();
  bus->onRequest = [&](int n, const sim::Request&) {
    if (n == 0) AtNextYield([&] { w->close(); });
  };
  Click(w->RcvRecord);
  // Closing after request 0 does not stop the read, so every entry is still asked.
  EXPECT_EQ(Frames().size(), static_cast<std::size_t>(M().entries));
  ASSERT_FALSE(w.isNull());
  EXPECT_TRUE(w->Discarded());
  // The discarded window is deleted only when deferred-delete events are processed, which this
  // call forces.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(w.isNull());
}

TEST_P(TextTable, ZamknijDuringAReadHidesTheWindowAndTheReadGoesOn) {
  bus->onRequest = [&](int n, const sim::Request&) {
    // Unlike close above, TheEnd hides the window and does not discard it.
    if (n == 0) AtNextYield([&] { Click(window->TheEnd); });
  };
  Click(window->RcvRecord);
  EXPECT_EQ(Frames().size(), static_cast<std::size_t>(M().entries));
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->Discarded());
}

TEST_P(TextTable, NoFrameWhileAListOfTheSelectorHasNoChosenItem) {
  // With no item chosen in SecTerm, each of the two clicks is refused once and no frame is sent.
  window->Selector()->SecTerm->setCurrentIndex(-1);
  Click(window->RcvRecord);
  Click(window->SndRecord);
  EXPECT_TRUE(Frames().empty());
  EXPECT_EQ(refusals.size(), 2);
}

INSTANTIATE_TEST_SUITE_P(Members, TextTable, ::testing::ValuesIn(kMembers),
                         [](const auto& info) { return std::string(info.param.name); });

// The scale stops answering at some entry: the read changes no box and asks no further
// entry, the write sends no entry after it; the message names the scale and how far it got.
struct SilentEntry {
  const Member* member;
  int entry;  // the first entry the scale does not answer
  const char* writeOutcome;
};

// Names each case by its member and the entry at which the scale goes silent.
void PrintTo(const SilentEntry& c, std::ostream* os) { *os << c.member->name << " entry " << c.entry; }

class TextTableSilentScale : public TablesTest, public ::testing::WithParamInterface<SilentEntry> {
 protected:
  void SetUp() override {
    TablesTest::SetUp();
    window.reset(GetParam().member->make());
    window->show();
  }
  void TearDown() override {
    window.reset();
    TablesTest::TearDown();
  }
  std::unique_ptr<TextTableWindow> window;
};

TEST_P(TextTableSilentScale, ReadChangesNoBoxAndStopsAtTheUnansweredEntry) {
  const TextTableMember& m = *GetParam().member->member;
  for (int e = 0; e < m.entries; ++e) {
    home->Write(Info(m.read).recordType, e, 0, TextBytes(QStringLiteral("na wadze %1").arg(e), 24));
    window->Box(e)->setText(QStringLiteral("przed %1").arg(e));
  }
  // Boxes and scale hold different texts, so any box that changed would show that a partial read
  // was applied.
  ReadFromSilentHome(window.get(), GetParam().entry);
}

TEST_P(TextTableSilentScale, WriteSendsNoEntryAfterTheUnansweredOne) {
  WriteToSilentHome(window.get(), GetParam().entry, GetParam().writeOutcome);
}

// Messages count written entries in each member's label numbering: header lines and group names
// from 1, barcode settings from 0, so a barcode scale silent at entry 1 reports only setting 0,
// and silence at entry 0 writes nothing.
INSTANTIATE_TEST_SUITE_P(
    FirstMiddleLast, TextTableSilentScale,
    ::testing::Values(
        SilentEntry{&kMembers[0], 0, "Nagłówek rachunku: nic nie zapisano, reszty nie wysłano."},
        SilentEntry{&kMembers[0], 3, "Nagłówek rachunku: zapisano wiersze 1–3 z 6, reszty nie wysłano."},
        SilentEntry{&kMembers[0], 5, "Nagłówek rachunku: zapisano wiersze 1–5 z 6, reszty nie wysłano."},
        SilentEntry{&kMembers[1], 0, "Ustawienia kodu kreskowego: nic nie zapisano, reszty nie wysłano."},
        SilentEntry{&kMembers[1], 1, "Ustawienia kodu kreskowego: zapisano ustawienia 0 z 4, reszty nie wysłano."},
        SilentEntry{&kMembers[1], 3, "Ustawienia kodu kreskowego: zapisano ustawienia 0–2 z 4, reszty nie wysłano."},
        SilentEntry{&kMembers[2], 0, "Nazwy grup towarowych: nic nie zapisano, reszty nie wysłano."},
        SilentEntry{&kMembers[2], 20, "Nazwy grup towarowych: zapisano nazwy 1–20 z 40, reszty nie wysłano."},
        SilentEntry{&kMembers[2], 39, "Nazwy grup towarowych: zapisano nazwy 1–39 z 40, reszty nie wysłano."}),
    [](const auto& info) { return std::string(info.param.member->name) + "_entry" + std::to_string(info.param.entry); });

// ---- Worked frames and member specifics ----

using TextTableFrames = TablesTest;

TEST_F(TextTableFrames, HeaderLineOneReadRequest) {
  CarCawWindow w;
  Click(w.RcvRecord);
  // The bytes from index 3 sum to 1 + 75 = 76, and (256 - 76) % 256 = 180; the sixth line's index
  // byte 5 raises the sum to 81, giving 175.
  EXPECT_EQ(Frames().at(0), Bytes({3, 124, 124, 1, 0, 75, 0, 0, 0, 0, 180, 125}));
  EXPECT_EQ(Frames().at(5), Bytes({3, 124, 124, 1, 0, 75, 0, 5, 0, 0, 175, 125}));  // line "6."
}

TEST_F(TextTableFrames, GroupFortyReadRequest) {
  FamrFamwWindow w;
  Click(w.RcvRecord);
  EXPECT_EQ(w.LabelText(39), QStringLiteral("40."));
  // By the same rule, 1 + 75 + 2 + 39 = 117 and 256 - 117 = 139; label "40." belongs to 0-based
  // entry 39.
  EXPECT_EQ(Frames().at(39), Bytes({3, 124, 124, 1, 0, 75, 2, 39, 0, 0, 139, 125}));
}

TEST_F(TextTableFrames, HeaderLineOneHoldingAbcWrite) {
  CarCawWindow w;
  w.Box(0)->setText("ABC");
  Click(w.SndRecord);
  // ABC and 21 padding spaces fill the 24 text bytes, followed by 8 zero bytes; 1 + 76 + 65 + 66 +
  // 67 + 21 × 32 = 947, 947 % 256 = 179, so the checksum is 77.
  std::vector<std::uint8_t> want = Bytes({3, 124, 124, 1, 0, 76, 0, 0, 0, 0, 65, 66, 67});
  want.insert(want.end(), 21, 32);
  want.insert(want.end(), 8, 0);
  want.push_back(77);
  want.push_back(125);
  EXPECT_EQ(Frames().at(0), want);
}

TEST_F(TextTableFrames, BarcodeBoxHoldsTwentyFourAfterAReadButTypingStopsAtTwelve) {
  CbrCbwWindow w;
  w.show();
  // Twenty typed characters stop at the barcode typing limit of 12.
  QTest::keyClicks(w.Box(3), "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(w.Box(3)->text(), QStringLiteral("ABCDEFGHIJKL"));
  EXPECT_EQ(w.LabelText(3), QStringLiteral("3."));

  home->Write(REC_BARCODE, 3, 0, TextBytes(QStringLiteral("0123456789abcdefghijklmn"), 24));
  Click(w.RcvRecord);
  EXPECT_EQ(w.Box(3)->text(), QStringLiteral("0123456789abcdefghijklmn"));

  bus->ClearLog();
  // The box now holds 24 read characters, but the write sends only the first 12 with no spare
  // bytes, making a 24-byte frame.
  Click(w.SndRecord);
  const auto f = Frames().at(3);
  EXPECT_EQ(f, [] {
    auto v = Bytes({3, 124, 124, 1, 0, 76, 28, 3, 0, 0});
    for (char c : std::string("0123456789ab")) v.push_back(static_cast<std::uint8_t>(c));
    std::uint32_t sum = 0;
    for (std::size_t i = 3; i < v.size(); ++i) sum += v[i];
    v.push_back(static_cast<std::uint8_t>((256 - sum % 256) % 256));
    v.push_back(125);
    return v;
  }());
  // The scale keeps the characters past the twelfth that were not written.
  EXPECT_EQ(home->Read(REC_BARCODE, 3, 0), TextBytes(QStringLiteral("0123456789abcdefghijklmn"), 24));
  // The write appended 24 spaces to the 24-character text.
  EXPECT_EQ(w.Box(3)->text().size(), 48);
}

TEST_F(TextTableFrames, BarcodeCharacterPastTheTwelfthIsCutNotRefused) {
  CbrCbwWindow w;
  // The unsendable character is the thirteenth, past the 12 that are sent, so it is cut with the
  // rest instead of refused.
  w.Box(0)->setText(QStringLiteral("123456789012→"));
  Click(w.SndRecord);
  EXPECT_TRUE(refusals.isEmpty());
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(std::vector<std::uint8_t>(frames[0].begin() + 10, frames[0].begin() + 22),
            TextBytes(QStringLiteral("123456789012"), 12));
}

TEST_F(TextTableFrames, HeaderTypingStopsAtTwentyFour) {
  CarCawWindow w;
  w.show();
  // Thirty keystrokes leave only 24 characters.
  QTest::keyClicks(w.Box(0), QString(30, 'z'));
  EXPECT_EQ(w.Box(0)->text(), QString(24, 'z'));
}

TEST_F(TextTableFrames, DeviceFailureDuringAReadEndsTheProgramWithItsMessage) {
  // EXPECT_EXIT runs the block in a child process; the presenter prints the device message to
  // stderr, where it must match kMsgReadFailed, and the child must exit with code 1.
  EXPECT_EXIT(
      {
        SetDeviceErrorPresenter([](const std::string& m) { fprintf(stderr, "%s\n", m.c_str()); });
        bus->InjectFault(2, sim::Fault::FailRead);
        CarCawWindow w;
        w.show();
        Click(w.RcvRecord);
      },
      ::testing::ExitedWithCode(1), kMsgReadFailed);
}

}  // namespace
