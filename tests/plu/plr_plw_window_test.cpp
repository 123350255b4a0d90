/*
 * Drives the Plr Plw window against a simulated scale on channel 3, address 1. It checks the
 * layout of the controls, the typing limits, the exact bytes of the nine read frames and nine
 * write frames per PLU record, how read data fills the controls, and how invalid input is refused
 * before anything is sent. Expected frames are built here byte by byte with Header, ReadFrame and
 * WriteFrame, and stored records with Payload and Store, apart from the window's own code. Tests
 * that interleave work with a transfer queue it with Later from bus->onRequest, so each action
 * runs at the window's next yield, between two rows.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <array>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

#include "app/window_table.h"
#include "frames/text_bytes.h"
#include "link/access_io_device.h"
#include "plu/plr_plw_window.h"
#include "shell/display_window.h"
#include "shell/look.h"
#include "shell/selector.h"
#include "sim/demo_shop.h"
#include "support/sim_fixture.h"

namespace {

using Frame = std::vector<std::uint8_t>;

// Clicks at the widget's centre; the tests read the bus log as soon as this returns, so a button's
// whole transfer must finish inside the call.
void Click(QWidget* button) { QTest::mouseClick(button, Qt::LeftButton); }

// AtNextYield bound to an owner: a call still queued when a failed test returns early
// is dropped with its owner instead of running in the next test.
void Later(QObject* owner, std::function<void()> action) { QTimer::singleShot(0, owner, std::move(action)); }

// Replaces the box's text the way an operator would: select all, delete, type.
// Typed key by key as Latin-1, so only for plain texts.
void Retype(QLineEdit* box, const QString& text) {
  // Focus first, so the key events land in this box as an operator's would; selectAll plus one
  // Backspace then empties it whatever it held, and an empty text leaves it empty.
  box->setFocus();
  box->selectAll();
  QTest::keyClick(box, Qt::Key_Backspace);
  QTest::keyClicks(box, text);
}

// The sum runs from index 3, the address, to the end, leaving out the channel and the two fixed
// bytes before it; the result brings that sum to a multiple of 256. Example: bytes summing to 300
// give 300 % 256 = 44 and 256 - 44 = 212, while a sum of 512 gives (256 - 0) % 256 = 0, not 256.
std::uint8_t Checksum(const Frame& f) {
  unsigned sum = 0;
  // An unsigned sum cannot overflow here: a frame holds at most 44 bytes of at most 255 each.
  for (std::size_t i = 3; i < f.size(); ++i) sum += f[i];
  return static_cast<std::uint8_t>((256 - sum % 256) % 256);
}

// Ten bytes shared by both directions: the channel, two fixed 124s, the address, 0, the command,
// 1, the PLU number low byte first, then the row. PLU 1000 travels as 232, 3; the cases 255 and
// 256 land on either side of that split, as 255, 0 and 0, 1.
Frame Header(int command, int channel, int address, int plu, int row) {
  return Bytes({channel, 124, 124, address, 0, command, 1, plu % 256, plu / 256, row});
}

// A read request is the header, its checksum and the final 125: 12 bytes, the size
// PluNumberAndScaleTravelInEveryFrame expects for each read.
Frame ReadFrame(int channel, int address, int plu, int row) {
  Frame f = Header(75, channel, address, plu, row);
  // The checksum is taken before 125 is appended, so the final byte is not part of the sum.
  f.push_back(Checksum(f));
  f.push_back(125);
  return f;
}

// A write puts the 32-byte payload between the header and the checksum, so 10 + 32 + 2 = 44 bytes,
// and the checksum here covers the payload as well.
Frame WriteFrame(int channel, int address, int plu, int row, const Frame& payload) {
  Frame f = Header(76, channel, address, plu, row);
  f.insert(f.end(), payload.begin(), payload.end());
  f.push_back(Checksum(f));
  f.push_back(125);
  return f;
}

// 24 text bytes (Latin-1 literal, padded with spaces) and 8 data bytes.
Frame Payload(const char* text, const std::vector<int>& data) {
  // The text part starts as 24 spaces, so a short or empty text arrives space-padded, the same
  // padding the window adds to its boxes after a Nadaj.
  Frame p(24, ' ');
  // Copying stops at the literal's NUL or after 24 bytes, whichever comes first. The literal's
  // bytes go out unchanged, so non-ASCII letters are written as single-byte escapes, not as UTF-8.
  for (int i = 0; text[i] != 0 && i < 24; ++i) p[i] = static_cast<std::uint8_t>(text[i]);
  // The data bytes follow unchanged; every caller passes eight, which makes the 32 bytes a row
  // holds.
  for (int b : data) p.push_back(static_cast<std::uint8_t>(b));
  return p;
}

QString Spaces(int n) { return QString(n, QLatin1Char(' ')); }

// Every test starts with one scale at channel 3, address 1, which is the target the selector shows
// on opening. The window is already shown, so a click reaches that scale without touching the
// selector.
class PlrPlwTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    // The scale is kept so a test can store records before a read and check what a write left in
    // it.
    scale = &AddScale(3, 1);
    w = new PlrPlwWindow;
    w->show();
  }
  void TearDown() override {
    delete w.data();
    SimTest::TearDown();
  }

  // Stores a record on a scale row by row.
  static void Store(sim::Scale& s, int plu, const std::vector<Frame>& rows) {
    // Each row is stored under the same leading argument 1 and its own index, so rows[r] is what a
    // read of row r gets back.
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) s.Write(1, plu, r, rows[r]);
  }

  // Guarded, because a test that closes the window and lets its deferred deletion run leaves this
  // null; TearDown's delete of null then does nothing.
  QPointer<PlrPlwWindow> w;
  sim::Scale* scale = nullptr;
};

// A record whose data bytes differ in every row, so that a decoder taking data from
// the wrong row shows it.
std::vector<Frame> CraftedRecord() {
  // Row 0 carries the price bytes 0x01 0x23 0x45 and the low half of the code. Row 1 carries the
  // offer and the shelf life, and row 3 the code's high half. Rows 2 and 4 to 8 hold filler that a
  // correct decoder ignores. Row 4's empty text tests the all-space case, and row 8's text fills
  // all 24 bytes.
  return {Payload("Sok jab\xB3kowy 1 l", {0x01, 0x23, 0x45, 0xE7, 0x40, 0x00, 0x17, 0xA1}),
          Payload("opis 1", {0x00, 0x21, 0x99, 0x11, 0x00, 0x03, 0x65, 0x11}),
          Payload("opis 2", {0x55, 0x55, 0x55, 0x22, 0x99, 0x99, 0x99, 0x22}),
          Payload("opis 3", {0x66, 0x66, 0x66, 0x33, 0x59, 0x01, 0x23, 0x33}),
          Payload("", {0x77, 0x77, 0x77, 0x44, 0x88, 0x88, 0x88, 0x44}),
          Payload("opis 5", {1, 2, 3, 4, 5, 6, 7, 8}),
          Payload("opis 6", {1, 2, 3, 4, 5, 6, 7, 8}),
          Payload("opis 7", {1, 2, 3, 4, 5, 6, 7, 8}),
          Payload("opis 8 ma 24 znaki......", {1, 2, 3, 4, 5, 6, 7, 8})};
}

// Each box is checked for its name, starting text, place and font size. A box with a label must be
// that label's buddy, share its x, and sit below it.
TEST_F(PlrPlwTest, FirstLoadShowsEveryControlWithItsContentPlaceAndFont) {
  EXPECT_EQ(w->windowTitle(), "Plr Plw");
  EXPECT_EQ(w->size(), QSize(Tw(11880), Tw(8595)));

  struct Box {
    QLineEdit* box;
    const char* name;
    QString content;
    int x, y, width, height;
    double points;
    const char* label;
  };
  // Text0 opens with 37 characters, longer than its typing limit of 24; later tests depend on that
  // length.
  const Box boxes[] = {
      {w->Price, "Price", "1234.56", 5520, 720, 1935, 675, 24, "Cena"},
      {w->Offer, "Offer", "9999.99", 9000, 720, 1935, 675, 24, "Cena - oferta"},
      {w->Text[0], "Text0", "text0" + Spaces(32), 5520, 2040, 5415, 645, 17.25, "Nazwa towaru"},
      {w->Text[1], "Text1", "text1", 5520, 3600, 2415, 285, 8.25, "Dodoatkowe opisy towaru"},
      {w->Text[5], "Text5", "text5", 5520, 5040, 2415, 285, 8.25, nullptr},
      {w->Text[8], "Text8", "text8", 5520, 6120, 2415, 285, 8.25, nullptr},
      {w->KodZwiazany, "KodZwiazany", "000000000000", 5520, 6840, 2415, 285, 8.25, "Kod Związany"},
      {w->OkresTrwalosci, "OkresTrwalosci", "010203", 5520, 7680, 2415, 285, 8.25, "okres trwałości"},
  };
  const auto labels = w->findChildren<QLabel*>();
  for (const Box& b : boxes) {
    SCOPED_TRACE(b.name);
    EXPECT_EQ(b.box->objectName(), b.name);
    EXPECT_EQ(b.box->text(), b.content);
    EXPECT_EQ(b.box->geometry(), TwRect(b.x, b.y, b.width, b.height));
    EXPECT_DOUBLE_EQ(b.box->font().pointSizeF(), b.points);
    // A box without a label of its own takes its object name as its accessible name.
    if (b.label == nullptr) {
      EXPECT_EQ(b.box->accessibleName(), b.name);
      continue;
    }
    EXPECT_EQ(b.box->accessibleName(), QString::fromUtf8(b.label));
    const QLabel* label = nullptr;
    for (QLabel* l : labels)
      if (l->text() == QString::fromUtf8(b.label)) label = l;
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->buddy(), b.box);
    EXPECT_EQ(label->x(), b.box->x());
    EXPECT_LE(label->geometry().bottom(), b.box->y());  // above its box
    EXPECT_DOUBLE_EQ(label->font().pointSizeF(), 8.25);
  }
  // The description rows sit 360 apart from 3600: row 5 is at 3600 + 4 * 360 = 5040 and row 8 at
  // 6120, matching the table above.
  for (int r = 1; r < kPluRows; ++r) EXPECT_EQ(w->Text[r]->y(), Tw(3600 + 360 * (r - 1))) << r;

  struct List {
    QComboBox* list;
    const char* name;
    int y;
    QStringList items;
  };
  QStringList groups;
  // Forty groups with captions numbered 0 to 39, so index g shows "grupa towarowa" followed by g.
  for (int g = 0; g < 40; ++g) groups << QStringLiteral("grupa towarowa%1").arg(g);
  const List lists[] = {
      {w->AktywnaCena, "AktywnaCena", 3600, {"nieaktywna", "aktywna"}},
      {w->NrGrupyTowarowej, "NrGrupyTowarowej", 4680, groups},
      {w->ProductType, "ProductType", 5400,
       {"nieokreślony", "ważony", "nie ważony, dodawany", "nie ważony, odejmowany"}},
      {w->VAT, "VAT", 6120, {"stawka zerowa", "stawka pierwsza", "stawka druga", "stawka trzecia"}},
      {w->Blokada, "Blokada", 6840, {"bez blokady", "z blokadą"}},
  };
  for (const List& l : lists) {
    SCOPED_TRACE(l.name);
    QStringList items;
    for (int i = 0; i < l.list->count(); ++i) items << l.list->itemText(i);
    EXPECT_EQ(items, l.items);
    EXPECT_EQ(l.list->currentIndex(), 0);
    EXPECT_FALSE(l.list->isEditable());
    EXPECT_EQ(l.list->geometry(), TwRect(8760, l.y, 2175, 315));
    EXPECT_EQ(l.list->accessibleName(), l.name);
    EXPECT_DOUBLE_EQ(l.list->font().pointSizeF(), 8.25);
  }

  // Indices 0 to 1000 show the PLU numbers 0 to 1000, so an index is the number it shows; tests
  // pick a PLU with setCurrentIndex.
  EXPECT_EQ(w->PluNr->count(), 1001);
  EXPECT_EQ(w->PluNr->itemText(1000), "1000");
  EXPECT_EQ(w->PluNr->currentIndex(), 0);
  EXPECT_EQ(w->PluNr->accessibleName(), "nr PLU");
  auto* pluFrame = qobject_cast<QGroupBox*>(w->PluNr->parentWidget());
  ASSERT_NE(pluFrame, nullptr);
  EXPECT_EQ(pluFrame->title(), "Wybór towaru (PLU)");
  EXPECT_EQ(pluFrame->geometry(), TwRect(600, 1680, 3375, 1095));
  EXPECT_EQ(w->PluNr->size(), QSize(Tw(975), Tw(315)));

  // RowNr lists rows 1 to 9 at indices 0 to 8 and stays hidden; transfers still move its index,
  // which later tests read to see how far a transfer got.
  EXPECT_EQ(w->RowNr->count(), 9);
  EXPECT_EQ(w->RowNr->itemText(0), "1");
  EXPECT_EQ(w->RowNr->itemText(8), "9");
  EXPECT_EQ(w->RowNr->currentIndex(), 0);
  EXPECT_FALSE(w->RowNr->isVisible());

  struct Button {
    QPushButton* button;
    const char* name;
    const char* caption;
    int y;
  };
  for (const Button& b : {Button{w->RcvRecord, "RcvRecord", "Odbierz", 3480},
                          Button{w->SndRecord, "SndRecord", "Nadaj", 4320},
                          Button{w->TheEnd, "TheEnd", "Zamknij", 5160}}) {
    EXPECT_EQ(b.button->objectName(), b.name);
    EXPECT_EQ(b.button->text(), b.caption);
    EXPECT_EQ(b.button->accessibleName(), b.caption);
    EXPECT_EQ(b.button->geometry(), TwRect(720, b.y, 1575, 615));
  }
  // The picture's size is given in plain pixels, unlike its position, which goes through Tw.
  EXPECT_EQ(w->Picture1->geometry(), QRect(Tw(720), Tw(6960), 250, 61));
  EXPECT_EQ(w->Selector()->pos(), QPoint(Tw(600), Tw(360)));
  EXPECT_EQ(w->Selector()->size(), QSize(Tw(3375), Tw(1095)));
  // Channel 3 and address 1 are where the fixture put its scale, so the default target answers.
  EXPECT_EQ(w->Selector()->Target().channel, 3);
  EXPECT_EQ(w->Selector()->Target().address, 1);
}

// Forty ones are typed into each box. A box with a limit keeps exactly that many characters, and a
// box without one keeps all forty; Offer and Text4 have no limit.
TEST_F(PlrPlwTest, TypingLimitsLimitTypingOnly) {
  struct Limit {
    QLineEdit* box;
    int limit;  // 0: none
  };
  for (const Limit& l : {Limit{w->Price, 7}, Limit{w->Text[0], 24}, Limit{w->KodZwiazany, 12},
                         Limit{w->OkresTrwalosci, 6}, Limit{w->Offer, 0}, Limit{w->Text[4], 0}}) {
    SCOPED_TRACE(l.box->objectName().toStdString());
    Retype(l.box, QString(40, QLatin1Char('1')));
    EXPECT_EQ(l.box->text().size(), l.limit == 0 ? 40 : l.limit);
  }
}

TEST_F(PlrPlwTest, TextLongerThanTheLimitStaysAndCanOnlyShrink) {
  QLineEdit* name = w->Text[0];
  // Text0 opens 13 characters over its limit of 24: the limit blocks growth but never trims what
  // the program set.
  ASSERT_EQ(name->text().size(), 37);
  name->setFocus();
  name->end(false);
  QTest::keyClicks(name, "abc");
  EXPECT_EQ(name->text(), "text0" + Spaces(32));
  // Backspace is still allowed and removes one trailing space, leaving 36 characters.
  QTest::keyClick(name, Qt::Key_Backspace);
  EXPECT_EQ(name->text(), "text0" + Spaces(31));
}

// The nine frames of a "Nadaj" right after the first opening, byte by byte.
std::vector<Frame> FirstOpeningFrames() {
  // The price 1234.56 travels in row 0 as the digit pairs 0x12 0x34 0x56 (written 18, 52, 86), and
  // every other row starts with the offer 9999.99 as 0x99 0x99 0x99. Rows 1 and 2 carry the shelf
  // life 010203 as 1, 2, 3. Everything else is zero, the twelve-digit zero code included.
  std::vector<Frame> frames;
  for (int r = 0; r < 9; ++r) {
    const QByteArray text = QStringLiteral("text%1").arg(r).toLatin1();
    std::vector<int> data = {0x99, 0x99, 0x99, 0, 0, 0, 0, 0};
    if (r == 0) data = {18, 52, 86, 0, 0, 0, 0, 0};
    if (r == 1 || r == 2) data = {153, 153, 153, 0, 1, 2, 3, 0};
    // All nine frames go to channel 3, address 1 and PLU 0, the starting values of the selector
    // and PluNr.
    frames.push_back(WriteFrame(3, 1, 0, r, Payload(text.constData(), data)));
  }
  return frames;
}

TEST_F(PlrPlwTest, NadajAfterFirstOpeningSendsTheDefaultRecordAndPadsTheBoxes) {
  Click(w->SndRecord);
  EXPECT_EQ(Frames(), FirstOpeningFrames());
  EXPECT_TRUE(refusals.isEmpty());
  for (const auto& ex : bus->Log()) EXPECT_TRUE(ex.request.wellFormed);

  // Nadaj adds 24 more spaces to Text0's 37 characters, 61 in all, although only the first 24 went
  // out.
  EXPECT_EQ(w->Text[0]->text(), "text0" + Spaces(32 + 24));
  for (int r = 1; r < kPluRows; ++r) EXPECT_EQ(w->Text[r]->text(), QStringLiteral("text%1").arg(r) + Spaces(24));
  EXPECT_EQ(w->Price->text(), "1234.56");
  // RowNr ends on index 8, the ninth row written.
  EXPECT_EQ(w->RowNr->currentIndex(), 8);
  const std::vector<Frame> sent = FirstOpeningFrames();
  // The scale stored each frame minus its 10 header bytes and its last two (the checksum and 125),
  // that is, the 32-byte payload.
  for (int r = 0; r < kPluRows; ++r) EXPECT_EQ(scale->Read(1, 0, r), Frame(sent[r].begin() + 10, sent[r].end() - 2));

  // A second "Nadaj" sends the same bytes again.
  bus->ClearLog();
  // The padding the first Nadaj added to the boxes does not change the bytes, because only the
  // first 24 characters of each text go out.
  Click(w->SndRecord);
  EXPECT_EQ(Frames(), FirstOpeningFrames());
}

// What the window shows after reads and "Nadaj" (which pads each text with spaces the boxes
// do not show) is what it shows painted afresh: a box left as it was keeps its pixels, a box
// that changed is painted anew, whether or not it has the focus.
TEST_F(PlrPlwTest, ReadsAndNadajLeaveTheScreenAsAFreshPaint) {
  // A pixel comparison needs the window on screen; before it is exposed, nothing has been painted.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.data()));
  Store(*scale, 4, CraftedRecord());
  std::vector<Frame> other = CraftedRecord();
  // PLU 5 differs from PLU 4 only in rows 0 and 3, so switching between them changes the name, the
  // price, one description and the code's high half, while the other boxes keep their text.
  other[0] = Payload("Kawa ziarnista 1 kg", {0x02, 0x50, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00});
  other[3] = Payload("przechowywa\xE6 w suchym", {0, 0, 0, 0, 0, 0, 0, 0});
  Store(*scale, 5, other);
  struct Step {
    const char* name;
    std::function<void()> act;
  };
  const Step steps[] = {
      {"read of PLU 4", [&] {
         w->PluNr->setCurrentIndex(4);
         Click(w->RcvRecord);
       }},
      {"Nadaj", [&] { Click(w->SndRecord); }},
      {"Nadaj again", [&] { Click(w->SndRecord); }},
      {"read of PLU 5", [&] {
         w->PluNr->setCurrentIndex(5);
         Click(w->RcvRecord);
       }},
      {"Nadaj with a box in the focus", [&] {
         // Retype leaves Text3 with the focus, so this Nadaj repaints a box that has the focus.
         Retype(w->Text[3], "nowy opis");
         Click(w->SndRecord);
       }},
      {"Nadaj once more", [&] { Click(w->SndRecord); }},
      {"read of PLU 4 again", [&] {
         w->PluNr->setCurrentIndex(4);
         Click(w->RcvRecord);
       }},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_TRUE(ScreenShowsAFreshPaint(w.data())) << "after " << step.name;
  }
  EXPECT_TRUE(refusals.isEmpty());
}

TEST_F(PlrPlwTest, NadajSendsNormalFormsAndShowsThemInTheBoxes) {
  // Prices typed as numbers, with a comma or a point, go out as those numbers.
  Retype(w->Price, "12,5");
  // The price "12,5" uses a comma and the offer "1.5" a point; both are read as numbers and go out
  // as the digit pairs of 0012.50 and 0001.50.
  Retype(w->Offer, "1.5");
  // The code and shelf life are zero-filled on the left to 12 and 6 digits: 123 goes out as 00 01
  // 23 in row 0, and 7 as 00 00 07 in rows 1 and 2.
  Retype(w->KodZwiazany, "123");
  Retype(w->OkresTrwalosci, "7");
  w->Text[2]->setText(QString::fromUtf8("Łódź"));
  // Data byte 3 of each row holds VAT and group together, as the cases in this file show. VAT 2
  // with group 27 gives 167 (0xA7): the top two bits 10 give VAT 2, the next two 10 give the tens
  // digit 2, and the low four give 7. 0xE7 (VAT 3, group 27) and 0x52 (VAT 1, group 12) follow the
  // same split.
  w->NrGrupyTowarowej->setCurrentIndex(27);
  w->VAT->setCurrentIndex(2);
  w->Blokada->setCurrentIndex(1);
  w->ProductType->setCurrentIndex(3);
  w->AktywnaCena->setCurrentIndex(1);
  Click(w->SndRecord);

  std::vector<Frame> expected;
  for (int r = 0; r < 9; ++r) {
    QByteArray text = QStringLiteral("text%1").arg(r).toLatin1();
    if (r == 2) text = "\xA3\xF3\x64\x9F";  // Łódź in windows-1250
    // Rows 3 to 8 repeat the offer and the VAT and group byte; their bytes 4 to 6 are the code's
    // upper six digits, all zero for 123. The last byte, 177, is the same in every row for the
    // three choices made above.
    std::vector<int> data = {0x00, 0x01, 0x50, 167, 0, 0, 0, 177};
    if (r == 0) data = {0x00, 0x12, 0x50, 167, 0x00, 0x01, 0x23, 177};
    if (r == 1 || r == 2) data = {0x00, 0x01, 0x50, 167, 0x00, 0x00, 0x07, 177};
    expected.push_back(WriteFrame(3, 1, 0, r, Payload(text.constData(), data)));
  }
  EXPECT_EQ(Frames(), expected);
  // After a Nadaj that is not refused, the boxes show the forms that went out, not what was typed.
  EXPECT_EQ(w->Price->text(), "0012.50");
  EXPECT_EQ(w->Offer->text(), "0001.50");
  EXPECT_EQ(w->KodZwiazany->text(), "000000000123");
  EXPECT_EQ(w->OkresTrwalosci->text(), "000007");
  EXPECT_EQ(w->Text[2]->text(), QString::fromUtf8("Łódź") + Spaces(24));
}

// Each case reads and then writes: nine 12-byte reads, then nine 44-byte writes, all to the chosen
// channel, address and PLU.
TEST_F(PlrPlwTest, PluNumberAndScaleTravelInEveryFrame) {
  struct Case {
    int plu, channelPos, sidePos, termPos;
  };
  for (const Case& c : {Case{1000, 3, 0, 0}, Case{255, 0, 0, 30}, Case{256, 1, 1, 0}, Case{125, 2, 1, 30},
                        Case{0, 3, 0, 0}}) {
    SCOPED_TRACE(c.plu);
    // The expected address comes from ScaleAddress on the same two positions the selector is set
    // to, and a scale is added there so every exchange is answered.
    const std::uint8_t address = ScaleAddress(c.termPos, c.sidePos);
    AddScale(static_cast<std::uint8_t>(c.channelPos), address);
    w->PluNr->setCurrentIndex(c.plu);
    w->Selector()->Channel->setCurrentIndex(c.channelPos);
    w->Selector()->SecTerm->setCurrentIndex(c.sidePos);
    w->Selector()->TermNumber->setCurrentIndex(c.termPos);
    // Clearing the log makes index 0 the first read frame of this case.
    bus->ClearLog();
    Click(w->RcvRecord);
    Click(w->SndRecord);
    ASSERT_EQ(bus->Log().size(), 18u);
    for (int i = 0; i < 18; ++i) {
      const sim::Request& q = bus->Log()[i].request;
      EXPECT_TRUE(q.wellFormed) << i;
      EXPECT_EQ(q.channel, c.channelPos);
      EXPECT_EQ(q.address, address);
      EXPECT_EQ(q.index, c.plu);
      EXPECT_EQ(q.row, i % 9);
      // The first nine requests come from Odbierz and carry 75; the nine from Nadaj carry 76.
      EXPECT_EQ(q.command, i < 9 ? 75 : 76);
      EXPECT_EQ(q.frame.size(), i < 9 ? 12u : 44u);
    }
    EXPECT_EQ(bus->Log()[0].request.frame, ReadFrame(c.channelPos, address, c.plu, 0));
  }
}

// A PLU number typed whole is the one every frame carries, for a read and a write.
TEST_F(PlrPlwTest, TypedPluNumberAddressesEveryFrame) {
  struct Case {
    const char* typed;
    int plu;
    const char* shown;
  };
  // "007" is taken as 7 and shown without the zeros; "12x" keeps 12, because the box does not
  // accept the letter.
  for (const Case& c : {Case{"12", 12, "12"}, Case{"1000", 1000, "1000"}, Case{"256", 256, "256"},
                        Case{"0", 0, "0"}, Case{"007", 7, "7"}, Case{"12x", 12, "12"}}) {
    SCOPED_TRACE(c.typed);
    // Starting from index 500 makes sure the frames carry the typed number and not an index left
    // over from the previous case.
    w->PluNr->setCurrentIndex(500);
    Retype(w->PluNr->lineEdit(), c.typed);  // letters are not taken
    bus->ClearLog();
    Click(w->RcvRecord);
    Click(w->SndRecord);
    ASSERT_EQ(bus->Log().size(), 18u);
    for (const sim::Exchange& ex : bus->Log()) {
      // Bytes 7 and 8 of every frame are the PLU's low and high byte: 1000 gives 232 and 3.
      EXPECT_EQ(ex.request.frame[7], c.plu % 256);
      EXPECT_EQ(ex.request.frame[8], c.plu / 256);
    }
    EXPECT_EQ(w->PluNr->currentIndex(), c.plu);
    EXPECT_EQ(w->PluNr->currentText(), c.shown);
  }
  EXPECT_TRUE(refusals.isEmpty());
}

TEST_F(PlrPlwTest, TypingOneWithPluTwoChosenChoosesOne) {
  w->PluNr->setCurrentIndex(2);
  QLineEdit* edit = w->PluNr->lineEdit();
  edit->setFocus();
  edit->selectAll();
  // With the whole text selected, typing 1 replaces "2", and the index follows at once, before any
  // button is pressed.
  QTest::keyClick(edit, Qt::Key_1);
  EXPECT_EQ(w->PluNr->currentText(), "1");
  EXPECT_EQ(w->PluNr->currentIndex(), 1);
  Click(w->RcvRecord);
  ASSERT_EQ(bus->Log().size(), 9u);
  EXPECT_EQ(bus->Log()[0].request.frame[7], 1);
  EXPECT_EQ(bus->Log()[8].request.frame[7], 1);
}

TEST_F(PlrPlwTest, GroupIsChosenByTypingItsNumber) {
  w->NrGrupyTowarowej->setCurrentIndex(2);
  w->NrGrupyTowarowej->setFocus();
  // The typed digits 2 and 7 choose group 27, although every caption in this list begins with
  // letters.
  QTest::keyClicks(w->NrGrupyTowarowej, "27");
  EXPECT_EQ(w->NrGrupyTowarowej->currentIndex(), 27);
  Click(w->SndRecord);
  ASSERT_EQ(bus->Log().size(), 9u);
  // Byte 37 is 10 header bytes + 24 text bytes + data byte 3, the VAT and group byte.
  EXPECT_EQ(bus->Log()[0].request.frame[37], 0x27);  // VAT 0, group 27
}

TEST_F(PlrPlwTest, NumberFieldTakesNoMoreDigitsThanTheLastNumber) {
  // The highest number, 1000, has four digits, so a fifth digit is refused; a leading "+" is not
  // accepted either.
  Retype(w->PluNr->lineEdit(), "10000");
  EXPECT_EQ(w->PluNr->currentText(), "1000");
  Retype(w->PluNr->lineEdit(), "+5");
  EXPECT_EQ(w->PluNr->currentText(), "5");
}

// Long lists drop down about fifteen entries with a scroll bar, not a column the
// height of the screen.
TEST_F(PlrPlwTest, LongListsDropDownFifteenEntriesWithAScrollBar) {
  // The selector's terminal list is held to the same fifteen-entry drop-down as the window's own
  // long lists.
  for (QComboBox* list : {w->PluNr, w->NrGrupyTowarowej, w->Selector()->TermNumber}) {
    SCOPED_TRACE(list->objectName().toStdString());
    EXPECT_EQ(list->maxVisibleItems(), 15);
    list->showPopup();
    QAbstractItemView* view = list->view();
    ASSERT_TRUE(view->isVisible());
    const int rowHeight = view->sizeHintForRow(0);
    ASSERT_GT(rowHeight, 0);
    EXPECT_LE(view->viewport()->height(), 15 * rowHeight);
    EXPECT_GE(view->viewport()->height(), 10 * rowHeight);
    EXPECT_TRUE(view->verticalScrollBar()->isVisible());
    list->hidePopup();
  }
}

// A paste longer than the room a typing limit leaves keeps its start; the box's
// other text stays.
TEST_F(PlrPlwTest, PasteIsCutToTheTypingLimit) {
  struct Case {
    QLineEdit* box;
    const char* before;
    int selectFrom, selectLength;  // -1: cursor at the end, nothing selected
    const char* pasted;
    const char* after;
  };
  // The room a paste gets is the limit minus the text's length plus the selection. For "1234.56"
  // with "34" selected that is 7 - 7 + 2 = 2, so only "ab" of "abcdef" goes in.
  const Case cases[] = {
      {w->Price, "", -1, 0, "123456789", "1234567"},
      {w->Price, "12", -1, 0, "3456789", "1234567"},
      {w->Price, "1234.56", 2, 2, "abcdef", "12ab.56"},
      {w->OkresTrwalosci, "0102", 0, 0, "123456", "120102"},
      {w->KodZwiazany, "", -1, 0, "590123412345678", "590123412345"},
      {w->Price, "1234567", -1, 0, "8", "1234567"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pasted);
    c.box->setText(QString::fromUtf8(c.before));
    c.box->setFocus();
    // setSelection(0, 0) puts the cursor at the start, so "12" is inserted in front of "0102".
    if (c.selectFrom < 0)
      c.box->end(false);
    else
      c.box->setSelection(c.selectFrom, c.selectLength);
    QGuiApplication::clipboard()->setText(QString::fromUtf8(c.pasted));
    // Ctrl+V goes through the box's key handling, the same path an operator's paste takes.
    QTest::keyClick(c.box, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(c.box->text(), QString::fromUtf8(c.after));
    // Every box is full now; typing on stays limited.
    QTest::keyClick(c.box, Qt::Key_9);
    EXPECT_EQ(c.box->text(), QString::fromUtf8(c.after));
  }
  // A text longer than the limit, set by the program, takes no paste that would grow it.
  QLineEdit* name = w->Text[0];
  // Text0's 37 characters already exceed its limit of 24, so the paste, which could only make it
  // longer, is dropped whole.
  ASSERT_EQ(name->text().size(), 37);
  name->setFocus();
  name->end(false);
  QGuiApplication::clipboard()->setText("abc");
  QTest::keyClick(name, Qt::Key_V, Qt::ControlModifier);
  EXPECT_EQ(name->text(), "text0" + Spaces(32));
}

TEST_F(PlrPlwTest, OdbierzShowsEveryFieldOfTheRowsThatCarryIt) {
  Store(*scale, 5, CraftedRecord());
  w->PluNr->setCurrentIndex(5);
  Click(w->RcvRecord);

  std::vector<Frame> expected;
  for (int r = 0; r < 9; ++r) expected.push_back(ReadFrame(3, 1, 5, r));
  // A read sends nine 12-byte requests, for rows 0 to 8 of PLU 5, and no write.
  EXPECT_EQ(Frames(), expected);

  // Texts are shown padded to 24 characters; a text of full length is shown as it is.
  EXPECT_EQ(w->Text[0]->text(), QString::fromUtf8("Sok jabłkowy 1 l") + Spaces(8));
  EXPECT_EQ(w->Text[1]->text(), "opis 1" + Spaces(18));
  EXPECT_EQ(w->Text[4]->text(), Spaces(24));
  EXPECT_EQ(w->Text[8]->text(), "opis 8 ma 24 znaki......");
  for (QLineEdit* t : w->Text) EXPECT_EQ(t->text().size(), 24);
  EXPECT_EQ(w->Price->text(), "0123.45");
  EXPECT_EQ(w->Offer->text(), "0021.99");
  // The code is row 3's 0x59 0x01 0x23 followed by row 0's 0x40 0x00 0x17; a decoder that took row
  // 4 or 5 would show other digits.
  EXPECT_EQ(w->KodZwiazany->text(), "590123400017");
  EXPECT_EQ(w->OkresTrwalosci->text(), "000365");
  EXPECT_EQ(w->VAT->currentText(), "stawka trzecia");      // 0xE7: VAT 3, group 27
  EXPECT_EQ(w->NrGrupyTowarowej->currentText(), "grupa towarowa27");
  EXPECT_EQ(w->Blokada->currentText(), "z blokadą");      // 0xA1
  EXPECT_EQ(w->ProductType->currentText(), "nie ważony, dodawany");
  EXPECT_EQ(w->AktywnaCena->currentText(), "aktywna");
  EXPECT_EQ(w->RowNr->currentIndex(), 8);
  EXPECT_TRUE(refusals.isEmpty());
}

TEST_F(PlrPlwTest, DemoShopProductsCanBeRead) {
  sim::LoadDemoShop(bus->Network());
  w->PluNr->setCurrentIndex(6);
  Click(w->RcvRecord);
  EXPECT_EQ(w->Text[0]->text(), QString::fromUtf8("Torba reklamówka").leftJustified(24));
  EXPECT_EQ(w->Text[1]->text(), QStringLiteral("opakowania").leftJustified(24));
  EXPECT_EQ(w->Price->text(), "0000.50");
  EXPECT_EQ(w->NrGrupyTowarowej->currentIndex(), 39);
  EXPECT_EQ(w->VAT->currentIndex(), 3);
  EXPECT_EQ(w->ProductType->currentIndex(), 3);
  EXPECT_EQ(w->Blokada->currentIndex(), 1);

  w->PluNr->setCurrentIndex(1);
  Click(w->RcvRecord);
  EXPECT_EQ(w->Text[0]->text(), QStringLiteral("Schab wieprzowy").leftJustified(24));
  EXPECT_EQ(w->Text[2]->text(), QString::fromUtf8("przechowywać w 0–4 °C").leftJustified(24));
  EXPECT_EQ(w->KodZwiazany->text(), "590123400017");
  EXPECT_EQ(w->AktywnaCena->currentIndex(), 1);
}

// A read of hexadecimal letters or of an undefined group leaves the window in a state
// that "Nadaj" refuses until the operator repairs it.
TEST_F(PlrPlwTest, UnsendableReadIsRefusedUntilRepaired) {
  std::vector<Frame> rows = CraftedRecord();
  rows[0] = Payload("x", {26, 0, 0, 0x5C, 0, 0, 0, 0});  // price 1A00.00, VAT 1, group byte units 12
  Store(*scale, 0, rows);
  Click(w->RcvRecord);
  EXPECT_EQ(w->Price->text(), "1A00.00");
  // A units value of 12 in the group byte makes no group, so the list shows nothing, while the VAT
  // from the same byte still reads as 1.
  EXPECT_EQ(w->NrGrupyTowarowej->currentIndex(), -1);
  EXPECT_EQ(w->VAT->currentIndex(), 1);

  bus->ClearLog();
  // The first refusal names the price and its letter A; the missing group is reported only once
  // the price is repaired.
  Click(w->SndRecord);
  EXPECT_TRUE(bus->Log().empty());
  ASSERT_EQ(refusals.size(), 1);
  EXPECT_TRUE(refusals[0].contains(QString::fromUtf8("„Cena”"))) << refusals[0].toStdString();
  EXPECT_TRUE(refusals[0].contains("A")) << refusals[0].toStdString();

  Retype(w->Price, "1000.00");
  Click(w->SndRecord);
  EXPECT_TRUE(bus->Log().empty());
  ASSERT_EQ(refusals.size(), 2);
  EXPECT_TRUE(refusals[1].contains("grupa towarowa")) << refusals[1].toStdString();

  w->NrGrupyTowarowej->setCurrentIndex(12);
  Click(w->SndRecord);
  ASSERT_EQ(bus->Log().size(), 9u);
  EXPECT_EQ(refusals.size(), 2);
  // 0x52 is VAT 1 with group 12, and payload byte 24 is 0x10, the first digit pair of 1000.00.
  EXPECT_EQ(bus->Log()[0].request.payload[27], 0x52);  // VAT 1, group 12
  EXPECT_EQ(bus->Log()[0].request.payload[24], 0x10);
}

// One invalid edit, the caption the refusal must name, and optionally more text the message must
// contain.
struct RefusalCase {
  const char* what;
  std::function<void(PlrPlwWindow*)> edit;
  const char* named;
  const char* detail = nullptr;  // more the message must say, UTF-8
};

void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.what; }

class PlrPlwRefusals : public PlrPlwTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(PlrPlwRefusals, NothingIsSentAndNoBoxChanges) {
  const RefusalCase& c = GetParam();
  // The edit runs before the snapshot, so the check is that the refusal leaves even invalid text
  // exactly as it was, with no zero-filling or padding.
  c.edit(w);
  const QString price = w->Price->text();
  const QString code = w->KodZwiazany->text();
  std::array<QString, kPluRows> texts;
  for (int r = 0; r < kPluRows; ++r) texts[r] = w->Text[r]->text();

  Click(w->SndRecord);
  EXPECT_TRUE(bus->Log().empty()) << c.what;
  ASSERT_EQ(refusals.size(), 1) << c.what;
  EXPECT_TRUE(refusals[0].contains(QString::fromUtf8(c.named))) << refusals[0].toStdString();
  if (c.detail != nullptr) {
    EXPECT_TRUE(refusals[0].contains(QString::fromUtf8(c.detail))) << refusals[0].toStdString();
  }
  // Every refusal ends by saying that nothing was sent.
  EXPECT_TRUE(refusals[0].contains(QString::fromUtf8("Nic nie zostało wysłane"))) << refusals[0].toStdString();
  EXPECT_EQ(w->Price->text(), price);
  EXPECT_EQ(w->KodZwiazany->text(), code);
  for (int r = 0; r < kPluRows; ++r) EXPECT_EQ(w->Text[r]->text(), texts[r]) << c.what;
  // After a refusal, the button must be back in its palette colour, not its busy colour.
  EXPECT_EQ(ButtonColour(w->SndRecord), QApplication::palette(w->SndRecord).color(QPalette::Button));
}

// The cases are named by index, because their descriptions hold spaces and non-ASCII characters
// that gtest does not accept in test names.
INSTANTIATE_TEST_SUITE_P(
    Table, PlrPlwRefusals,
    ::testing::Values(
        RefusalCase{"letter in the price", [](PlrPlwWindow* w) { Retype(w->Price, "12a4.56"); }, "„Cena”",
                    "pozycji 3 stoi znak „a”"},
        RefusalCase{"price that is no number", [](PlrPlwWindow* w) { Retype(w->Price, "12 zl"); }, "„Cena”",
                    "„12 zl”"},
        RefusalCase{"offer with three decimals", [](PlrPlwWindow* w) { Retype(w->Offer, "1,234"); },
                    "„Cena - oferta”", "„1,234”"},
        RefusalCase{"sign in front of the price", [](PlrPlwWindow* w) { Retype(w->Price, "-1.50"); }, "„Cena”",
                    "pozycji 1 stoi znak „-”"},
        RefusalCase{"hex letters in the offer", [](PlrPlwWindow* w) { w->Offer->setText("1A00.00"); },
                    "„Cena - oferta”"},
        // The place as typed, not in the zero-filled "00000000012x".
        RefusalCase{"letter in the code", [](PlrPlwWindow* w) { Retype(w->KodZwiazany, "12x"); }, "„Kod Związany”",
                    "pozycji 3 stoi znak „x”"},
        RefusalCase{"sign in the shelf life", [](PlrPlwWindow* w) { Retype(w->OkresTrwalosci, "-3"); },
                    "„okres trwałości”"},
        RefusalCase{"Cyrillic in the name", [](PlrPlwWindow* w) { w->Text[0]->setText(QString::fromUtf8("Жук")); },
                    "„Nazwa towaru”", "pozycji 1 znak „Ж” (U+0416)"},
        RefusalCase{"character beyond 16 bits in the name",
                    [](PlrPlwWindow* w) { w->Text[0]->setText(QString::fromUtf8("ab\xF0\x9F\x8D\x8E" "cd")); },
                    "„Nazwa towaru”", "pozycji 3 znak „\xF0\x9F\x8D\x8E” (U+1F34E)"},
        RefusalCase{"Greek in a description",
                    [](PlrPlwWindow* w) { w->Text[3]->setText(QString::fromUtf8("Ωmega")); }, "Text3"},
        RefusalCase{"no group", [](PlrPlwWindow* w) { w->NrGrupyTowarowej->setCurrentIndex(-1); }, "grupa towarowa"},
        RefusalCase{"no VAT", [](PlrPlwWindow* w) { w->VAT->setCurrentIndex(-1); }, "stawka VAT"},
        RefusalCase{"no product type", [](PlrPlwWindow* w) { w->ProductType->setCurrentIndex(-1); },
                    "rodzaj towaru"},
        RefusalCase{"no lock choice", [](PlrPlwWindow* w) { w->Blokada->setCurrentIndex(-1); }, "blokada"},
        RefusalCase{"no active price choice", [](PlrPlwWindow* w) { w->AktywnaCena->setCurrentIndex(-1); },
                    "aktywność ceny"},
        RefusalCase{"no PLU number", [](PlrPlwWindow* w) { w->PluNr->setCurrentIndex(-1); }, "nr PLU"},
        RefusalCase{"PLU number typed out of range", [](PlrPlwWindow* w) { Retype(w->PluNr->lineEdit(), "1001"); },
                    "nr PLU", "„1001”"},
        RefusalCase{"PLU number typed and erased", [](PlrPlwWindow* w) { Retype(w->PluNr->lineEdit(), ""); },
                    "nr PLU"},
        RefusalCase{"no terminal", [](PlrPlwWindow* w) { w->Selector()->TermNumber->setCurrentIndex(-1); },
                    "Wybór urządzenia"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

// With no PLU chosen, the read is refused before any frame goes out, and the button keeps its
// normal colour.
TEST_F(PlrPlwTest, OdbierzWithoutAPluNumberSendsNothing) {
  w->PluNr->setCurrentIndex(-1);
  Click(w->RcvRecord);
  EXPECT_TRUE(bus->Log().empty());
  ASSERT_EQ(refusals.size(), 1);
  EXPECT_TRUE(refusals[0].contains("nr PLU"));
  EXPECT_EQ(ButtonColour(w->RcvRecord), QApplication::palette(w->RcvRecord).color(QPalette::Button));
}

// What the window looks like at each yield of a read: how many frames went out and
// whether the button was red.
TEST_F(PlrPlwTest, ReadYieldsBeforeEachRowAndOnceMoreAfterTheBusyColour) {
  struct Seen {
    std::size_t frames;
    bool red;
    int rowNr;
  };
  std::vector<Seen> seen;
  auto look = [&] { seen.push_back({bus->Log().size(), ButtonColour(w->RcvRecord) == kBusyRed, w->RowNr->currentIndex()}); };
  Later(w, look);  // runs at the yield before row 0
  // Each request queues one more look, which runs at the yield after it: nine requests add nine
  // looks to the first one, ten in all.
  bus->onRequest = [&](int, const sim::Request&) { Later(w, look); };
  Click(w->RcvRecord);
  ASSERT_EQ(seen.size(), 10u);
  for (std::size_t i = 0; i < 9; ++i) {
    EXPECT_EQ(seen[i].frames, i) << i;  // the yield before row i
    EXPECT_TRUE(seen[i].red) << i;
  }
  EXPECT_EQ(seen[9].frames, 9u);
  EXPECT_FALSE(seen[9].red);  // the last yield comes after the busy colour is off
  EXPECT_EQ(seen[9].rowNr, 8);
}

TEST_F(PlrPlwTest, WriteYieldsOnlyOnceBeforeReadingAnyControl) {
  std::vector<std::size_t> seenAt;
  bool red = false;
  // Runs at the write's single yield: the change still reaches every frame.
  Later(w, [&] {
    seenAt.push_back(bus->Log().size());
    red = ButtonColour(w->SndRecord) == kBusyRed;
    // Changing the price and the PLU at this yield still reaches every frame, so the write reads
    // its controls only after this point.
    Retype(w->Price, "77.70");
    w->PluNr->setCurrentIndex(9);
  });
  // These looks cannot run during the write, which has no yield after its first one; they run only
  // at the processEvents below.
  bus->onRequest = [&](int, const sim::Request&) { Later(w, [&] { seenAt.push_back(bus->Log().size()); }); };
  Click(w->SndRecord);
  ASSERT_EQ(seenAt.size(), 1u);
  EXPECT_EQ(seenAt[0], 0u);
  EXPECT_TRUE(red);
  ASSERT_EQ(bus->Log().size(), 9u);
  for (const auto& ex : bus->Log()) EXPECT_EQ(ex.request.index, 9);
  // 77.70 goes out in row 0 as 0x00 0x77 0x70.
  EXPECT_EQ(bus->Log()[0].request.payload[24], 0x00);
  EXPECT_EQ(bus->Log()[0].request.payload[25], 0x77);
  EXPECT_EQ(bus->Log()[0].request.payload[26], 0x70);
  EXPECT_EQ(ButtonColour(w->SndRecord), QApplication::palette(w->SndRecord).color(QPalette::Button));
  QCoreApplication::processEvents();  // the calls queued during the frames run only now
  EXPECT_EQ(seenAt.size(), 10u);
}

TEST_F(PlrPlwTest, SelectorAndPluChangesDuringAReadRedirectTheRemainingRows) {
  sim::Scale& other = AddScale(0, 130);  // channel "1", "S", terminal "2"
  Store(other, 7, CraftedRecord());
  // Requests are counted from 0 within this read, so a change queued at n == 2 runs at the yield
  // before row 3, and one queued at n == 4 runs before row 5.
  bus->onRequest = [&](int n, const sim::Request&) {
    if (n == 2)
      Later(w, [&] {
        w->Selector()->Channel->setCurrentIndex(0);
        w->Selector()->SecTerm->setCurrentIndex(1);
        w->Selector()->TermNumber->setCurrentIndex(1);
      });
    if (n == 4) Later(w, [&] { w->PluNr->setCurrentIndex(7); });
  };
  Click(w->RcvRecord);
  std::vector<Frame> expected;
  for (int r = 0; r < 9; ++r) {
    // Rows 0 to 2 go to channel 3, address 1, PLU 0; rows 3 and 4 to the other scale's PLU 0; rows
    // 5 to 8 to its PLU 7.
    const bool moved = r >= 3;
    expected.push_back(ReadFrame(moved ? 0 : 3, moved ? 130 : 1, r >= 5 ? 7 : 0, r));
  }
  EXPECT_EQ(Frames(), expected);
  EXPECT_EQ(w->Text[8]->text(), "opis 8 ma 24 znaki......");  // from PLU 7 of the other scale
  EXPECT_EQ(w->Text[0]->text(), Spaces(24));                  // PLU 0 of the first scale is blank
}

TEST_F(PlrPlwTest, SecondOdbierzDuringAReadRunsWholeAndTheCodeStaysTwelveDigits) {
  Store(*scale, 0, CraftedRecord());
  std::vector<bool> redAtInnerEnd;
  // The nested click is queued after request 1, so it runs before outer row 2; the nested read
  // then makes requests 2 to 10, so n == 10 is its last row.
  bus->onRequest = [&](int n, const sim::Request&) {
    if (n == 1) Later(w, [&] { Click(w->RcvRecord); });
    if (n == 10) redAtInnerEnd.push_back(ButtonColour(w->RcvRecord) == kBusyRed);
  };
  Click(w->RcvRecord);
  ASSERT_EQ(bus->Log().size(), 18u);
  // Outer rows 0 and 1, the nested read's nine rows, then outer rows 2 to 8.
  const int rows[18] = {0, 1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 2, 3, 4, 5, 6, 7, 8};
  for (int i = 0; i < 18; ++i) EXPECT_EQ(bus->Log()[i].request.row, rows[i]) << i;
  EXPECT_EQ(bus->InterleaveCount(), 0);
  EXPECT_EQ(w->KodZwiazany->text(), "590123400017");
  ASSERT_EQ(redAtInnerEnd.size(), 1u);
  // The button is still red at the nested read's end, because the outer read is still running.
  EXPECT_TRUE(redAtInnerEnd[0]);
  EXPECT_EQ(ButtonColour(w->RcvRecord), QApplication::palette(w->RcvRecord).color(QPalette::Button));
}

TEST_F(PlrPlwTest, NadajDuringAReadRunsBetweenTwoRows) {
  Store(*scale, 0, CraftedRecord());
  bus->onRequest = [&](int n, const sim::Request&) {
    // Queued at the first request, the write runs before the read's row 1 and sends all nine of
    // its rows there.
    if (n == 0) Later(w, [&] { Click(w->SndRecord); });
  };
  Click(w->RcvRecord);
  ASSERT_EQ(bus->Log().size(), 18u);
  EXPECT_EQ(bus->Log()[0].request.command, 75);
  for (int i = 1; i <= 9; ++i) EXPECT_EQ(bus->Log()[i].request.command, 76) << i;
  // Requests 10 to 17 are the read's rows 1 to 8, resumed after the write.
  for (int i = 10; i < 18; ++i) EXPECT_EQ(bus->Log()[i].request.row, i - 9) << i;
  // A read shows nothing before its last row, so the write took the controls as they
  // stood (the price 1234.56); the read then went on with the rows the write had sent
  // and at its end showed row 0 as it had read it.
  EXPECT_EQ(bus->Log()[1].request.payload[24], 0x12);
  EXPECT_EQ(w->Text[0]->text(), QString::fromUtf8("Sok jabłkowy 1 l") + Spaces(8));
  EXPECT_EQ(w->Text[1]->text(), QStringLiteral("text1").leftJustified(24));
  EXPECT_EQ(w->Price->text(), QStringLiteral("0123.45"));
  EXPECT_EQ(bus->InterleaveCount(), 0);
}

TEST_F(PlrPlwTest, ZamknijDuringAReadHidesTheWindowAndTheReadGoesOn) {
  Store(*scale, 0, CraftedRecord());
  bus->onRequest = [&](int n, const sim::Request&) {
    // Zamknij at the fourth request only hides the window; it is not discarded, and the read still
    // finishes all nine rows.
    if (n == 3) Later(w, [&] { Click(w->TheEnd); });
  };
  Click(w->RcvRecord);
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(w->Discarded());
  EXPECT_EQ(bus->Log().size(), 9u);
  EXPECT_EQ(w->Text[8]->text(), "opis 8 ma 24 znaki......");
}

TEST_F(PlrPlwTest, CloseBoxDuringAReadDiscardsTheWindowOnceTheReadHasEnded) {
  Store(*scale, 0, CraftedRecord());
  QPointer<PlrPlwWindow> window = w;
  QString lastText;
  bus->onRequest = [&](int n, const sim::Request&) {
    // The close box at the fourth request does not destroy the window while the read runs: it is
    // still there at the last row's yield.
    if (n == 3) Later(w, [&] { window->close(); });
    if (n == 8) Later(w, [&] { lastText = window ? window->Text[8]->text() : QString(); });
  };
  Click(window->RcvRecord);
  EXPECT_EQ(bus->Log().size(), 9u);
  EXPECT_EQ(lastText, "opis 8 ma 24 znaki......");  // still alive at the read's last yield
  // The deletion was posted as a deferred delete, so it happens only here; w is null afterwards,
  // and TearDown's delete does nothing.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
}

TEST_F(PlrPlwTest, RecordWrittenAndReadBackShowsTheSameControls) {
  w->Text[0]->setText(QString::fromUtf8("Węgorz wędzony"));
  // Text6 is longer than 24 characters, so only its start can come back.
  w->Text[6]->setText(QString::fromUtf8("Ąą Ćć Ęę Łł Ńń Óó Śś Źź Żż"));  // longer than 24
  Retype(w->Price, "59.90");
  Retype(w->Offer, "0049.9");  // a number: 0049.90
  Retype(w->KodZwiazany, "5901234");
  Retype(w->OkresTrwalosci, "21");
  w->NrGrupyTowarowej->setCurrentIndex(4);
  w->VAT->setCurrentIndex(1);
  w->ProductType->setCurrentIndex(1);
  w->PluNr->setCurrentIndex(321);
  Click(w->SndRecord);

  // A second window starts from the defaults, so every control that matches must have come from
  // the scale and not from the writer's own state.
  PlrPlwWindow reader;
  reader.show();
  reader.PluNr->setCurrentIndex(321);
  Click(reader.RcvRecord);
  // Each text reads back as its first 24 characters.
  for (int r = 0; r < kPluRows; ++r) EXPECT_EQ(reader.Text[r]->text(), w->Text[r]->text().left(24)) << r;
  EXPECT_EQ(reader.Text[6]->text(), QString::fromUtf8("Ąą Ćć Ęę Łł Ńń Óó Śś Źź "));
  for (auto [a, b] : {std::pair{reader.Price, w->Price}, std::pair{reader.Offer, w->Offer},
                      std::pair{reader.KodZwiazany, w->KodZwiazany}, std::pair{reader.OkresTrwalosci, w->OkresTrwalosci}})
    EXPECT_EQ(a->text(), b->text()) << b->objectName().toStdString();
  EXPECT_EQ(reader.Offer->text(), "0049.90");
  // A code typed with seven digits comes back zero-filled to twelve.
  EXPECT_EQ(reader.KodZwiazany->text(), "000005901234");
  for (auto [a, b] : {std::pair{reader.NrGrupyTowarowej, w->NrGrupyTowarowej}, std::pair{reader.VAT, w->VAT},
                      std::pair{reader.ProductType, w->ProductType}, std::pair{reader.Blokada, w->Blokada},
                      std::pair{reader.AktywnaCena, w->AktywnaCena}})
    EXPECT_EQ(a->currentIndex(), b->currentIndex()) << b->objectName().toStdString();
}

// Texts holding every byte value 0 to 255 go back byte for byte after a read and a "Nadaj".
TEST_F(PlrPlwTest, OddBytesReadAndWrittenBackLeaveTheScaleUnchanged) {
  // The text bytes are (plu * 216 + r * 24 + i) % 256: PLU 40 covers 0 to 215, and PLU 41 covers
  // 216 to 255 and then 0 to 175, so every byte value appears in at least one of them.
  for (int plu = 0; plu < 2; ++plu) {
    SCOPED_TRACE(plu);
    std::vector<Frame> rows;
    // Every row's data is made of valid digit pairs and the same VAT and group byte 0xF9, so the
    // write that follows is not refused.
    const Frame data[9] = {{0x12, 0x34, 0x56, 0xF9, 0x00, 0x17, 0x99, 0xB1}, {0x00, 0x00, 0x01, 0xF9, 0x98, 0x76, 0x54, 0xB1},
                           {0x00, 0x00, 0x01, 0xF9, 0x98, 0x76, 0x54, 0xB1}, {0x00, 0x00, 0x01, 0xF9, 0x59, 0x01, 0x23, 0xB1},
                           {0x00, 0x00, 0x01, 0xF9, 0x59, 0x01, 0x23, 0xB1}, {0x00, 0x00, 0x01, 0xF9, 0x59, 0x01, 0x23, 0xB1},
                           {0x00, 0x00, 0x01, 0xF9, 0x59, 0x01, 0x23, 0xB1}, {0x00, 0x00, 0x01, 0xF9, 0x59, 0x01, 0x23, 0xB1},
                           {0x00, 0x00, 0x01, 0xF9, 0x59, 0x01, 0x23, 0xB1}};
    for (int r = 0; r < 9; ++r) {
      Frame p;
      for (int i = 0; i < 24; ++i) p.push_back(static_cast<std::uint8_t>((plu * 216 + r * 24 + i) % 256));
      p.insert(p.end(), data[r].begin(), data[r].end());
      rows.push_back(p);
    }
    Store(*scale, 40 + plu, rows);
    w->PluNr->setCurrentIndex(40 + plu);
    Click(w->RcvRecord);
    Click(w->SndRecord);
    EXPECT_TRUE(refusals.isEmpty());
    // After a read and a write, each stored row is byte for byte what it was, so no text byte
    // changed on its way into the boxes and back.
    for (int r = 0; r < 9; ++r) EXPECT_EQ(scale->Read(1, 40 + plu, r), rows[r]) << "row " << r;
  }
}

// The scale stops answering at some row: the read shows nothing and asks no further
// row, the write sends no row after it; the message names the scale and how far it got.
struct SilentRow {
  int row;  // the first row the scale does not answer
  // The end of the write's message, after the scale's name, in UTF-8.
  const char* writeOutcome;
};

void PrintTo(const SilentRow& c, std::ostream* os) { *os << "row " << c.row; }

class PlrPlwSilentScale : public PlrPlwTest, public ::testing::WithParamInterface<SilentRow> {};

TEST_P(PlrPlwSilentScale, ReadChangesNoControlAndStopsAtTheUnansweredRow) {
  const int k = GetParam().row;
  Store(*scale, 12, CraftedRecord());
  w->PluNr->setCurrentIndex(12);
  // Shown captures every control's content, to be compared after the failed read.
  const QStringList before = Shown(w);
  // From row k on, the fixture's scale stops answering; the expectations below show that row k
  // itself still goes out.
  SilenceFrom(k, 3, 1);
  Click(w->RcvRecord);

  std::vector<Frame> expected;
  // Rows 0 to k go out: the unanswered row is sent, and no row after it.
  for (int r = 0; r <= k; ++r) expected.push_back(ReadFrame(3, 1, 12, r));
  EXPECT_EQ(Frames(), expected);
  EXPECT_EQ(Shown(w), before);
  EXPECT_EQ(refusals, QStringList{QStringLiteral("Waga T1 (kanał 4) nie odpowiada – nic nie odczytano.")});
  EXPECT_EQ(ButtonColour(w->RcvRecord), QApplication::palette(w->RcvRecord).color(QPalette::Button));
}

TEST_P(PlrPlwSilentScale, WriteSendsNoRowAfterTheUnansweredOne) {
  const int k = GetParam().row;
  w->PluNr->setCurrentIndex(12);
  SilenceFrom(k, 3, 1);
  Click(w->SndRecord);

  ASSERT_EQ(Frames().size(), static_cast<std::size_t>(k + 1));
  for (int r = 0; r <= k; ++r) {
    EXPECT_EQ(bus->Log()[r].request.command, 76) << r;
    EXPECT_EQ(bus->Log()[r].request.row, r);
    EXPECT_EQ(bus->Log()[r].request.index, 12);
  }
  // For k = 4, the message reports rows 0 to 3 of 9 as written, the ones answered before the
  // silent row.
  EXPECT_EQ(refusals, QStringList{QStringLiteral("Waga T1 (kanał 4) nie odpowiada – ") +
                                  QString::fromUtf8(GetParam().writeOutcome)});
  EXPECT_EQ(ButtonColour(w->SndRecord), QApplication::palette(w->SndRecord).color(QPalette::Button));
}

INSTANTIATE_TEST_SUITE_P(
    FirstMiddleLast, PlrPlwSilentScale,
    ::testing::Values(SilentRow{0, "PLU 12: nic nie zapisano, reszty nie wysłano."},
                      SilentRow{4, "PLU 12: zapisano wiersze 0–3 z 9, reszty nie wysłano."},
                      SilentRow{8, "PLU 12: zapisano wiersze 0–7 z 9, reszty nie wysłano."}),
    [](const auto& info) { return "row" + std::to_string(info.param.row); });

// A scale that answers again is read as usual: the failed read left nothing behind.
TEST_F(PlrPlwTest, ReadAfterAFailedOneShowsTheWholeRecordAndStaysSilent) {
  w->Selector()->TermNumber->setCurrentIndex(20);  // no scale there
  Click(w->RcvRecord);
  ASSERT_EQ(refusals.size(), 1);
  EXPECT_TRUE(refusals[0].startsWith(QStringLiteral("Waga T21 (kanał 4) nie odpowiada"))) << refusals[0].toStdString();
  Store(*scale, 0, CraftedRecord());
  w->Selector()->TermNumber->setCurrentIndex(0);
  Click(w->RcvRecord);
  // The log was not cleared: it holds one frame from the failed read, which stopped at its first
  // unanswered row, and nine from this one.
  EXPECT_EQ(bus->Log().size(), 10u);
  EXPECT_EQ(refusals.size(), 1);
  EXPECT_EQ(w->Text[8]->text(), "opis 8 ma 24 znaki......");
  EXPECT_EQ(w->KodZwiazany->text(), "590123400017");
}

TEST_F(PlrPlwTest, DeviceFailureDuringATransferEndsTheProgram) {
  // Each EXPECT_EXIT runs its block in a child process, where the presenter prints the message.
  // The fault hits exchange 4 of a read and exchange 6 of a write, in the middle of a record, and
  // the child must end with exit code 1.
  EXPECT_EXIT(
      {
        SetDeviceErrorPresenter([](const std::string& m) { std::fprintf(stderr, "%s\n", m.c_str()); });
        bus->InjectFault(4, sim::Fault::FailRead);
        Click(w->RcvRecord);
      },
      ::testing::ExitedWithCode(1), "Could not get an Input Report");
  EXPECT_EXIT(
      {
        SetDeviceErrorPresenter([](const std::string& m) { std::fprintf(stderr, "%s\n", m.c_str()); });
        bus->InjectFault(6, sim::Fault::FailWrite);
        Click(w->SndRecord);
      },
      ::testing::ExitedWithCode(1), "Could not write an Output Report");
}

// Opened from the menu as an operator would: "Zamknij" keeps everything, the close box
// gives a fresh window at the next opening.
TEST_F(PlrPlwTest, MenuOpensTheWindowAndKeepsItsStateUntilTheCloseBox) {
  DisplayWindow menu(MakeWindowFactories());
  menu.show();
  EXPECT_TRUE(menu.MenuButton(0)->isEnabled());

  QPointer<CommandWindow> first;
  // The checks are queued before the menu click and run while it is handled; the ASSERT_FALSE
  // after the click requires that they have run by then.
  Later(&menu, [&] {
    auto* win = qobject_cast<PlrPlwWindow*>(menu.OpenedWindow(0));
    ASSERT_NE(win, nullptr);
    first = win;
    EXPECT_TRUE(win->isVisible());
    EXPECT_EQ(win->windowTitle(), "Plr Plw");
    win->PluNr->setCurrentIndex(42);
    win->Selector()->Channel->setCurrentIndex(1);
    Retype(win->Text[3], "zmieniony");
    // Zamknij only hides the window, so the next opening finds it with the changes made here.
    Click(win->TheEnd);
  });
  Click(menu.MenuButton(0));
  ASSERT_FALSE(first.isNull());
  EXPECT_FALSE(first->isVisible());

  Later(&menu, [&] {
    auto* win = qobject_cast<PlrPlwWindow*>(menu.OpenedWindow(0));
    ASSERT_EQ(win, first.data());
    EXPECT_EQ(win->PluNr->currentIndex(), 42);
    EXPECT_EQ(win->Selector()->Channel->currentIndex(), 1);
    EXPECT_EQ(win->Text[3]->text(), "zmieniony");
    // The close box discards the window; the deferred deletion below destroys it, so the next
    // opening builds a new one.
    win->close();
  });
  Click(menu.MenuButton(0));
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(first.isNull());

  Later(&menu, [&] {
    auto* win = qobject_cast<PlrPlwWindow*>(menu.OpenedWindow(0));
    ASSERT_NE(win, nullptr);
    EXPECT_EQ(win->PluNr->currentIndex(), 0);
    // The new window is back at the defaults: PLU 0, channel position 3 and Text3's starting text.
    EXPECT_EQ(win->Selector()->Channel->currentIndex(), 3);
    EXPECT_EQ(win->Text[3]->text(), "text3");
    Click(win->TheEnd);
  });
  Click(menu.MenuButton(0));
}

}  // namespace
