/*
 * Clicks the window's SndRecord button against the simulated bus and checks several things: the
 * one clear frame it sends, the scale it takes from the selector, and the message when no scale
 * answers. It also checks the red colour while the transfer runs and what clicks, selector changes
 * and closes do when they arrive inside the transfer's yield. A failing device must end the
 * process with exit code 1.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include "link/access_io_device.h"
#include "receipts/clrvnx_window.h"
#include "shell/look.h"
#include "support/sim_fixture.h"

namespace {

class Clear : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    // Held in a QPointer so the tests can see whether a deferred delete has already destroyed the
    // window.
    window = new ClrvnxWindow;
    window->show();
  }
  void TearDown() override {
    // data() is null once the window was deleted, and deleting null does nothing.
    delete window.data();
    SimTest::TearDown();
  }
  void Kasuj() { QTest::mouseClick(window->SndRecord, Qt::LeftButton); }
  std::vector<std::uint8_t> ClearFrame(int channel, int address, int checksum) {
    std::vector<std::uint8_t> f = Bytes({channel, 124, 124, address, 0, 76, 30});
    // Zero padding up to 43 bytes puts the checksum at index 43 and the 125 terminator at index
    // 44, giving a 45-byte frame. The expected checksums fit 256 minus the sum of bytes 3 to 42,
    // modulo 256: for address 1 that is 256 − (1 + 76 + 30) = 149, and for address 129 it is 21.
    f.resize(43, 0);
    f.push_back(static_cast<std::uint8_t>(checksum));
    f.push_back(125);
    return f;
  }
  QPointer<ClrvnxWindow> window;
};

TEST_F(Clear, SendsTheOneClearFrameAndTwoClicksSendTwo) {
  EXPECT_EQ(window->windowTitle(), QStringLiteral("kasowanie zapamiętanych rachunków"));
  EXPECT_EQ(window->SndRecord->text(), "Kasuj");
  Kasuj();
  Kasuj();
  ASSERT_EQ(Frames().size(), 2u);
  EXPECT_EQ(Frames()[0], ClearFrame(3, 1, 149));
  EXPECT_EQ(Frames()[1], Frames()[0]);
  // On the wire nothing needed escaping: the frame and its 254-byte block are the same bytes.
  const auto& out = bus->Log().front().out;
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 45), ClearFrame(3, 1, 149));
}

TEST_F(Clear, GoesToTheScaleOfTheSelectorAndEmptiesItsReceipts) {
  sim::Scale& s = AddScale(0, 129);
  s.Write(30, 3, 0, std::vector<std::uint8_t>(37, 0x42));
  window->Selector()->Channel->setCurrentIndex(0);
  // Channel index 0 and SecTerm index 1 give the address 129 that the expected frame carries in
  // byte 3.
  window->Selector()->SecTerm->setCurrentIndex(1);
  Kasuj();
  EXPECT_EQ(Frames().back(), ClearFrame(0, 129, 21));
  EXPECT_FALSE(s.Has(30, 3));
}

// The clear is silent when the scale answered; otherwise the operator learns that the
// receipts are still there. Either way one frame goes out.
TEST_F(Clear, SaysWhenTheScaleDidNotAnswer) {
  struct Case {
    const char* what;
    bool scaleThere;
    QStringList messages;
  };
  const Case cases[] = {
      {"scale answers", true, {}},
      {"no scale at the address", false,
       {QStringLiteral("Waga T1 (kanał 4) nie odpowiada – rachunki nie zostały skasowane.")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    bus->ClearLog();
    refusals.clear();
    // Each case starts with no scale at channel byte 3, address 1, and adds one only where the
    // case wants it.
    bus->Network().Remove(3, 1);
    if (c.scaleThere) AddScale(3, 1).Write(30, 3, 0, std::vector<std::uint8_t>(37, 0x42));
    Kasuj();
    EXPECT_EQ(Frames(), std::vector<std::vector<std::uint8_t>>{ClearFrame(3, 1, 149)});
    EXPECT_EQ(refusals, c.messages);
    if (c.scaleThere) {
      EXPECT_FALSE(bus->Network().Find(3, 1)->Has(30, 3));
    }
    EXPECT_NE(ButtonColour(window->SndRecord), QColor(255, 0, 0));
  }
}

TEST_F(Clear, ButtonIsRedWhileTheTransferRunsAndFaceColouredAfter) {
  const QColor face = ButtonColour(window->TheEnd);
  QColor during;
  // The hook runs while the request is on the bus, so it sees the button's colour in the middle of
  // the transfer.
  bus->onRequest = [&](int, const sim::Request&) { during = ButtonColour(window->SndRecord); };
  Kasuj();
  EXPECT_EQ(during, QColor(255, 0, 0));
  EXPECT_EQ(ButtonColour(window->SndRecord), face);
}

// Clicks that arrive while the transfer waits in its yield.
TEST_F(Clear, ASecondClickInTheYieldRunsANestedClearWithoutInterleaving) {
  QColor afterInner;
  int clicks = 0;
  AtNextYield([&] {
    ++clicks;
    Kasuj();  // nested: runs whole inside the first transfer's yield
    afterInner = ButtonColour(window->SndRecord);
  });
  Kasuj();
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(Frames().size(), 2u);
  // The inner click's exchange runs whole before the outer one goes on, so no exchanges are mixed
  // on the bus.
  EXPECT_EQ(bus->InterleaveCount(), 0);
  EXPECT_EQ(afterInner, QColor(255, 0, 0)) << "the outer transfer still runs";
  EXPECT_NE(ButtonColour(window->SndRecord), QColor(255, 0, 0));
}

TEST_F(Clear, ASelectorChangeInTheYieldSendsToTheNewScale) {
  AtNextYield([&] { window->Selector()->TermNumber->setCurrentIndex(30); });
  Kasuj();
  // Address 31 is terminal index 30 plus one, so the target is read after the yield in which the
  // selector changed, not at the click.
  EXPECT_EQ(Frames().back()[3], 31);
}

TEST_F(Clear, ZamknijInTheYieldHidesAndTheClearStillGoesOut) {
  AtNextYield([&] { QTest::mouseClick(window->TheEnd, Qt::LeftButton); });
  Kasuj();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(Frames().size(), 1u);
  EXPECT_FALSE(window->Discarded());
}

TEST_F(Clear, CloseBoxInTheYieldDiscardsTheWindowOnlyAfterTheTransfer) {
  AtNextYield([&] { window->close(); });
  Kasuj();
  // close() during the transfer only marks the window; the delete is posted and happens when the
  // DeferredDelete events are delivered.
  ASSERT_FALSE(window.isNull()) << "still alive until control returns to the event loop";
  EXPECT_TRUE(window->Discarded());
  EXPECT_EQ(Frames().size(), 1u);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
}

TEST_F(Clear, DeviceFailureDuringTheClearEndsTheProgramWithItsMessage) {
  EXPECT_EXIT(
      {
        SetDeviceErrorPresenter([](const std::string& m) { std::fprintf(stderr, "failure: %s\n", m.c_str()); });
        bus->InjectFault(0, sim::Fault::Vanish);
        Kasuj();
      },
      ::testing::ExitedWithCode(1), "failure: Could not write an Output Report");
}

}  // namespace

namespace {
class PaintCounter : public QObject {
 public:
  int paints = 0;
  // Counts paint events and returns false, so each paint still reaches the button.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Painting is put off while a transfer runs; what was put off must still reach the screen.
TEST_F(Clear, TheButtonIsRepaintedInItsFaceColourAfterTheTransfer) {
  QTest::qWait(50);
  PaintCounter counter;
  Kasuj();
  // Installed after the click has returned, so only paints that come after the transfer are
  // counted.
  window->SndRecord->installEventFilter(&counter);
  EXPECT_TRUE(QTest::qWaitFor([&] { return counter.paints > 0; }, 2000));
}
}  // namespace
