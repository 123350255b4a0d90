// The receipt memory as a user meets it: the windows opened from the menu, the
// demo shop's stored receipts, and reads after a clear.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/window_table.h"
#include "receipts/clrvnx_window.h"
#include "receipts/opvnxr_window.h"
#include "receipts/totvnxr_window.h"
#include "shell/display_window.h"
#include "sim/demo_shop.h"
#include "support/sim_fixture.h"

namespace {

// Returns the text of the child QLineEdit with this object name; the name must match an existing
// line edit in the window.
QString Box(QWidget* window, const char* name) { return window->findChild<QLineEdit*>(name)->text(); }

// Shows the totals, operation and clear windows side by side against a bus preloaded with the demo
// shop; the bus comes from SimTest.
class ReceiptMemory : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    sim::LoadDemoShop(bus->Network());
    totals.show();
    operation.show();
    clear.show();
  }
  // The combo index has to be set before the click, because clicking RcvRecord is what sends the
  // read that fills the boxes.
  void ReadTotals(int receipt) {
    totals.NrRachunku->setCurrentIndex(receipt);
    QTest::mouseClick(totals.RcvRecord, Qt::LeftButton);
  }
  void ReadOperation(int number) {
    operation.OperNr->setCurrentIndex(number);
    QTest::mouseClick(operation.RcvRecord, Qt::LeftButton);
  }
  // Gives the row of the first selected type, or -1 when nothing is selected, so "no type chosen"
  // is distinguishable from row 0.
  int ChosenType() const {
    const auto selected = operation.TypOperacji->selectedItems();
    return selected.isEmpty() ? -1 : operation.TypOperacji->row(selected[0]);
  }

  TotvnxrWindow totals;
  OpvnxrWindow operation;
  ClrvnxWindow clear;
};

TEST_F(ReceiptMemory, DemoShopHoldsReceiptsAndOperations) {
  // Receipt 1 and operation 3 are values stored by the demo shop; MiesiacDzien and GodzinaMinuta
  // show two byte fields joined by "-" and ":".
  ReadTotals(1);
  EXPECT_EQ(Box(&totals, "SumaDodatnia"), "00002199");
  EXPECT_EQ(Box(&totals, "SumaUjemna"), "00000050");
  EXPECT_EQ(Box(&totals, "MiesiacDzien"), "12-12");
  EXPECT_EQ(Box(&totals, "GodzinaMinuta"), "11:42");
  EXPECT_EQ(Box(&totals, "KodKlienta"), "004711");
  ReadOperation(3);
  EXPECT_TRUE(operation.OperacjaAnulowana->isChecked());
  EXPECT_EQ(ChosenType(), 2);
  EXPECT_EQ(operation.Cena->text(), "000499");
  EXPECT_EQ(operation.NumerTowaru->text(), "0004");
}

// After a clear the scale answers every receipt and operation with zeros.
TEST_F(ReceiptMemory, ReadsAfterAClearShowAnEmptyMemory) {
  // Reading first fills the boxes with non-zero text, so the zero checks after the clear prove
  // they were rewritten and not just left as they were.
  ReadTotals(1);
  ReadOperation(3);
  QTest::mouseClick(clear.SndRecord, Qt::LeftButton);
  // If the clear did not end in a write on the bus, the zero checks below would mean nothing, so
  // the test stops here.
  ASSERT_EQ(bus->Log().back().request.command, CMD_WRITE);

  for (int receipt : {0, 1, 2}) {
    ReadTotals(receipt);
    for (QLineEdit* box : totals.Boxes) {
      const QString name = box->objectName();
      // Date and time keep their separators; every other box must be zeros as long as its own
      // text, so one rule covers every box width.
      const QString want = name == "MiesiacDzien"    ? "00-00"
                           : name == "GodzinaMinuta" ? "00:00"
                                                     : QString(box->text().size(), QLatin1Char('0'));
      EXPECT_EQ(box->text(), want) << receipt << " " << name.toStdString();
    }
    EXPECT_EQ(Box(&totals, "SumaDodatnia"), "00000000");
    EXPECT_EQ(Box(&totals, "NumerRachunkuWWadze"), "000000");
  }
  for (int number : {0, 3, 5}) {
    ReadOperation(number);
    EXPECT_FALSE(operation.OperacjaAnulowana->isChecked()) << number;
    EXPECT_EQ(ChosenType(), 0) << number;
    // With an empty operation, KodTypu must not be visible inside the window.
    EXPECT_FALSE(operation.KodTypu->isVisibleTo(&operation));
    for (QLineEdit* box : {operation.IloscSztuk, operation.Cena, operation.Naleznosc})
      EXPECT_EQ(box->text(), "000000") << number;
    EXPECT_EQ(operation.NumerTowaru->text(), "0000") << number;
  }
}

// The clear goes to the chosen scale only; another scale keeps its receipts.
TEST_F(ReceiptMemory, ClearLeavesOtherScalesAlone) {
  clear.Selector()->Channel->setCurrentIndex(0);  // channel "1", "T", 1
  QTest::mouseClick(clear.SndRecord, Qt::LeftButton);
  // The totals window still uses its own default channel, so it sees the demo shop's sum; only
  // after its selector is also set to index 0 does the same read return zeros.
  ReadTotals(1);
  EXPECT_EQ(Box(&totals, "SumaDodatnia"), "00002199");
  totals.Selector()->Channel->setCurrentIndex(0);
  ReadTotals(1);
  EXPECT_EQ(Box(&totals, "SumaDodatnia"), "00000000");
}

// The menu's "totvnxr" and "opvnxr" buttons open the windows; "Zamknij" keeps
// their state for the next opening, the close box does not.
class ReceiptMenu : public SimTest {
 protected:
  // The menu is built from the window factories and shown before any test clicks one of its
  // buttons.
  void SetUp() override {
    SimTest::SetUp();
    sim::LoadDemoShop(bus->Network());
    menu = std::make_unique<DisplayWindow>(MakeWindowFactories());
    menu->show();
  }
  void TearDown() override {
    // The menu and every window it opened are destroyed before SimTest tears down the bus they
    // use.
    menu.reset();
    SimTest::TearDown();
  }
  // Clicks the row's menu button and runs step inside the window's modal loop;
  // the window is hidden afterwards if step left it open.
  void Open(int row, const std::function<void(CommandWindow*)>& step) {
    bool shown = false;
    // The click blocks inside the window's modal loop, and the zero-delay timer fires from that
    // loop; this is how the step runs while the window is open.
    QTimer::singleShot(0, [&] {
      CommandWindow* w = menu->OpenedWindow(row);
      shown = w != nullptr && w->isVisible();
      step(w);
      if (w != nullptr && w->isVisible()) w->hide();
    });
    QTest::mouseClick(menu->MenuButton(row), Qt::LeftButton);
    // If the timer ran before the window showed, the step's checks were skipped; this turns that
    // case into a failure instead of a silent pass.
    EXPECT_TRUE(shown) << "row " << row << ": the window never showed, its checks never ran";
  }
  std::unique_ptr<DisplayWindow> menu;
};

TEST_F(ReceiptMenu, TotvnxrKeepsItsStateWhenHidden) {
  EXPECT_EQ(menu->MenuButton(8)->text(), "totvnxr");
  // The first opening reads receipt 2 and leaves through TheEnd. The second opening finds the
  // index and text kept, then calls close(). The third opening shows index 0 and the box's initial
  // text again.
  Open(8, [&](CommandWindow* w) {
    auto* t = qobject_cast<TotvnxrWindow*>(w);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->windowTitle(), QStringLiteral("Odczyt sum zapamiętanych rachunków"));
    t->NrRachunku->setCurrentIndex(2);
    QTest::mouseClick(t->RcvRecord, Qt::LeftButton);
    QTest::mouseClick(t->TheEnd, Qt::LeftButton);
  });
  Open(8, [&](CommandWindow* w) {
    auto* t = qobject_cast<TotvnxrWindow*>(w);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->NrRachunku->currentIndex(), 2);
    EXPECT_EQ(Box(t, "SumaDodatnia"), "00001299");
    t->close();
  });
  Open(8, [&](CommandWindow* w) {
    auto* t = qobject_cast<TotvnxrWindow*>(w);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->NrRachunku->currentIndex(), 0);
    EXPECT_EQ(Box(t, "SumaDodatnia"), "suma dodatnia");
  });
  // Exactly one exchange is the single RcvRecord click; opening, hiding and closing the window
  // send nothing to the scale.
  EXPECT_EQ(bus->ExchangeCount(), 1);
}

TEST_F(ReceiptMenu, OpvnxrKeepsItsStateWhenHidden) {
  EXPECT_EQ(menu->MenuButton(9)->text(), "opvnxr");
  Open(9, [&](CommandWindow* w) {
    auto* o = qobject_cast<OpvnxrWindow*>(w);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->windowTitle(), QStringLiteral("odczyt operacji zapamiętanych w rachunku"));
    o->OperNr->setCurrentIndex(3);
    QTest::mouseClick(o->RcvRecord, Qt::LeftButton);
    QTest::mouseClick(o->TheEnd, Qt::LeftButton);
  });
  Open(9, [&](CommandWindow* w) {
    auto* o = qobject_cast<OpvnxrWindow*>(w);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->OperNr->currentIndex(), 3);
    EXPECT_TRUE(o->OperacjaAnulowana->isChecked());
    EXPECT_EQ(o->TypOperacji->selectedItems().size(), 1);
    // The step ends with the window still visible, so Open hides it.
    EXPECT_EQ(o->Cena->text(), "000499");
  });
}

}  // namespace
