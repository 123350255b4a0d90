// A failing controller in the middle of every multi-row write: the controller vanishes
// before row k, for every k, or a read fails or stays silent at the first, a middle and
// the last row. Each must end the program with the link's message after exactly k
// complete exchanges, never crash, never go on.
// Short and garbage replies are not failures of the link: the flow completes.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "app/window_table.h"
#include "link/access_io_device.h"
#include "shell/command_window.h"
#include "sim/demo_shop.h"
#include "support/logo_file.h"
#include "support/sim_fixture.h"

namespace {

struct Flow {
  const char* name;
  int row;
  const char* button;
  int frames;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const Flow& c, std::ostream* os) { *os << c.name; }

const Flow kWrites[] = {
    {"plu_nadaj", 0, "SndRecord", 9},           {"header_nadaj", 1, "SndRecord", 6},
    {"barcode_nadaj", 2, "SndRecord", 4},       {"groups_nadaj", 3, "SndRecord", 40},
    {"keys_nadaj", 4, "SndRecord", 64},         {"small_logo_nadaj", 5, "SndRecord", 48},
    {"large_logo_nadaj", 6, "SndRecord", 256},  {"clear_kasuj", 10, "SndRecord", 1},
};

class Faults : public SimTest, public ::testing::WithParamInterface<Flow> {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    sim::LoadDemoShop(bus->Network());
    const WindowFactories factories = MakeWindowFactories();
    if (!factories[GetParam().row]) GTEST_SKIP() << "window not built";
    window.reset(factories[GetParam().row](nullptr));
    window->show();
    button = window->findChild<QPushButton*>(QLatin1String(GetParam().button));
    ASSERT_NE(button, nullptr);
  }
  void TearDown() override {
    window.reset();
    SimTest::TearDown();
  }

  // In the dying child: the message and how many exchanges were complete.
  void RunWithFault(int k, sim::Fault fault) {
    sim::SimBus* b = bus.get();
    SetDeviceErrorPresenter([b](const std::string& m) {
      std::fprintf(stderr, "ended: %s after %d\n", m.c_str(), b->ExchangeCount());
    });
    bus->InjectFault(k, fault);
    QTest::mouseClick(button, Qt::LeftButton);
    std::fprintf(stderr, "not ended\n");
    std::_Exit(0);
  }

  LogoFileForWindows logo;  // the logo windows send it without asking
  std::unique_ptr<CommandWindow> window;
  QPushButton* button = nullptr;
};

// Every row in this process: the presenter records where the program would end and
// throws instead. The flow is started with click(), not a mouse event, so that the throw
// does not unwind through Qt's event dispatch.
TEST_P(Faults, ControllerVanishingBeforeEachRowEndsTheFlowThere) {
  for (int k = 0; k < GetParam().frames; ++k) {
    SCOPED_TRACE(k);
    // A fresh controller with the one scale the flows write to: "4", "T", "1".
    PlugNewController();
    AddScale(3, 1);
    sim::SimBus* b = bus.get();
    std::vector<std::string> ended;
    SetDeviceErrorPresenter([&ended, b](const std::string& m) {
      ended.push_back(m + " after " + std::to_string(b->ExchangeCount()));
      throw DeviceFailure(m);
    });
    bus->InjectFault(k, sim::Fault::Vanish);
    EXPECT_THROW(button->click(), DeviceFailure);
    // Nothing is sent after: no further exchange, and no further attempt, which would
    // fail on the vanished controller with a second message.
    QCoreApplication::processEvents();
    // The write of row k fails: k exchanges were complete.
    EXPECT_EQ(ended, std::vector<std::string>{"Could not write an Output Report after " + std::to_string(k)});
    EXPECT_EQ(bus->ExchangeCount(), k);
  }
}

// The program really ends there: at the first row, one in the middle and the last.
TEST_P(Faults, ControllerVanishingEndsTheProgram) {
  const int frames = GetParam().frames;
  for (int k : std::set<int>{0, frames / 2, frames - 1}) {
    SCOPED_TRACE(k);
    EXPECT_EXIT(RunWithFault(k, sim::Fault::Vanish), ::testing::ExitedWithCode(1),
                "ended: Could not write an Output Report after " + std::to_string(k) + "\n");
  }
}

TEST_P(Faults, FailedReadAndSilenceEndWithTheirMessages) {
  const int frames = GetParam().frames;
  for (int k : std::set<int>{0, frames / 2, frames - 1}) {
    SCOPED_TRACE(k);
    // The request of row k went out; its reply never came.
    EXPECT_EXIT(RunWithFault(k, sim::Fault::FailRead), ::testing::ExitedWithCode(1),
                "ended: Could not get an Input Report after " + std::to_string(k + 1) + "\n");
    EXPECT_EXIT(RunWithFault(k, sim::Fault::Silent), ::testing::ExitedWithCode(1),
                "ended: Timed out waiting for an Input Report after " + std::to_string(k + 1) + "\n");
  }
}

TEST_P(Faults, ShortAndGarbageRepliesDoNotStopTheWrite) {
  for (int k = 0; k < GetParam().frames; ++k)
    bus->InjectFault(k, k % 2 == 0 ? sim::Fault::ShortReply : sim::Fault::Garbage);
  QTest::mouseClick(button, Qt::LeftButton);
  EXPECT_EQ(bus->ExchangeCount(), GetParam().frames);
  EXPECT_EQ(bus->MalformedCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Writes, Faults, ::testing::ValuesIn(kWrites),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
