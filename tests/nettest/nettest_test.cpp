/*
 * Drives the test window through a simulated HID controller and checks its grid of scale buttons:
 * which scale each button probes, the exact frame it sends, the colour it shows after the reply,
 * the layout, and how row tests, the alarm button and closing behave. TestWindowTest builds a
 * fresh shown window over the SimTest fixture's simulated bus, and its helpers turn button colours
 * into letters and build the rows expected from the scales placed on the simulated network.
 * StatusOverride wraps that bus to force the first reply byte, so the colour decision can be
 * tested apart from the network. The bus's onRequest hook and AtNextYield let a test act when a
 * probe is sent or at the next event-loop yield, which is how row tests and clicks arriving
 * mid-row are observed. TestWindowMenuTest reaches the same window through the menu.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>
#include <set>
#include <utility>

#include "app/window_table.h"
#include "link/access_io_device.h"
#include "shell/display_window.h"
#include "shell/look.h"
#include "shell/selector.h"
#include "sim/demo_shop.h"
#include "support/sim_fixture.h"
#include "test/net_grid.h"
#include "test/test_window.h"

namespace {

using Scales = std::set<std::pair<int, int>>;  // (channel byte, address)

// One letter per button: G green, R red, F button face, ? anything else.
char Look(const QPushButton* button) {
  // Green is checked first, then red, then the palette's button face for this button; a button
  // painted any other colour reads '?', which no expected string contains, so it always fails a
  // comparison.
  const QColor c = ButtonColour(button);
  if (c == kAnswerGreen) return 'G';
  if (c == kBusyRed) return 'R';
  if (c == QApplication::palette(button).color(QPalette::Button)) return 'F';
  return '?';
}

// Only bytes 0, 3 and 10 vary: byte 10 is 179 minus the address, so address 1 gives 178 and
// address 31 gives 148, the same values the byte table in ProbeFramesByteByByte spells out.
std::vector<std::uint8_t> ProbeFrame(int channel, int address) {
  return Bytes({channel, 124, 124, address, 0, 75, 1, 1, 0, 0, 179 - address, 125});
}

// Passes everything to the simulated controller but can force reply byte 0.
class StatusOverride final : public HidBus {
 public:
  // Holds a reference to the inner bus, so the SimBus must outlive this object; tests keep it on
  // the stack and hand the real bus back with SetHidBus before it goes out of scope.
  explicit StatusOverride(sim::SimBus& inner) : inner_(inner) {}
  // Empty means replies pass through untouched; once set, every read that returned data has byte 0
  // replaced by this value.
  std::optional<std::uint8_t> status;

  std::optional<std::vector<HidInterface>> Enumerate() override { return inner_.Enumerate(); }
  HidHandle Open(const std::string& path) override { return inner_.Open(path); }
  bool ProductString(HidHandle h, std::u16string& out) override { return inner_.ProductString(h, out); }
  int Write(HidHandle h, const std::uint8_t* report, std::size_t length) override {
    return inner_.Write(h, report, length);
  }
  int Read(HidHandle h, std::uint8_t* data, std::size_t length, int timeoutMs) override {
    // Only reads that returned data are altered; a zero or negative count passes through as is, so
    // timeouts and injected read faults still reach the window unchanged.
    const int n = inner_.Read(h, data, length, timeoutMs);
    if (n > 0 && status) data[0] = *status;
    return n;
  }
  void Close(HidHandle h) override { inner_.Close(h); }

 private:
  sim::SimBus& inner_;
};

// Each test gets a new window on the simulated bus; the window is shown so geometry, focus and
// on-screen colour checks see a laid-out widget.
class TestWindowTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    window = new TestWindow;
    window->show();
  }
  void TearDown() override {
    // Clears the hook first, because the lambdas tests install capture the test body's locals by
    // reference and must not run during teardown.
    bus->onRequest = nullptr;
    // If the close box already destroyed the window, the QPointer is null and deleting null does
    // nothing; posted deferred deletes are then flushed so nothing the window scheduled outlives
    // the fixture.
    delete window.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SimTest::TearDown();
  }

  static void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // TstNet is indexed as channel times kGridTerminals plus address minus one, so a span of buttons
  // maps straight onto a run of letters.
  QString Looks(int first, int count) const {
    QString s;
    for (int i = first; i < first + count; ++i) s += QLatin1Char(Look(window->TstNet[i]));
    return s;
  }
  QString AllLooks() const { return Looks(0, kGridButtons); }
  // With 31 terminals per row, as the tests below assume, channel 1 covers buttons 31 to 61.
  QString RowLooks(int channel) const { return Looks(channel * kGridTerminals, kGridTerminals); }

  // What a row shows once tested: green where a scale stands.
  static QString Expected(int channel, const Scales& scales) {
    QString s;
    // Scales of other channels are ignored; for example Expected(1, {{1, 1}, {1, 12}}) gives G at
    // positions 0 and 11 and R at the other 29.
    for (int a = 1; a <= kGridTerminals; ++a) s += scales.count({channel, a}) ? 'G' : 'R';
    return s;
  }

  void Place(const Scales& scales) {
    // The pairs are narrowed to bytes for AddScale, which puts a scale at that channel byte and
    // address on the simulated network.
    for (auto [c, a] : scales) AddScale(static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(a));
  }

  // Bytes 0 and 3 of each logged request frame are the same channel byte and address that
  // ProbeFrame takes, so the result lists the scales probed, in sending order.
  std::vector<std::pair<int, int>> Targets() const {
    std::vector<std::pair<int, int>> out;
    for (const auto& f : Frames()) out.emplace_back(f[0], f[3]);
    return out;
  }

  // Both ends are included: RowTargets(0, 12, 31) yields twenty pairs, addresses 12 to 31.
  static std::vector<std::pair<int, int>> RowTargets(int channel, int from, int to) {
    std::vector<std::pair<int, int>> out;
    for (int a = from; a <= to; ++a) out.emplace_back(channel, a);
    return out;
  }

  // A QPointer so tests can see whether the window was destroyed, for example after the close box
  // and a deferred-delete flush.
  QPointer<TestWindow> window;
};

// --- What each grid button stands for -------------------------------------------------

struct GridCase {
  // Position in TstNet; channel is the zero-based channel byte while caption and name count
  // channels from 1.
  int index;
  int channel;
  int address;
  const char* caption;
  const char* name;
};

// Lets gtest name a failing case by its button index instead of dumping the struct's bytes.
void PrintTo(const GridCase& c, std::ostream* os) { *os << "button " << c.index; }

class GridButtonTable : public ::testing::TestWithParam<GridCase> {};

TEST_P(GridButtonTable, TargetAndCaption) {
  const GridCase& c = GetParam();
  // The cases sit at row starts, row ends and inside rows; for example index 42 is 31 plus 11, so
  // channel byte 1 and address 12.
  const ScaleTarget t = GridTarget(c.index);
  EXPECT_EQ(t.channel, c.channel);
  EXPECT_EQ(t.address, c.address);
  EXPECT_EQ(GridCaption(c.index), QString::fromUtf8(c.caption));
  EXPECT_EQ(GridScaleName(c.index).toStdString(), c.name);
}

// The name generator makes each case's name from its index, such as button42.
INSTANTIATE_TEST_SUITE_P(Grid, GridButtonTable,
                         ::testing::Values(GridCase{0, 0, 1, "1.1", "kanał 1, waga T1"},
                                           GridCase{6, 0, 7, "1.7", "kanał 1, waga T7"},
                                           GridCase{30, 0, 31, "1.31", "kanał 1, waga T31"},
                                           GridCase{31, 1, 1, "2.1", "kanał 2, waga T1"},
                                           GridCase{42, 1, 12, "2.12", "kanał 2, waga T12"},
                                           GridCase{43, 1, 13, "2.", "kanał 2, waga T13"},
                                           GridCase{61, 1, 31, "2.", "kanał 2, waga T31"},
                                           GridCase{62, 2, 1, "3.", "kanał 3, waga T1"},
                                           GridCase{73, 2, 12, "3.", "kanał 3, waga T12"},
                                           GridCase{92, 2, 31, "3.", "kanał 3, waga T31"},
                                           GridCase{93, 3, 1, "4.", "kanał 4, waga T1"},
                                           GridCase{123, 3, 31, "4.", "kanał 4, waga T31"}),
                         [](const auto& info) { return "button" + std::to_string(info.param.index); });

TEST(ProbeStatus, OnlyFiveMeansNoAnswer) {
  for (int status : {0, 1, 4, 5, 6, 125, 255}) {
    FrameBuffer reply{};
    reply.fill(5);  // the rest of the reply must not matter
    reply[0] = static_cast<std::uint8_t>(status);
    // Every other byte is 5 too, so if ProbeAnswered looked past byte 0, status 0 would wrongly
    // read as no answer.
    EXPECT_EQ(ProbeAnswered(reply), status != 5) << "status " << status;
  }
}

// --- The window as it opens -----------------------------------------------------------

TEST_F(TestWindowTest, OpensGreenWithItsControlsAndNoTraffic) {
  EXPECT_EQ(window->windowTitle(), "test");
  EXPECT_EQ(window->size(), QSize(681, 365));  // 10215 x 5475 twips
  // The window opens without a ScaleSelector child.
  EXPECT_EQ(window->findChild<ScaleSelector*>(), nullptr);
  // Before any probe every grid button is green.
  EXPECT_EQ(AllLooks(), QString(kGridButtons, 'G'));
  for (int i = 0; i < kGridButtons; ++i) {
    QPushButton* b = window->TstNet[i];
    // The buttons are found by object name, TstNet_0 to TstNet_123, so tools that look widgets up
    // by name reach the same objects as the TstNet array.
    ASSERT_EQ(window->findChild<QPushButton*>(QStringLiteral("TstNet_%1").arg(i)), b);
    EXPECT_EQ(b->text(), GridCaption(i));
    EXPECT_EQ(b->accessibleName(), GridScaleName(i));
    EXPECT_EQ(b->toolTip(), GridScaleName(i));
  }
  for (int r = 0; r < kGridChannels; ++r) {
    QPushButton* b = window->Command1[r];
    ASSERT_EQ(window->findChild<QPushButton*>(QStringLiteral("Command1_%1").arg(r)), b);
    EXPECT_EQ(b->text(), QString::number(r + 1));
    EXPECT_EQ(b->accessibleName(), QString::number(r + 1));
    // Row buttons keep the plain button face; only grid buttons are coloured.
    EXPECT_EQ(Look(b), 'F');
  }
  EXPECT_EQ(window->KasujAlarm->objectName(), "KasujAlarm");
  EXPECT_EQ(window->KasujAlarm->text(), "Kasuj alarm");
  EXPECT_EQ(window->TheEnd->objectName(), "TheEnd");
  EXPECT_EQ(window->TheEnd->text(), "Zamknij");
  // Opening the window sends nothing to the controller.
  EXPECT_EQ(bus->ExchangeCount(), 0);
}

// Each row holds 31 buttons on two lines: the first 15 beside the row button and 16 more on the
// line below, starting under it.
TEST_F(TestWindowTest, GridLayout) {
  const QRect barRect = window->findChild<QFrame*>(QStringLiteral("BusBar"))->geometry();
  QRect grid;
  for (int r = 0; r < kGridChannels; ++r) {
    const QRect row = window->Command1[r]->geometry();
    EXPECT_EQ(row.size(), QSize(Tw(495), Tw(495)));
    for (int t = 1; t <= kGridTerminals; ++t) {
      const QRect b = window->TstNet[r * kGridTerminals + t - 1]->geometry();
      EXPECT_EQ(b.size(), QSize(Tw(495), Tw(255))) << t;
      if (t <= 15) {
        // Beside the row button, at a 600-twip pitch.
        EXPECT_EQ(b.x(), row.x() + Tw(600 * t)) << t;
        EXPECT_GE(b.top(), row.top());
        EXPECT_LE(b.bottom(), row.bottom());
      } else {
        // The line below, starting under the row button.
        EXPECT_EQ(b.x(), row.x() + Tw(600 * (t - 16))) << t;
        EXPECT_GT(b.top(), row.bottom());
        if (r + 1 < kGridChannels) {
          EXPECT_LT(b.bottom(), window->Command1[r + 1]->geometry().top());
        }
      }
      // The union of every grid and row button rectangle gives the grid's bounding box for the
      // checks after the loop.
      grid |= b;
    }
    grid |= row;
    // The bar runs left of the row buttons; a short line joins it to each.
    const QRect tap = window->findChild<QFrame*>(QStringLiteral("BusTap_%1").arg(r))->geometry();
    EXPECT_LE(barRect.right(), row.left());
    // The tap fills the gap exactly, from the pixel after the bar's right edge up to the pixel
    // before the row button.
    EXPECT_EQ(tap.left(), barRect.right() + 1);
    EXPECT_EQ(tap.right() + 1, row.left());
    EXPECT_GT(tap.top(), row.top());
    EXPECT_LT(tap.bottom(), row.bottom());
    EXPECT_LE(barRect.top(), tap.top());
    EXPECT_GE(barRect.bottom(), tap.bottom());
    EXPECT_LE(tap.height(), Tw(60));
  }
  EXPECT_LE(barRect.width(), Tw(90));
  // The bar is at least as tall as the whole grid, so every row's tap meets it.
  EXPECT_GE(barRect.height(), grid.height());
  // No two grid buttons overlap.
  std::vector<QPushButton*> all(window->TstNet.begin(), window->TstNet.end());
  all.insert(all.end(), window->Command1.begin(), window->Command1.end());
  // Checks every pair among the 124 grid and 4 row buttons; ASSERT stops at the first overlap and
  // names both buttons.
  for (std::size_t a = 0; a < all.size(); ++a)
    for (std::size_t b = a + 1; b < all.size(); ++b)
      ASSERT_FALSE(all[a]->geometry().intersects(all[b]->geometry()))
          << all[a]->objectName().toStdString() << " " << all[b]->objectName().toStdString();
  // "Kasuj alarm" bottom left, "Zamknij" bottom right, both below the grid.
  const QRect alarm = window->KasujAlarm->geometry();
  const QRect end = window->TheEnd->geometry();
  EXPECT_GT(alarm.top(), grid.bottom());
  EXPECT_EQ(alarm.top(), end.top());
  EXPECT_LT(alarm.right(), window->width() / 2);
  EXPECT_GT(end.left(), window->width() / 2);
  EXPECT_TRUE(window->rect().contains(alarm) && window->rect().contains(end) && window->rect().contains(grid));
  EXPECT_GE(end.right(), grid.right());
}

// --- One scale ------------------------------------------------------------------------

TEST_F(TestWindowTest, ProbeFramesByteByByte) {
  // Pairs of button index and full expected frame; index 42, for instance, is channel byte 1 and
  // address 12, so byte 10 is 179 minus 12, which is 167.
  const std::vector<std::pair<int, std::vector<std::uint8_t>>> cases = {
      {0, Bytes({0, 124, 124, 1, 0, 75, 1, 1, 0, 0, 178, 125})},
      {30, Bytes({0, 124, 124, 31, 0, 75, 1, 1, 0, 0, 148, 125})},
      {31, Bytes({1, 124, 124, 1, 0, 75, 1, 1, 0, 0, 178, 125})},
      {42, Bytes({1, 124, 124, 12, 0, 75, 1, 1, 0, 0, 167, 125})},
      {93, Bytes({3, 124, 124, 1, 0, 75, 1, 1, 0, 0, 178, 125})},
      {123, Bytes({3, 124, 124, 31, 0, 75, 1, 1, 0, 0, 148, 125})},
  };
  for (const auto& [index, frame] : cases) {
    // Clearing the log leaves each click's exchange as its only entry.
    bus->ClearLog();
    Click(window->TstNet[index]);
    ASSERT_EQ(bus->Log().size(), 1u) << index;
    const sim::Exchange& ex = bus->Log().back();
    EXPECT_EQ(ex.request.frame, frame) << index;
    EXPECT_TRUE(ex.request.wellFormed) << index;
    // Nothing to escape: the wire carries the frame as it stands, then zeros.
    std::vector<std::uint8_t> wire(ex.out.begin(), ex.out.end());
    std::vector<std::uint8_t> want = frame;
    // The expected frame is padded with zeros to the length of what went out on the wire.
    want.resize(wire.size(), 0);
    EXPECT_EQ(wire, want) << index;
  }
}

TEST_F(TestWindowTest, EveryButtonProbesItsOwnScaleUnescaped) {
  // No scales are placed, so every probe goes unanswered.
  for (int i = 0; i < kGridButtons; ++i) Click(window->TstNet[i]);
  ASSERT_EQ(bus->Log().size(), static_cast<std::size_t>(kGridButtons));
  for (int i = 0; i < kGridButtons; ++i) {
    const sim::Exchange& ex = bus->Log()[i];
    // Button i probes channel byte i / 31 and address i % 31 + 1; button 42 gives 1 and 12.
    const auto want = ProbeFrame(i / 31, i % 31 + 1);
    EXPECT_EQ(ex.request.frame, want) << i;
    EXPECT_TRUE(std::equal(want.begin(), want.end(), ex.out.begin())) << i;
    // Byte 12, the first one after the twelve-byte frame, is zero: nothing was appended or
    // escaped.
    EXPECT_EQ(ex.out[12], 0) << i;
  }
  EXPECT_EQ(AllLooks(), QString(kGridButtons, 'R'));
}

TEST_F(TestWindowTest, ReplyByteZeroAloneDecidesTheColour) {
  StatusOverride overrideBus(*bus);
  // From here the window talks to the override, which forwards everything to the simulated bus.
  SetHidBus(&overrideBus);
  // A scale that answers with its record, and an empty place.
  AddScale(0, 1).Write(REC_PLU, 1, 0, std::vector<std::uint8_t>(32, 0x41));
  struct Case {
    int status;
    int index;
    char want;
  };
  // Status 5 turns button 0 red even though its scale answers, and any other status turns button 1
  // green though no scale stands there: the network's answer itself never decides.
  for (const Case c : {Case{5, 0, 'R'}, Case{0, 1, 'G'}, Case{4, 1, 'G'}, Case{6, 1, 'G'}, Case{255, 1, 'G'},
                       Case{5, 1, 'R'}}) {
    // Start from the other colour so that the change is seen.
    overrideBus.status = static_cast<std::uint8_t>(c.want == 'G' ? 5 : 0);
    Click(window->TstNet[c.index]);
    // The first click must leave the opposite colour, or the second click could pass without
    // changing anything.
    ASSERT_NE(Look(window->TstNet[c.index]), c.want) << c.status;
    overrideBus.status = static_cast<std::uint8_t>(c.status);
    Click(window->TstNet[c.index]);
    EXPECT_EQ(Look(window->TstNet[c.index]), c.want) << "status " << c.status;
  }
  // Hands the real bus back before overrideBus is destroyed at the end of the test.
  SetHidBus(bus.get());
}

TEST_F(TestWindowTest, SingleTestShowsNoBusyColourAndDoesNotYield) {
  QPushButton* b = window->TstNet[40];
  std::string seen;
  // The hook runs as the request is sent, so it records the colour shown before the reply arrives.
  bus->onRequest = [&](int, const sim::Request&) { seen += Look(b); };
  bool yielded = false;
  // A zero-delay timer fires only when the event loop runs, so yielded staying false proves the
  // click handler never processed events.
  QTimer::singleShot(0, [&] { yielded = true; });
  Click(b);  // no scale: green until the reply, then red
  EXPECT_FALSE(yielded);
  AddScale(1, 10);
  Click(b);  // red until the reply, then green
  // G then R: each probe went out showing the previous result, with no busy colour painted first.
  EXPECT_EQ(seen, "GR");
  EXPECT_EQ(Look(b), 'G');
  EXPECT_FALSE(yielded);
  // The timer does fire once events are processed, so the earlier false readings mean something.
  QCoreApplication::processEvents();
  EXPECT_TRUE(yielded);
}

TEST_F(TestWindowTest, SameButtonTwiceSendsTheSameRequestAndTakesTheLastReply) {
  QPushButton* b = window->TstNet[70];  // channel byte 2, address 9
  AddScale(2, 9);
  Click(b);
  EXPECT_EQ(Look(b), 'G');
  // With the scale gone the same request goes unanswered.
  bus->Network().Remove(2, 9);
  Click(b);
  EXPECT_EQ(Look(b), 'R');
  AddScale(2, 9);
  Click(b);
  EXPECT_EQ(Look(b), 'G');
  const auto frames = Frames();
  ASSERT_EQ(frames.size(), 3u);
  for (const auto& f : frames) EXPECT_EQ(f, ProbeFrame(2, 9));
  // Looks(0, 70) and Looks(71, 53) cover the other 123 buttons, which were never clicked and stay
  // green.
  EXPECT_EQ(Looks(0, 70) + Looks(71, 53), QString(123, 'G'));
}

// --- "Kasuj alarm" --------------------------------------------------------------------

TEST_F(TestWindowTest, AlarmClearSendsItsFixedFrameAndChangesNothing) {
  StatusOverride overrideBus(*bus);
  SetHidBus(&overrideBus);
  // No scales are placed, so these three buttons turn red and the grid holds both colours.
  for (int i : {3, 40, 90}) Click(window->TstNet[i]);  // some red among the green
  const QString before = AllLooks();
  // The frame sent and the unchanged grid are the same whether the controller answers or not.
  for (int status : {0, 5}) {
    overrideBus.status = static_cast<std::uint8_t>(status);
    bus->ClearLog();
    Click(window->KasujAlarm);
    ASSERT_EQ(bus->Log().size(), 1u);
    // Byte for byte this is ProbeFrame(4, 1): channel byte 4, which has no grid row, at address 1.
    EXPECT_EQ(bus->Log().back().request.frame, Bytes({4, 124, 124, 1, 0, 75, 1, 1, 0, 0, 178, 125}));
    EXPECT_EQ(AllLooks(), before) << status;
    EXPECT_EQ(Look(window->KasujAlarm), 'F');
  }
  // The network counted both clears, one per click.
  EXPECT_EQ(bus->Network().AlarmClears(), 2);
  // The fixture's refusals list stays empty.
  EXPECT_TRUE(refusals.isEmpty());
  SetHidBus(bus.get());
}

// --- Row tests ------------------------------------------------------------------------

TEST_F(TestWindowTest, RowTestPaintsFaceYieldsThenProbesInOrderYieldingAfterEach) {
  Place({{1, 1}, {1, 12}, {1, 31}, {0, 2}});
  // Channel 0 address 1 has no scale, so button 0 turns red; button 62, channel 2 address 1, also
  // red; button 31, channel 1 address 1, green.
  Click(window->TstNet[0]);   // red
  Click(window->TstNet[62]);  // red
  Click(window->TstNet[31]);  // green before the row test
  bus->ClearLog();
  // Exchange counts are taken relative to this base.
  const int base = bus->ExchangeCount();
  const QString others = RowLooks(0) + RowLooks(2) + RowLooks(3);

  // Runs at the first yield: the row is reset and nothing was sent yet.
  int sentAtFirstYield = -1;
  QString rowAtFirstYield;
  // Queued before the click, so it runs at the row test's first yield, before any probe.
  QTimer::singleShot(0, [&] {
    sentAtFirstYield = bus->ExchangeCount() - base;
    rowAtFirstYield = RowLooks(1);
  });
  std::vector<QString> rowAtProbe;
  std::vector<int> sentAtYieldAfter;
  bus->onRequest = [&](int n, const sim::Request&) {
    rowAtProbe.push_back(RowLooks(1));
    // n counts exchanges from zero, so k is the probe's zero-based place in the row and TstNet[31
    // + k] is the button it just probed.
    const int k = n - base;
    // k is captured by value because the lambda runs after this hook has returned.
    AtNextYield([&, k] {
      sentAtYieldAfter.push_back(bus->ExchangeCount() - base);
      EXPECT_NE(Look(window->TstNet[31 + k]), 'F') << k;
    });
  };
  Click(window->Command1[1]);

  EXPECT_EQ(sentAtFirstYield, 0);
  // The whole row was reset to the button face before anything was sent.
  EXPECT_EQ(rowAtFirstYield, QString(31, 'F'));
  EXPECT_EQ(Targets(), RowTargets(1, 1, 31));
  const QString final = Expected(1, {{1, 1}, {1, 12}, {1, 31}});
  ASSERT_EQ(rowAtProbe.size(), 31u);
  for (int k = 0; k < 31; ++k)
    EXPECT_EQ(rowAtProbe[k], final.left(k) + QString(31 - k, 'F')) << "probe " << k;
  // A yield after every probe, the last included, each before the next probe.
  std::vector<int> want;
  for (int k = 1; k <= 31; ++k) want.push_back(k);
  // After probe k + 1 the count is k + 1, so every yield, the last included, came before the next
  // probe went out.
  EXPECT_EQ(sentAtYieldAfter, want);
  EXPECT_EQ(RowLooks(1), final);
  // Rows other than channel 1 keep exactly the colours they had before.
  EXPECT_EQ(RowLooks(0) + RowLooks(2) + RowLooks(3), others);
  // No row button is coloured during or after the row test.
  for (int r = 0; r < 4; ++r) EXPECT_EQ(Look(window->Command1[r]), 'F');
}

// The same row as the operator sees it: the reset and every answer are on the screen
// before the next probe goes out, after a real click on a window that has just painted.
TEST_F(TestWindowTest, RowTestColoursAreOnTheScreenBeforeEachProbe) {
  // The window must be painted before screen pixels are read.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
  Place({{1, 2}, {1, 12}, {1, 31}});
  Click(window->TstNet[33]);  // red on the screen before the row test
  // Waits until the red of button 33, channel 1 address 3, really shows on the screen.
  ASSERT_TRUE(QTest::qWaitFor([&] { return ColourOnScreen(window->TstNet[33]) == kBusyRed; }));
  auto screenLooks = [&] {
    std::string s;
    for (int i = 31; i < 62; ++i) {
      const QColor c = ColourOnScreen(window->TstNet[i]);
      // Any colour that is neither green nor red counts as the face.
      s += c == kAnswerGreen ? 'G' : c == kBusyRed ? 'R' : 'F';
    }
    return s;
  };
  std::vector<std::string> atProbe;
  bus->onRequest = [&](int, const sim::Request&) { atProbe.push_back(screenLooks()); };
  Click(window->Command1[1]);
  const std::string final = Expected(1, {{1, 2}, {1, 12}, {1, 31}}).toStdString();
  ASSERT_EQ(atProbe.size(), 31u);
  for (int k = 0; k < 31; ++k) EXPECT_EQ(atProbe[k], final.substr(0, k) + std::string(31 - k, 'F')) << "probe " << k;
  // After the last probe the final colours reach the screen within the wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return screenLooks() == final; }));
}

// Each answer repaints its button alone: the grid on the screen after row tests, a single
// test and a focused button is what a fresh paint of the window shows.
TEST_F(TestWindowTest, RowTestsLeaveTheScreenAsAFreshPaint) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
  Place({{0, 1}, {0, 5}, {0, 31}, {2, 16}});
  Click(window->Command1[0]);
  EXPECT_TRUE(ScreenShowsAFreshPaint(window.data())) << "after the row test of channel 1";
  // Button 77 is channel byte 2 address 16, where a scale stands.
  Click(window->TstNet[2 * kGridTerminals + 15]);
  // A focused button is part of the picture compared with a fresh paint.
  window->TstNet[4]->setFocus();
  Click(window->Command1[2]);
  EXPECT_TRUE(ScreenShowsAFreshPaint(window.data())) << "after a single test and the row test of channel 3";
  Click(window->Command1[0]);
  EXPECT_TRUE(ScreenShowsAFreshPaint(window.data())) << "after channel 1 again";
}

// A button is drawn once per look and copied after: each colour it is given shows, never
// the picture of an earlier one.
TEST_F(TestWindowTest, AButtonShowsEachColourInTurn) {
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.data()));
  QPushButton* button = window->TstNet[7];
  auto seen = [&] {
    // Samples the pixel at (2, 2) inside the button.
    const QColor c = ColourOnScreen(button, {2, 2});
    return c == kAnswerGreen ? 'G' : c == kBusyRed ? 'R' : 'F';  // the face is shaded
  };
  // The sequence contains each ordered change between the three looks once: R to G, G to F, F to
  // R, R to F, F to G and G to R.
  for (const char look : std::string("RGFRFGR")) {
    if (look == 'F')
      PaintButtonFace(button);
    else
      PaintButton(button, look == 'R' ? kBusyRed : kAnswerGreen);
    QEvent paintPending(QEvent::UpdateRequest);
    // Sent synchronously, so the pending paint is done before the screen is read.
    QCoreApplication::sendEvent(window.data(), &paintPending);
    EXPECT_EQ(seen(), look);
  }
}

TEST_F(TestWindowTest, DemoShopGridMatchesItsScales) {
  sim::LoadDemoShop(bus->Network());
  Scales scales;
  // Copied into a set so Expected can look each pair up.
  for (auto [c, a] : sim::DemoShopScales()) scales.insert({c, a});
  // One row test per channel probes every button once.
  for (int r = 0; r < kGridChannels; ++r) Click(window->Command1[r]);
  ASSERT_EQ(bus->Log().size(), static_cast<std::size_t>(kGridButtons));
  QString want;
  for (int r = 0; r < kGridChannels; ++r) want += Expected(r, scales);
  EXPECT_EQ(AllLooks(), want);
  // "S"-side scales are never probed, so only the "T" ones show green.
  int tSide = 0;
  // Counts placed scales at addresses 1 to 31, the only ones the grid has buttons for.
  for (auto [c, a] : scales) tSide += a <= 31;
  EXPECT_EQ(AllLooks().count('G'), tSide);
  // The demo shop must give both colours, or the comparison would prove little.
  EXPECT_GT(tSide, 0);
  EXPECT_LT(tSide, kGridButtons);
}

// A click that arrives during a row test of channel "1" runs after probe 11, then the
// row goes on.
struct ReentryCase {
  const char* name;
  std::function<void(TestWindow&)> act;
  std::vector<std::pair<int, int>> inserted;  // frames the click adds after probe 11
  // Whether the window is expected to end up hidden.
  bool hidden;
  // Whether the window is expected to be destroyed once deferred deletes are flushed.
  bool discarded;
};

void PrintTo(const ReentryCase& c, std::ostream* os) { *os << c.name; }

// The window fixture with a ReentryCase parameter.
class ReentryTable : public TestWindowTest, public ::testing::WithParamInterface<ReentryCase> {};

TEST_P(ReentryTable, HandledBetweenTwoProbes) {
  const ReentryCase& c = GetParam();
  const Scales scales = {{0, 3}, {0, 21}, {0, 30}, {1, 10}, {2, 5}};
  Place(scales);
  bus->onRequest = [&](int n, const sim::Request&) {
    // n is zero-based, so n == 10 is the eleventh probe; the case's action runs at the yield after
    // it.
    if (n == 10) AtNextYield([&] { c.act(*window); });
  };
  Click(window->Command1[0]);

  // Addresses 1 to 11, then whatever the click sent, then addresses 12 to 31: the row resumes
  // where it stopped.
  std::vector<std::pair<int, int>> want = RowTargets(0, 1, 11);
  want.insert(want.end(), c.inserted.begin(), c.inserted.end());
  const auto rest = RowTargets(0, 12, 31);
  want.insert(want.end(), rest.begin(), rest.end());
  EXPECT_EQ(Targets(), want);
  EXPECT_EQ(bus->InterleaveCount(), 0);
  EXPECT_EQ(bus->MalformedCount(), 0);

  // The window outlives the transfer even when its close box was used during it.
  ASSERT_FALSE(window.isNull());
  EXPECT_EQ(window->Discarded(), c.discarded);
  EXPECT_EQ(window->isVisible(), !c.hidden);
  EXPECT_FALSE(window->Busy());
  EXPECT_EQ(RowLooks(0), Expected(0, scales));
  for (auto [channel, address] : c.inserted) {
    // The alarm frame's channel byte 4 has no grid button, so it is skipped.
    if (channel < 4) {
      // The button for a probe sent mid-row shows that probe's result.
      EXPECT_EQ(Look(window->TstNet[channel * 31 + address - 1]), scales.count({channel, address}) ? 'G' : 'R');
    }
  }
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // Only the close box leads to destruction, and only once the deferred delete has been flushed.
  EXPECT_EQ(window.isNull(), c.discarded);
}

// A grid button already tested is probed again; the row's own button runs a whole nested row of
// channel 0 before the outer row goes on; Zamknij hides the window while the close box also
// discards it, and neither sends anything.
INSTANTIATE_TEST_SUITE_P(
    DuringRowTest, ReentryTable,
    ::testing::Values(
        ReentryCase{"GridButtonOfAnotherRow", [](TestWindow& w) { QTest::mouseClick(w.TstNet[40], Qt::LeftButton); },
                    {{1, 10}}, false, false},
        ReentryCase{"GridButtonLaterInTheSameRow",
                    [](TestWindow& w) { QTest::mouseClick(w.TstNet[20], Qt::LeftButton); }, {{0, 21}}, false, false},
        ReentryCase{"GridButtonAlreadyTested", [](TestWindow& w) { QTest::mouseClick(w.TstNet[2], Qt::LeftButton); },
                    {{0, 3}}, false, false},
        ReentryCase{"AnotherRowButton", [](TestWindow& w) { QTest::mouseClick(w.Command1[2], Qt::LeftButton); },
                    [] {
                      // All 31 targets of channel byte 2, the nested row test.
                      std::vector<std::pair<int, int>> v;
                      for (int a = 1; a <= 31; ++a) v.emplace_back(2, a);
                      return v;
                    }(),
                    false, false},
        ReentryCase{"TheSameRowButton", [](TestWindow& w) { QTest::mouseClick(w.Command1[0], Qt::LeftButton); },
                    [] {
                      std::vector<std::pair<int, int>> v;
                      for (int a = 1; a <= 31; ++a) v.emplace_back(0, a);
                      return v;
                    }(),
                    false, false},
        ReentryCase{"KasujAlarm", [](TestWindow& w) { QTest::mouseClick(w.KasujAlarm, Qt::LeftButton); }, {{4, 1}},
                    false, false},
        ReentryCase{"Zamknij", [](TestWindow& w) { QTest::mouseClick(w.TheEnd, Qt::LeftButton); }, {}, true, false},
        ReentryCase{"CloseBox", [](TestWindow& w) { w.close(); }, {}, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TestWindowTest, DeviceFailureDuringRowTestEndsTheProgram) {
  // The block runs in a child process; the presenter prints the device error to stderr so the
  // expected text can be matched, and the child must exit with code 1 after the fault at exchange
  // 3.
  EXPECT_EXIT(
      {
        SetDeviceErrorPresenter([](const std::string& m) { fprintf(stderr, "%s\n", m.c_str()); });
        bus->InjectFault(3, sim::Fault::FailRead);
        Click(window->Command1[0]);
      },
      ::testing::ExitedWithCode(1), "Could not get an Input Report");
}

// --- Opened from the menu -------------------------------------------------------------

class TestWindowMenuTest : public SimTest {
 protected:
  // Opens the test window from the menu and runs the action inside its modal loop.
  TestWindow* Open(DisplayWindow& menu, std::function<void(TestWindow&)> action) {
    bool shown = false;
    // Queued before OpenRow, so it fires from inside the loop OpenRow runs while the window is
    // open.
    QTimer::singleShot(0, [&menu, &shown, action] {
      auto* w = qobject_cast<TestWindow*>(menu.OpenedWindow(7));
      // A failing ASSERT only leaves this lambda; shown then stays false and the check after
      // OpenRow reports it.
      ASSERT_NE(w, nullptr);
      shown = w->isVisible();
      action(*w);
      // Closes with Zamknij unless the action already hid or discarded the window, so the loop can
      // end.
      if (w->isVisible() && !w->Discarded()) QTest::mouseClick(w->TheEnd, Qt::LeftButton);
    });
    menu.OpenRow(7);
    EXPECT_TRUE(shown) << "the window never showed, its checks never ran";
    // After the close box this may be null.
    return qobject_cast<TestWindow*>(menu.OpenedWindow(7));
  }
};

TEST_F(TestWindowMenuTest, ZamknijDuringRowTestThenColoursSurviveReopening) {
  DisplayWindow menu(MakeWindowFactories());
  // Row 7 of the menu opens this window.
  EXPECT_EQ(menu.MenuButton(7)->text(), "test konfiguracji");
  EXPECT_TRUE(menu.MenuButton(7)->isEnabled());
  AddScale(3, 4);
  AddScale(3, 20);

  bool hiddenDuringRow = false;
  TestWindow* first = Open(menu, [&](TestWindow& w) {
    bus->onRequest = [&](int n, const sim::Request&) {
      // The third probe; Zamknij is clicked at the yield after it.
      if (n == 2) AtNextYield([&] {
          QTest::mouseClick(w.TheEnd, Qt::LeftButton);
          hiddenDuringRow = !w.isVisible();
        });
    };
    QTest::mouseClick(w.Command1[3], Qt::LeftButton);
    // Clears the hook, which captures locals of this lambda by reference, before they go out of
    // scope.
    bus->onRequest = nullptr;
  });
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(hiddenDuringRow);
  EXPECT_FALSE(first->isVisible());
  // All 31 probes of channel byte 3 went out, none after the row ended.
  ASSERT_EQ(bus->ExchangeCount(), 31);  // the row went on to its end while hidden

  // Channels 0 to 2, 93 buttons, were never tested and stay green; channel 3 shows green only at
  // addresses 4 and 20.
  QString expected(93, 'G');
  for (int a = 1; a <= 31; ++a) expected += (a == 4 || a == 20) ? 'G' : 'R';
  QString seen;
  TestWindow* second = Open(menu, [&](TestWindow& w) {
    for (QPushButton* b : w.TstNet) seen += QLatin1Char(Look(b));
  });
  // Reopening shows the same window object rather than a new one.
  EXPECT_EQ(second, first);
  EXPECT_EQ(seen, expected);

  // The close box discards it: the next opening is a fresh, all-green window.
  Open(menu, [](TestWindow& w) { w.close(); });
  // Flushes the deletion the close box scheduled, so the next opening builds a new window.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  seen.clear();
  Open(menu, [&](TestWindow& w) {
    for (QPushButton* b : w.TstNet) seen += QLatin1Char(Look(b));
  });
  EXPECT_EQ(seen, QString(124, 'G'));
  // Opening and closing the window sent nothing more.
  EXPECT_EQ(bus->ExchangeCount(), 31);
}

}  // namespace
