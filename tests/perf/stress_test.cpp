// Random clicks, selector changes, "Zamknij" and close-box events queued into every
// window while its transfers run, with scales that stop answering and messages that run
// events while they are shown. The simulated controller checks that exchanges never
// interleave and that every frame on the wire is well formed.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <random>

#include "app/window_table.h"
#include "shell/command_window.h"
#include "shell/display_window.h"
#include "sim/demo_shop.h"
#include "support/logo_file.h"
#include "support/sim_fixture.h"

namespace {

class Stress : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    sim::LoadDemoShop(bus->Network());
    bus->SetLogLimit(16);
    // A message box runs an event loop of its own while it waits for "OK": clicks
    // queued meanwhile run inside it, in the middle of the flow that shows it.
    SetRefusalSink([this](QWidget*, const QString& message) {
      if (message.contains(QStringLiteral("nie odpowiada"))) ++noAnswer;
      QEventLoop box;
      QTimer::singleShot(0, &box, &QEventLoop::quit);
      box.exec();
    });
  }
  LogoFileForWindows logo;  // the logo windows send it without asking
  int noAnswer = 0;
};

constexpr int kExchangeBudget = 1500;

struct Chaos {
  std::mt19937 rng{20261213};
  QPointer<CommandWindow> window;
  WindowFactory factory;
  int events = 0;
  int depth = 0;

  int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); }

  std::vector<QAbstractButton*> Buttons() {
    std::vector<QAbstractButton*> all;
    if (window.isNull()) return all;
    for (auto* b : window->findChildren<QAbstractButton*>())
      if (!qobject_cast<QComboBox*>(b->parentWidget())) all.push_back(b);
    return all;
  }

  void Act() {
    ++events;
    if (window.isNull() || window->Discarded()) {
      // The menu deletes a discarded window that no transfer keeps alive; do the same.
      if (!window.isNull() && !window->Busy()) window->deleteLater();
      window = factory(nullptr);
      window->show();
    }
    if (!window->isVisible()) window->show();
    const int choice = Pick(10);
    if (choice < 5) {
      auto buttons = Buttons();
      if (buttons.empty()) return;
      QAbstractButton* b = buttons[Pick(static_cast<int>(buttons.size()))];
      // Deep nesting only makes the run longer, not different.
      if (depth > 3 && b->objectName() != "TheEnd") return;
      ++depth;
      QTest::mouseClick(b, Qt::LeftButton);
      --depth;
    } else if (choice < 8) {
      auto lists = window->findChildren<QComboBox*>();
      if (lists.empty()) return;
      QComboBox* list = lists[Pick(static_cast<int>(lists.size()))];
      if (list->count() > 0) list->setCurrentIndex(Pick(list->count()));
    } else if (choice == 8) {
      window->hide();
    } else {
      window->close();  // the close box
    }
  }
};

TEST_F(Stress, ThousandsOfEventsDuringTransfersOfEveryWindow) {
  const WindowFactories factories = MakeWindowFactories();
  int total = 0;
  for (int row = 0; row < kMenuRows; ++row) {
    if (!factories[row]) continue;
    const int exchangesBefore = bus->ExchangeCount();
    Chaos chaos;
    chaos.factory = factories[row];
    chaos.window = factories[row](nullptr);
    chaos.window->show();
    // Nested transfers queue more events; the budget keeps long tables from multiplying them.
    sim::SimBus* b = bus.get();
    bus->onRequest = [&chaos, b, exchangesBefore](int, const sim::Request& request) {
      if (b->ExchangeCount() - exchangesBefore < kExchangeBudget && chaos.Pick(3) == 0)
        AtNextYield([&chaos] { chaos.Act(); });
      // Scales drop off the network and come back, so that transfers meet a scale that
      // stops answering midway, besides the addresses where no scale ever stood.
      if (request.channel < 4 && chaos.Pick(20) == 0) {
        if (b->Network().Find(request.channel, request.address) != nullptr)
          b->Network().Remove(request.channel, request.address);
        else
          b->Network().Add(request.channel, request.address);
      }
    };
    // Windows with long tables reach the exchange budget before the event count.
    for (int i = 0; i < 300 && bus->ExchangeCount() - exchangesBefore < kExchangeBudget; ++i) {
      chaos.Act();
      QCoreApplication::processEvents();
    }
    bus->onRequest = nullptr;
    // Let queued actions and deferred deletions run out before the next window.
    for (int i = 0; i < 50; ++i) QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    total += chaos.events;
    std::printf("%-45s %5d events %6d exchanges\n", qPrintable(std::unique_ptr<CommandWindow>(chaos.factory(nullptr))->windowTitle()), chaos.events,
                bus->ExchangeCount() - exchangesBefore);
    EXPECT_GT(bus->ExchangeCount(), exchangesBefore) << "row " << row << " sent nothing";
    delete chaos.window.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  EXPECT_GE(total, 1500);
  EXPECT_GT(noAnswer, 0) << "no transfer met a scale that did not answer";
  EXPECT_EQ(bus->InterleaveCount(), 0);
  EXPECT_EQ(bus->MalformedCount(), 0);
}

}  // namespace
