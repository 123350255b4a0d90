// Behaviour the receipt totals and receipt operation windows share, then what
// each shows of its reply.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <map>

#include "frames/catalogue.h"
#include "link/access_io_device.h"
#include "receipts/opvnxr_window.h"
#include "receipts/receipt_records.h"
#include "receipts/totvnxr_window.h"
#include "shell/look.h"
#include "support/sim_fixture.h"

namespace {

// Each specialisation gives the typed suite below what differs between the two windows: the record
// type, the highest list number, the two captions, the list, and one box a read fills. ShownAfter
// turns reply bytes 10 to 17, written as sixteen hex digits, into the text that box should then
// hold. The same tests can then run on both windows.
template <class W>
struct Traits;

template <>
struct Traits<TotvnxrWindow> {
  // Goes out as request byte 6, and sizes and keys the record stored in the simulated scale.
  static constexpr std::uint8_t kRecord = REC_RECEIPT;
  // The list holds every number from 0 to kLast, so it has kLast + 1 entries. With 1024 the
  // request test reaches a high byte of 4.
  static constexpr int kLast = 1024;
  static constexpr const char* kCaption = "Odczyt sum zapamiętanych rachunków";
  static constexpr const char* kListFrame = "Numer Rachunku";
  static QComboBox* List(TotvnxrWindow* w) { return w->NrRachunku; }
  // A box that a read fills from reply bytes 10 to 13, and its text for the
  // reply bytes 10 to 17 given as sixteen hex digits.
  static QLineEdit* Shown(TotvnxrWindow* w) { return w->findChild<QLineEdit*>("SumaDodatnia"); }
  // Each byte shows as two hex digits, so bytes 10 to 13 are the first eight: "0012345678901122"
  // gives "00123456".
  static QString ShownAfter(const char* hex16) { return QString::fromLatin1(hex16).left(8); }
};

template <>
struct Traits<OpvnxrWindow> {
  static constexpr std::uint8_t kRecord = REC_OPERATION;
  static constexpr int kLast = 1260;
  static constexpr const char* kCaption = "odczyt operacji zapamiętanych w rachunku";
  static constexpr const char* kListFrame = "Numer operacji";
  static QComboBox* List(OpvnxrWindow* w) { return w->OperNr; }
  // Filled from reply bytes 12 to 14.
  static QLineEdit* Shown(OpvnxrWindow* w) { return w->IloscSztuk; }
  // Skips bytes 10 and 11 (four digits) and keeps six digits for bytes 12 to 14:
  // "0012345678901122" gives "345678".
  static QString ShownAfter(const char* hex16) { return QString::fromLatin1(hex16).mid(4, 6); }
};

// A stored record whose reply bytes 10 to 17 are the given ones.
std::vector<std::uint8_t> Record(std::uint8_t type, std::initializer_list<int> from10) {
  // Zero-filled to the type's record size; payload index 0 is reply byte 10. The given bytes must
  // fit the record; any bytes not given stay zero.
  std::vector<std::uint8_t> payload(sim::RecordSize(type), 0);
  int i = 0;
  for (int b : from10) payload[i++] = static_cast<std::uint8_t>(b);
  return payload;
}

template <class W>
class ReceiptWindow : public SimTest {
 protected:
  using T = Traits<W>;
  // The base set-up runs first so the bus exists before a scale is added. A fresh selector points
  // at channel byte 3 and address 1, as the selector test shows, so the first read reaches this
  // scale.
  void SetUp() override {
    SimTest::SetUp();
    scale = &AddScale(3, 1);
    window = new W();
    window->show();
  }
  // Deletes through the QPointer. When the window was already destroyed by a deferred delete (the
  // close-box test), data() is null and the delete does nothing. The window goes before the
  // simulation it talks to.
  void TearDown() override {
    delete window.data();
    SimTest::TearDown();
  }
  QComboBox* List() { return T::List(window); }
  void Click() { QTest::mouseClick(window->RcvRecord, Qt::LeftButton); }
  // The style's own button colour, which the button should show again once an exchange ends,
  // instead of the busy red.
  QColor Face() const { return QApplication::palette(window->RcvRecord).color(QPalette::Button); }

  sim::Scale* scale = nullptr;
  // A QPointer, so that a test can see the window vanish when its deferred delete runs.
  QPointer<W> window;
};

using Windows = ::testing::Types<TotvnxrWindow, OpvnxrWindow>;
// Gives the typed tests readable suffixes instead of the type's position in the list.
class WindowNames {
 public:
  template <typename W>
  static std::string GetName(int) {
    return std::is_same_v<W, TotvnxrWindow> ? "Totvnxr" : "Opvnxr";
  }
};
TYPED_TEST_SUITE(ReceiptWindow, Windows, WindowNames);

TYPED_TEST(ReceiptWindow, FreshWindowListsEveryNumberAndChoosesZero) {
  using T = Traits<TypeParam>;
  EXPECT_EQ(this->window->windowTitle(), QString::fromUtf8(T::kCaption));
  QComboBox* list = this->List();
  EXPECT_TRUE(list->isEditable());  // the number can be typed whole
  EXPECT_EQ(list->maxVisibleItems(), 15);
  ASSERT_EQ(list->count(), T::kLast + 1);
  // Entry n holds the text of n, so setCurrentIndex(n) chooses number n; every later test relies
  // on this.
  for (int n = 0; n <= T::kLast; ++n) ASSERT_EQ(list->itemText(n), QString::number(n));
  EXPECT_EQ(list->currentIndex(), 0);
  auto* frame = qobject_cast<QGroupBox*>(list->parentWidget());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->title(), QString::fromUtf8(T::kListFrame));
  EXPECT_EQ(this->window->RcvRecord->text(), QStringLiteral("Odbierz"));
  EXPECT_EQ(this->window->TheEnd->text(), QStringLiteral("Zamknij"));
  for (QPushButton* b : {this->window->RcvRecord, this->window->TheEnd}) EXPECT_EQ(b->size(), QSize(105, 41));
  // Every frame, list, box, button, item list and check box must carry an accessible name; a
  // failure prints the object name.
  for (QWidget* w : this->window->template findChildren<QWidget*>()) {
    if (qobject_cast<QGroupBox*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
        qobject_cast<QPushButton*>(w) || qobject_cast<QListWidget*>(w) || qobject_cast<QCheckBox*>(w)) {
      EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
    }
  }
}

// Bytes 7 and 8 carry the number; low bytes 124 to 127 are escaped on the wire
// and still reach the scale as the number chosen.
TYPED_TEST(ReceiptWindow, RequestCarriesTheChosenNumber) {
  using T = Traits<TypeParam>;
  // 255 and 256 sit on either side of the byte boundary; 125 and 381 (256 + 125) give a low byte
  // that must be escaped, with high bytes 0 and 1. kLast gives low byte 0 and a high byte above 0.
  for (int n : {0, 125, 255, 256, 381, T::kLast}) {
    this->bus->ClearLog();
    this->List()->setCurrentIndex(n);
    this->Click();
    ASSERT_EQ(this->bus->Log().size(), 1u) << n;
    const sim::Exchange& ex = this->bus->Log().back();
    // Worked: n = 381 gives lo = 125 and hi = 1.
    const int lo = n % 256, hi = n / 256;
    EXPECT_TRUE(ex.request.wellFormed) << n;
    EXPECT_EQ(ex.request.index, n);
    // The frame here is the one the scale decoded. Its first ten bytes are compared, its last must
    // be FRAME_END, and byte 10 is not checked.
    auto want = Bytes({3, 124, 124, 1, 0, 75, T::kRecord, lo, hi, 0});
    auto got = ex.request.frame;
    ASSERT_EQ(got.size(), 12u) << n;
    EXPECT_EQ(got.back(), FRAME_END);
    got.resize(10);
    EXPECT_EQ(got, want) << n;
    // On the wire an escaped low byte takes two bytes, FRAME_ESC and then lo - 124, so the high
    // byte moves up to position 9. For 381 the wire holds FRAME_ESC, 1, 1.
    if (lo >= 124 && lo <= 127) {
      EXPECT_EQ(ex.out[7], FRAME_ESC) << n;
      EXPECT_EQ(ex.out[8], lo - 124) << n;
      EXPECT_EQ(ex.out[9], hi) << n;
    } else {
      // Any other low byte goes out as it is, in position 7.
      EXPECT_EQ(ex.out[7], lo) << n;
    }
  }
}

TYPED_TEST(ReceiptWindow, ButtonIsRedDuringTheExchangeOnly) {
  std::vector<QColor> seen;
  // onRequest runs while the exchange is under way, so the colour seen there is the one shown
  // during the transfer.
  this->bus->onRequest = [&](int, const sim::Request&) { seen.push_back(ButtonColour(this->window->RcvRecord)); };
  this->Click();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], kBusyRed);
  EXPECT_EQ(ButtonColour(this->window->RcvRecord), this->Face());
}

TYPED_TEST(ReceiptWindow, ReadingTwiceSendsTheSameRequestAndOverwrites) {
  using T = Traits<TypeParam>;
  this->List()->setCurrentIndex(3);
  this->scale->Write(T::kRecord, 3, 0, Record(T::kRecord, {0x00, 0x12, 0x34, 0x56, 0x78, 0x90, 0x11, 0x22}));
  this->Click();
  EXPECT_EQ(T::Shown(this->window)->text(), T::ShownAfter("0012345678901122"));
  // An edit made by hand must not survive the next read.
  T::Shown(this->window)->setText(QStringLiteral("edited"));
  this->scale->Write(T::kRecord, 3, 0, Record(T::kRecord, {0x99, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22}));
  this->Click();
  EXPECT_EQ(T::Shown(this->window)->text(), T::ShownAfter("9988776655443322"));
  const auto frames = this->Frames();
  ASSERT_EQ(frames.size(), 2u);
  // Same number and same scale, so the two requests match byte for byte.
  EXPECT_EQ(frames[0], frames[1]);
}

// The yield before the exchange runs pending clicks; the request is built from
// the controls as they stand after it.
TYPED_TEST(ReceiptWindow, NumberChangedDuringTheYieldIsTheOneSent) {
  // Runs when the read yields before its exchange, the point where a pending click would be
  // handled.
  AtNextYield([&] { this->List()->setCurrentIndex(77); });
  this->Click();
  ASSERT_EQ(this->bus->Log().size(), 1u);
  EXPECT_EQ(this->LastRequest().index, 77);
}

TYPED_TEST(ReceiptWindow, SelectorChangedDuringTheYieldChoosesTheScale) {
  using T = Traits<TypeParam>;
  // Channel byte 1, address 131. That address is side index 1 (first address 129, as the selector
  // test shows) plus terminal index 2, which is what the lambda below chooses.
  sim::Scale& other = this->AddScale(1, 131);
  other.Write(T::kRecord, 0, 0, Record(T::kRecord, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11}));
  AtNextYield([&] {
    ScaleSelector* s = this->window->Selector();
    s->Channel->setCurrentIndex(1);
    s->SecTerm->setCurrentIndex(1);
    s->TermNumber->setCurrentIndex(2);
  });
  this->Click();
  EXPECT_EQ(this->LastRequest().channel, 1);
  EXPECT_EQ(this->LastRequest().address, 131);
  // The box holds the other scale's all-0x11 reply, so the reply came from the scale chosen during
  // the yield.
  EXPECT_EQ(T::Shown(this->window)->text(), T::ShownAfter("1111111111111111"));
}

TYPED_TEST(ReceiptWindow, ZamknijDuringTheYieldHidesAndTheReadGoesOn) {
  using T = Traits<TypeParam>;
  this->scale->Write(T::kRecord, 0, 0, Record(T::kRecord, {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08}));
  // Zamknij clicked during the yield only hides the window. The exchange still happens once, the
  // box is filled and the button colour is restored.
  AtNextYield([&] { QTest::mouseClick(this->window->TheEnd, Qt::LeftButton); });
  this->Click();
  EXPECT_FALSE(this->window->isVisible());
  EXPECT_EQ(this->bus->ExchangeCount(), 1);
  EXPECT_EQ(T::Shown(this->window)->text(), T::ShownAfter("0102030405060708"));
  EXPECT_EQ(ButtonColour(this->window->RcvRecord), this->Face());
}

TYPED_TEST(ReceiptWindow, SecondClickDuringTheYieldRunsNestedAndButtonStaysRed) {
  std::vector<QColor> seen;
  this->bus->onRequest = [&](int, const sim::Request&) { seen.push_back(ButtonColour(this->window->RcvRecord)); };
  AtNextYield([&] {
    this->List()->setCurrentIndex(5);
    QTest::mouseClick(this->window->RcvRecord, Qt::LeftButton);
  });
  this->Click();
  // Two exchanges, and none went out while another was open: the nested read finished before the
  // outer one sent its request.
  ASSERT_EQ(this->bus->ExchangeCount(), 2);
  EXPECT_EQ(this->bus->InterleaveCount(), 0);
  // The nested read ran first; the outer one read the list afresh after its yield.
  EXPECT_EQ(this->Frames()[0], this->Frames()[1]);
  // Number 5 was chosen inside the yield, before the nested click, so both requests carry it.
  EXPECT_EQ(this->LastRequest().index, 5);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1], kBusyRed);  // the nested end left the outer transfer's colour
  EXPECT_EQ(ButtonColour(this->window->RcvRecord), this->Face());
}

TYPED_TEST(ReceiptWindow, CloseBoxDuringTheYieldDiscardsAfterTheRead) {
  // The close box during the yield marks the window discarded but keeps it alive until the read
  // ends. The delete is deferred and shows only once the posted DeferredDelete events are flushed.
  AtNextYield([&] { this->window->close(); });
  this->Click();
  EXPECT_EQ(this->bus->ExchangeCount(), 1);
  ASSERT_FALSE(this->window.isNull());
  EXPECT_TRUE(this->window->Discarded());
  EXPECT_FALSE(this->window->Busy());
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(this->window.isNull());
}

TYPED_TEST(ReceiptWindow, NoChosenNumberSendsNothing) {
  using T = Traits<TypeParam>;
  const QString before = T::Shown(this->window)->text();
  // Index -1 leaves no entry chosen.
  this->List()->setCurrentIndex(-1);
  this->Click();
  EXPECT_EQ(this->bus->ExchangeCount(), 0);
  ASSERT_EQ(this->refusals.size(), 1);
  // The refusal names the list by its frame caption, and the box keeps its text.
  EXPECT_TRUE(this->refusals[0].contains(QString::fromUtf8(T::kListFrame))) << this->refusals[0].toStdString();
  EXPECT_EQ(T::Shown(this->window)->text(), before);
  EXPECT_EQ(ButtonColour(this->window->RcvRecord), this->Face());
}

TYPED_TEST(ReceiptWindow, NoChosenScaleSendsNothing) {
  // No terminal chosen. The refusal is expected to contain "wagi".
  this->window->Selector()->TermNumber->setCurrentIndex(-1);
  this->Click();
  EXPECT_EQ(this->bus->ExchangeCount(), 0);
  ASSERT_EQ(this->refusals.size(), 1);
  EXPECT_TRUE(this->refusals[0].contains(QStringLiteral("wagi")));
}

// The number can be typed whole, as the operator reads it; the request carries it.
TYPED_TEST(ReceiptWindow, TypedNumberIsTheOneSent) {
  using T = Traits<TypeParam>;
  QComboBox* list = this->List();
  const QByteArray last = QByteArray::number(T::kLast);
  struct Case {
    QByteArray typed;
    int sent;
    const char* shown;
  };
  // "07" and "7x" must also choose entry 7. The list's text then reads "7", the chosen entry's own
  // text, not what was typed.
  for (const Case& c : {Case{"7", 7, "7"}, Case{"07", 7, "7"}, Case{"7x", 7, "7"}, Case{"256", 256, "256"},
                        Case{last, T::kLast, last.constData()}, Case{"1", 1, "1"}}) {
    SCOPED_TRACE(c.typed.constData());
    // Starting at entry 2 each time means the typed text, not a leftover choice, decides the
    // number sent.
    list->setCurrentIndex(2);
    list->lineEdit()->setFocus();
    // Select all first, so the keys replace the text instead of adding to it.
    list->lineEdit()->selectAll();
    QTest::keyClicks(list->lineEdit(), c.typed.constData());
    this->Click();
    EXPECT_EQ(this->LastRequest().index, c.sent);
    // The click also moves the list's choice to the typed number.
    EXPECT_EQ(list->currentIndex(), c.sent);
    EXPECT_EQ(list->currentText(), QLatin1String(c.shown));
  }
  EXPECT_TRUE(this->refusals.isEmpty());
}

// A typed number that names no entry is refused; nothing goes out.
TYPED_TEST(ReceiptWindow, TypedNumberOutOfRangeSendsNothing) {
  using T = Traits<TypeParam>;
  QComboBox* list = this->List();
  // One past the last entry, for example 1025 for the totals list.
  const QByteArray beyond = QByteArray::number(T::kLast + 1);
  for (const QByteArray& typed : {beyond, QByteArray("9999"), QByteArray()}) {
    SCOPED_TRACE(typed.constData());
    this->refusals.clear();
    list->lineEdit()->setFocus();
    list->lineEdit()->selectAll();
    // Backspace removes the selected text, so the empty case sends a click on an empty field.
    QTest::keyClick(list->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(list->lineEdit(), typed.constData());
    this->Click();
    EXPECT_EQ(this->bus->ExchangeCount(), 0);
    ASSERT_EQ(this->refusals.size(), 1);
    EXPECT_TRUE(this->refusals[0].contains(QString::fromUtf8(T::kListFrame))) << this->refusals[0].toStdString();
    // The message quotes the typed text between „ and ”. For empty input only the frame caption is
    // checked.
    if (!typed.isEmpty()) {
      EXPECT_TRUE(this->refusals[0].contains(QString::fromUtf8("„" + typed + "”")))
          << this->refusals[0].toStdString();
    }
  }
}

// EXPECT_EXIT runs the block in a child process. The presenter writes the message to stderr so it
// can be matched against kMsgReadFailed, and the process must exit with code 1.
TYPED_TEST(ReceiptWindow, DeviceFailureEndsTheProgram) {
  EXPECT_EXIT(
      {
        SetDeviceErrorPresenter([](const std::string& m) { std::fprintf(stderr, "%s\n", m.c_str()); });
        this->bus->InjectFault(0, sim::Fault::FailRead);
        this->Click();
      },
      ::testing::ExitedWithCode(1), kMsgReadFailed);
}

// A scale that does not answer changes no box: whether no scale stands at the address,
// or the one read a moment ago has gone. The message names the scale.
TYPED_TEST(ReceiptWindow, UnansweredReadChangesNoBoxAndSaysWhichScale) {
  using T = Traits<TypeParam>;
  struct Case {
    const char* what;
    bool readFirst;  // a read that worked comes before, then the scale goes
    int terminal;    // TermNumber position
    const char* message;
  };
  const Case cases[] = {
      {"no scale at the address", false, 1, "Waga T2 (kanał 4) nie odpowiada – nic nie odczytano."},
      {"scale gone since the last read", true, 0, "Waga T1 (kanał 4) nie odpowiada – nic nie odczytano."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    this->bus->ClearLog();
    this->refusals.clear();
    // The second case removes the scale, so a scale at channel 3, address 1 is added back whenever
    // it is missing; each case starts with one there.
    if (this->bus->Network().Find(3, 1) == nullptr) this->scale = &this->AddScale(3, 1);
    // Position 1 is address 2, where no scale stands; position 0 is address 1, the added scale.
    // The messages name T2 and T1 to match.
    this->window->Selector()->TermNumber->setCurrentIndex(c.terminal);
    if (c.readFirst) {
      this->scale->Write(T::kRecord, 0, 0, Record(T::kRecord, {0x01, 0x23, 0x45, 0x67, 0x89, 0x01, 0x23, 0x45}));
      this->Click();
      ASSERT_EQ(T::Shown(this->window)->text(), T::ShownAfter("0123456789012345"));
      this->bus->Network().Remove(3, 1);
    }
    const QStringList before = Shown(this->window);
    this->Click();
    // One frame per click, so the case with a read first sends two.
    EXPECT_EQ(this->Frames().size(), c.readFirst ? 2u : 1u);
    // The simulated bus answers a missing scale with REPLY_FAIL as the first reply byte.
    EXPECT_EQ(this->bus->Log().back().in[0], REPLY_FAIL);
    EXPECT_EQ(Shown(this->window), before);
    EXPECT_EQ(this->refusals, QStringList{QString::fromUtf8(c.message)});
    EXPECT_EQ(ButtonColour(this->window->RcvRecord), this->Face());
  }
}

// ---- Receipt totals: the twelve boxes ----

class TotvnxrTest : public SimTest {
 protected:
  // Same set-up as the typed fixture, but the window is held by a unique_ptr and is never
  // discarded by a test.
  void SetUp() override {
    SimTest::SetUp();
    scale = &AddScale(3, 1);
    window = std::make_unique<TotvnxrWindow>();
    window->show();
  }
  void TearDown() override {
    window.reset();
    SimTest::TearDown();
  }
  // Keyed by object name across window->Boxes, so comparing with one map checks every box at once.
  std::map<QString, QString> Shown() const {
    std::map<QString, QString> texts;
    for (QLineEdit* box : window->Boxes) texts[box->objectName()] = box->text();
    return texts;
  }
  // Reply byte index minus 10 gives the payload offset. at() throws on an index outside the
  // record, so a wrong index fails loudly and does not write past the end.
  void Store(int receipt, std::initializer_list<std::pair<int, int>> replyBytes) {
    std::vector<std::uint8_t> payload(sim::RecordSize(REC_RECEIPT), 0);
    for (auto [index, value] : replyBytes) payload.at(index - 10) = static_cast<std::uint8_t>(value);
    scale->Write(REC_RECEIPT, receipt, 0, payload);
  }
  sim::Scale* scale = nullptr;
  std::unique_ptr<TotvnxrWindow> window;
};

TEST_F(TotvnxrTest, BoxesStandInCaptionedFramesWithTheirFirstTexts) {
  struct Want {
    const char* name;
    const char* caption;
    const char* text;
  };
  const Want want[] = {
      {"SumaDodatnia", "Suma dodatnia", "suma dodatnia"},
      {"SumaUjemna", "Suma ujemna", "suma ujemna"},
      {"NumerSprzedawcy", "Numer sprzedawcy", "nr sprzedawcy"},
      {"NumerPLU", "Numer PLU", "Nr plu"},
      {"IloscOperacji", "Ilość operacji", "ilosc operacji"},
      {"IloscPaczek", "Ilość paczek", "ilosc paczek"},
      {"NumerRachunkuWWadze", "Numer rachunku w wadze", "nr rachunku w wadze"},
      {"Masa", "Masa", "Masa"},
      {"MiesiacDzien", "miesiąc - dzień", "miesiac"},
      {"GodzinaMinuta", "godzina - minuta", "godzina-minuta"},
      {"NrOperacjiWNastRachunku", "Numer operacji w nast. rachunku", "Nr operacji w nast. rachunku"},
      {"KodKlienta", "kod klienta", "kod klienta"},
  };
  for (const Want& w : want) {
    auto* box = window->findChild<QLineEdit*>(QLatin1String(w.name));
    ASSERT_NE(box, nullptr) << w.name;
    EXPECT_EQ(box->text(), QString::fromUtf8(w.text)) << w.name;
    auto* frame = qobject_cast<QGroupBox*>(box->parentWidget());
    ASSERT_NE(frame, nullptr) << w.name;
    EXPECT_EQ(frame->title(), QString::fromUtf8(w.caption)) << w.name;
    // The whole first text fits its box.
    EXPECT_LE(box->fontMetrics().horizontalAdvance(box->text()) + 8, box->width()) << w.name;
  }
}

// Receipt 256 is chosen; its number needs both request bytes.
TEST_F(TotvnxrTest, OneReadFillsAllTwelveBoxes) {
  window->NrRachunku->setCurrentIndex(256);
  Store(256, {{10, 0x00}, {11, 0x12}, {12, 0x34}, {13, 0x56}, {14, 0x00}, {15, 0x00}, {16, 0x01}, {17, 0x50},
              {18, 0x07}, {19, 0x99}, {20, 0x99}, {21, 0x10}, {22, 0x00}, {23, 0x00}, {24, 0x03},
              {25, 0x00}, {26, 0x02}, {27, 0x00}, {28, 0x01}, {29, 0x24}, {30, 0x00}, {31, 0x01},
              {32, 0x25}, {33, 0x00}, {36, 0x12}, {37, 0x31}, {38, 0x23}, {39, 0x59}, {40, 0x00},
              {41, 0x04}, {42, 0x4F}, {43, 0x47}, {44, 0x11}});
  // During the exchange the first box still holds its first text: no box changes before the reply
  // is in.
  this->bus->onRequest = [&](int, const sim::Request&) { EXPECT_EQ(Shown().at("SumaDodatnia"), "suma dodatnia"); };
  QTest::mouseClick(window->RcvRecord, Qt::LeftButton);
  // Each box shows its bytes as hex digit pairs in order: bytes 10 to 13 (00 12 34 56) give
  // "00123456", bytes 30 to 33 give "00012500", and bytes 36 and 37 (12 31) give "12-31" with a
  // dash. Bytes 38 and 39 give "23:59" with a colon, and bytes 42 to 44 give "4F4711".
  const std::map<QString, QString> want{
      {"SumaDodatnia", "00123456"},  {"SumaUjemna", "00000150"},  {"NumerSprzedawcy", "07"},
      {"NumerPLU", "1000"},          {"IloscOperacji", "0003"},   {"IloscPaczek", "0002"},
      {"NumerRachunkuWWadze", "000124"}, {"Masa", "00012500"},  {"MiesiacDzien", "12-31"},
      {"GodzinaMinuta", "23:59"},    {"NrOperacjiWNastRachunku", "0004"}, {"KodKlienta", "4F4711"},
  };
  EXPECT_EQ(Shown(), want);
}

// Receipt 0 is the fresh window's choice, so no number needs to be set.
TEST_F(TotvnxrTest, EarlyDateAndTime) {
  Store(0, {{36, 0x01}, {37, 0x05}, {38, 0x00}, {39, 0x07}});
  QTest::mouseClick(window->RcvRecord, Qt::LeftButton);
  // Bytes 36 and 37 (01 05) keep their leading zeros: "01-05".
  EXPECT_EQ(Shown().at("MiesiacDzien"), "01-05");
  EXPECT_EQ(Shown().at("GodzinaMinuta"), "00:07");
  EXPECT_EQ(Shown().at("SumaDodatnia"), "00000000");
}

// ---- Receipt operation: check box, type list and four boxes ----

class OpvnxrTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    scale = &AddScale(3, 1);
    window = std::make_unique<OpvnxrWindow>();
    window->show();
  }
  void TearDown() override {
    window.reset();
    SimTest::TearDown();
  }
  void Store(int operation, std::initializer_list<std::pair<int, int>> replyBytes) {
    std::vector<std::uint8_t> payload(sim::RecordSize(REC_OPERATION), 0);
    for (auto [index, value] : replyBytes) payload.at(index - 10) = static_cast<std::uint8_t>(value);
    scale->Write(REC_OPERATION, operation, 0, payload);
  }
  // Chooses the operation number, then clicks the read button once.
  void Read(int operation) {
    window->OperNr->setCurrentIndex(operation);
    QTest::mouseClick(window->RcvRecord, Qt::LeftButton);
  }
  // The chosen type entry: the selected one, -1 when none.
  int ChosenType() const {
    const auto selected = window->TypOperacji->selectedItems();
    if (selected.isEmpty()) return -1;
    // A read or a click must leave at most one entry selected.
    EXPECT_EQ(selected.size(), 1);
    return window->TypOperacji->row(selected[0]);
  }
  // Visibility relative to the window, so the answer does not depend on whether the window is on
  // screen.
  bool CodeShown() const { return window->KodTypu->isVisibleTo(window.get()); }
  sim::Scale* scale = nullptr;
  std::unique_ptr<OpvnxrWindow> window;
};

TEST_F(OpvnxrTest, FreshWindowShowsSixTypesNoneChosen) {
  QListWidget* list = window->TypOperacji;
  // Six entries, so item 5 at the end is the last one the viewport check looks at.
  ASSERT_EQ(list->count(), kOperationTypeCount);
  const char* want[] = {"produkt ważony",    "????", "nieważony dodatni", "nieważony ujemny",
                        "pomnożony nieważony dodatni", "pomnożony nieważony ujemny"};
  for (int i = 0; i < kOperationTypeCount; ++i) EXPECT_EQ(list->item(i)->text(), QString::fromUtf8(want[i]));
  EXPECT_EQ(ChosenType(), -1);
  EXPECT_EQ(qobject_cast<QGroupBox*>(list->parentWidget())->title(), QStringLiteral("Typ operacji"));
  EXPECT_FALSE(window->OperacjaAnulowana->isChecked());
  EXPECT_EQ(window->OperacjaAnulowana->text(), QStringLiteral("OperacjaAnulowana"));
  EXPECT_FALSE(CodeShown());
  const std::pair<QLineEdit*, const char*> boxes[] = {{window->IloscSztuk, "Masa / ilość sztuk"},
                                                      {window->Cena, "Cena"},
                                                      {window->Naleznosc, "Należność"},
                                                      {window->NumerTowaru, "Numer PLU towaru"}};
  const char* texts[] = {"Ilosc sztuk", "Cena", "Należność", "numer towaru"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(boxes[i].first->text(), QString::fromUtf8(texts[i]));
    EXPECT_EQ(qobject_cast<QGroupBox*>(boxes[i].first->parentWidget())->title(), QString::fromUtf8(boxes[i].second));
  }
  // Every entry can be seen without scrolling.
  EXPECT_GE(list->viewport()->height(), list->visualItemRect(list->item(5)).bottom());
}

struct TypeCase {
  int byte10;
  bool ticked;
  int entry;  // -1: nothing chosen, the code is shown
};

// Makes gtest print a failing case by its byte value.
void PrintTo(const TypeCase& c, std::ostream* os) { *os << "byte 10 = " << c.byte10; }

class OpvnxrTypeByte : public OpvnxrTest, public ::testing::WithParamInterface<TypeCase> {};

TEST_P(OpvnxrTypeByte, TicksAndChooses) {
  const TypeCase& c = GetParam();
  // Start from the opposite state so that the read has to change it.
  window->OperacjaAnulowana->setChecked(!c.ticked);
  // Row 4 when row 3 is expected, otherwise row 3. A case that expects no entry must therefore
  // clear a selection.
  window->TypOperacji->setCurrentRow(c.entry == 3 ? 4 : 3);
  Store(12, {{10, c.byte10}});
  Read(12);
  EXPECT_EQ(window->OperacjaAnulowana->isChecked(), c.ticked);
  EXPECT_EQ(ChosenType(), c.entry);
  EXPECT_EQ(CodeShown(), c.entry < 0);
  if (c.entry < 0) {
    // The code shown is byte 10 modulo 8: 0x06 gives 6, 0xFF gives 7.
    EXPECT_EQ(window->KodTypu->text(), QStringLiteral("kod typu: %1").arg(c.byte10 % 8));
  }
}

// In these cases the high bit matches the tick and the low three bits match the entry: 0x82 gives
// 2, 0x7D gives 5, and 6 or 7 leaves nothing chosen. Test names use the byte in decimal, for
// example byte130.
INSTANTIATE_TEST_SUITE_P(Worked, OpvnxrTypeByte,
                         ::testing::Values(TypeCase{0x82, true, 2}, TypeCase{0x00, false, 0},
                                           TypeCase{0x7D, false, 5}, TypeCase{0x83, true, 3},
                                           TypeCase{0x06, false, -1}, TypeCase{0xFF, true, -1}),
                         [](const auto& info) { return "byte" + std::to_string(info.param.byte10); });

// 0x87 has no entry and shows code 7. The next read, 0x05, chooses entry 5 and must hide the code
// again.
TEST_F(OpvnxrTest, RawCodeGoesAwayWhenAKnownTypeIsRead) {
  Store(1, {{10, 0x87}});
  Store(2, {{10, 0x05}});
  Read(1);
  EXPECT_TRUE(CodeShown());
  EXPECT_EQ(window->KodTypu->text(), QStringLiteral("kod typu: 7"));
  Read(2);
  EXPECT_FALSE(CodeShown());
  EXPECT_EQ(ChosenType(), 5);
}

TEST_F(OpvnxrTest, FourBoxesFromTheirBytes) {
  // 1260 is the operation list's last number. Bytes 12 to 14 (00 15 00) give "001500", 15 to 17
  // give "002499", 18 to 20 give "037485", and 21 and 22 (00 42) give "0042".
  Store(1260, {{12, 0x00}, {13, 0x15}, {14, 0x00}, {15, 0x00}, {16, 0x24}, {17, 0x99}, {18, 0x03},
               {19, 0x74}, {20, 0x85}, {21, 0x00}, {22, 0x42}, {23, 0x77}});
  Read(1260);
  EXPECT_EQ(window->IloscSztuk->text(), QStringLiteral("001500"));
  EXPECT_EQ(window->Cena->text(), QStringLiteral("002499"));
  EXPECT_EQ(window->Naleznosc->text(), QStringLiteral("037485"));
  EXPECT_EQ(window->NumerTowaru->text(), QStringLiteral("0042"));
}

// Ticking the box or choosing a type by hand changes only the display.
TEST_F(OpvnxrTest, HandChangesSendNothing) {
  QTest::mouseClick(window->OperacjaAnulowana, Qt::LeftButton);
  QListWidget* list = window->TypOperacji;
  // Clicks the centre of row 3's rectangle in the viewport, as the operator would.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(3)).center());
  EXPECT_TRUE(window->OperacjaAnulowana->isChecked());
  EXPECT_EQ(ChosenType(), 3);
  EXPECT_EQ(bus->ExchangeCount(), 0);
}

}  // namespace
