// The two job windows by keyboard alone: Tab through tables and the target grid, the
// focus always marked, and no overwrite of a scale on Enter alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>
#include <memory>

#include "backup/scale_copy_window.h"
#include "jobs_ui/price_list_window.h"
#include "jobs_ui/target_grid.h"
#include "sim/demo_shop.h"
#include "support/sim_fixture.h"

namespace {

// The widget that has the focus as the operator sees it: a list, not its edit field.
QWidget* Focused() {
  QWidget* w = QApplication::focusWidget();
  if (w != nullptr && qobject_cast<QComboBox*>(w->parentWidget())) w = w->parentWidget();
  return w;
}

void Activate(QWidget* window) {
  window->show();
  window->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(window));
}

// What the operator answers in the next message box, and what the box offered.
struct BoxSeen {
  QString text;
  QString defaultButton;
  QString focusedButton;
  QString noButton;
  int shown = 0;
};

// Answers the next modal message box as `answer` does, once the box has the focus.
void AnswerNextBox(BoxSeen& seen, std::function<void(QMessageBox*)> answer) {
  QTimer::singleShot(0, [&seen, answer] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      AnswerNextBox(seen, answer);  // not open yet
      return;
    }
    ++seen.shown;
    box->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(box));
    seen.text = box->text();
    seen.noButton = box->button(QMessageBox::No) ? box->button(QMessageBox::No)->text() : QString();
    seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
    // The button that takes the keys once the box is the active window.
    auto* focused = qobject_cast<QAbstractButton*>(box->focusWidget());
    seen.focusedButton = focused ? focused->text() : QString();
    answer(box);
    // A box the answer left open would hold the test for ever.
    if (box->isVisible()) {
      ADD_FAILURE() << "the box stayed open";
      box->reject();
    }
  });
}

class JobWindowKeys : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    sim::LoadDemoShop(bus->Network());
    ASSERT_TRUE(dir.isValid());
    SetJobFileChooser([this](QWidget*, bool, const QString&) { return files.isEmpty() ? QString() : files.takeFirst(); });
  }
  void TearDown() override {
    SetJobFileChooser(nullptr);
    SimTest::TearDown();
  }
  QString Write(const char* name, const QByteArray& bytes) {
    const QString path = dir.filePath(QLatin1String(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
  }
  // A price-list window with a file of `rows` products loaded.
  std::unique_ptr<PriceListWindow> PriceListWithRows(int rows = 40) {
    QByteArray csv = "plu;nazwa;cena\n";
    for (int i = 1; i <= rows; ++i) csv += QByteArray::number(i) + ";Towar " + QByteArray::number(i) + ";1,99\n";
    files << Write("ceny.csv", csv);
    auto window = std::make_unique<PriceListWindow>();
    Activate(window.get());
    QTest::mouseClick(window->WczytajPlik, Qt::LeftButton);
    EXPECT_EQ(window->Wiersze->rowCount(), rows);
    return window;
  }

  QTemporaryDir dir;
  QStringList files;
};

// Object names in the order Tab (or Shift+Tab) visits them, once round from the focus.
QStringList Walk(bool forward) {
  QWidget* start = Focused();
  QStringList names;
  for (QWidget* w = start; w != nullptr && names.size() < 300;) {
    names << w->objectName();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, forward ? Qt::NoModifier : Qt::ShiftModifier);
    w = Focused();
    if (w == start) break;
  }
  return names;
}

TEST_F(JobWindowKeys, TabLeavesEveryTableWithRowsAndReachesEveryButton) {
  auto prices = PriceListWithRows();
  ScaleCopyWindow copy;
  copy.Roznice->setRowCount(30);
  for (int r = 0; r < 30; ++r)
    for (int c = 0; c < copy.Roznice->columnCount(); ++c) copy.Roznice->setItem(r, c, new QTableWidgetItem("x"));

  struct Case {
    QWidget* window;
    QTableWidget* table;
    QStringList buttons;
  };
  const Case cases[] = {
      {prices.get(), prices->Wiersze, {"WczytajPlik", "Wyslij", "Eksportuj", "Przerwij", "TheEnd", "Odpowiadajace"}},
      {&copy, copy.Roznice, {"ZapiszKopie", "Porownaj", "Przywroc", "Przerwij", "TheEnd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window->windowTitle().toStdString());
    Activate(c.window);
    c.table->setCurrentCell(0, 0);
    c.table->setFocus(Qt::TabFocusReason);
    // Arrows move inside the table.
    QTest::keyClick(c.table, Qt::Key_Down);
    EXPECT_EQ(c.table->currentRow(), 1);
    const QStringList forward = Walk(true);
    EXPECT_EQ(forward.count(c.table->objectName()), 1) << forward.join(' ').toStdString();
    for (const QString& b : c.buttons) EXPECT_TRUE(forward.contains(b)) << b.toStdString();
    EXPECT_EQ(Focused(), c.table);
    // Shift+Tab goes the same way back.
    QStringList backward = Walk(false);
    std::reverse(backward.begin() + 1, backward.end());
    EXPECT_EQ(backward, forward);
    c.window->hide();
  }
}

TEST_F(JobWindowKeys, TheTargetGridIsOneTabStopWithArrowsAndSpace) {
  auto window = PriceListWithRows(2);
  TargetGrid* grid = window->Wagi;
  const QStringList walk = Walk(true);
  QWidget* first = Focused();
  int inGrid = 0;
  for (int i = 0; i < walk.size(); ++i) {
    inGrid += grid->isAncestorOf(Focused()) && qobject_cast<QToolButton*>(Focused()) != nullptr;
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  }
  EXPECT_EQ(Focused(), first);
  EXPECT_EQ(inGrid, 1);

  grid->Button(0, 1)->setFocus(Qt::TabFocusReason);
  QTest::keyClick(Focused(), Qt::Key_Right);
  QTest::keyClick(Focused(), Qt::Key_Right);
  QTest::keyClick(Focused(), Qt::Key_Down);
  EXPECT_EQ(Focused(), grid->Button(1, 3));
  QTest::keyClick(Focused(), Qt::Key_Space);
  ASSERT_EQ(grid->Chosen().size(), 1u);
  EXPECT_EQ(grid->Chosen()[0].channel, 1);
  EXPECT_EQ(grid->Chosen()[0].address, 3);
  // Tab leaves the grid at once, and Shift+Tab comes back to the button last used.
  QTest::keyClick(Focused(), Qt::Key_Tab);
  EXPECT_FALSE(grid->isAncestorOf(Focused()));
  QTest::keyClick(Focused(), Qt::Key_Tab, Qt::ShiftModifier);
  EXPECT_EQ(Focused(), grid->Button(1, 3));
  // The edges hold: no wrap into another channel.
  QTest::keyClick(Focused(), Qt::Key_End);
  QTest::keyClick(Focused(), Qt::Key_Right);
  EXPECT_EQ(Focused(), grid->Button(1, 31));
}

// Each control looks different with the focus than without it; at opening, the first.
TEST_F(JobWindowKeys, TheFocusIsMarkedFromTheOpeningOnEveryStop) {
  std::unique_ptr<QWidget> windows[] = {std::make_unique<PriceListWindow>(), std::make_unique<ScaleCopyWindow>()};
  for (auto& window : windows) {
    SCOPED_TRACE(window->windowTitle().toStdString());
    Activate(window.get());
    QWidget* first = Focused();
    ASSERT_NE(first, nullptr);
    const QImage atOpening = first->grab().toImage();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_NE(first->grab().toImage(), atOpening) << "no mark at opening on " << first->objectName().toStdString();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ShiftModifier);
    // Every stop once round, the empty tables and the grid among them.
    for (QWidget* w = Focused(), *start = w; w != nullptr;) {
      const QImage focused = w->grab().toImage();
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      EXPECT_NE(w->grab().toImage(), focused) << "no mark on " << w->objectName().toStdString() << " "
                                              << w->accessibleName().toStdString();
      w = Focused();
      if (w == start) break;
    }
    window->hide();
  }
}

TEST_F(JobWindowKeys, EnterOnTheRestoreQuestionWritesNothing) {
  ScaleCopyWindow window;
  Activate(&window);
  window.Selector()->Channel->setCurrentIndex(2);  // 3:T7
  window.Selector()->TermNumber->setCurrentIndex(6);
  window.PluOd->setValue(1);
  window.PluDo->setValue(2);
  files << dir.filePath("t7.json");
  QTest::mouseClick(window.ZapiszKopie, Qt::LeftButton);
  ASSERT_TRUE(QFile::exists(dir.filePath("t7.json")));
  const int before = bus->ExchangeCount();

  BoxSeen seen;
  files << dir.filePath("t7.json");
  AnswerNextBox(seen, [](QMessageBox* box) { QTest::keyClick(box->focusWidget(), Qt::Key_Return); });
  QTest::mouseClick(window.Przywroc, Qt::LeftButton);
  EXPECT_EQ(seen.shown, 1);
  EXPECT_EQ(seen.defaultButton, seen.noButton);
  EXPECT_EQ(seen.noButton, "&Nie");
  EXPECT_EQ(seen.focusedButton, seen.defaultButton);
  EXPECT_EQ(bus->ExchangeCount(), before);
  // The target named once, and no warning for a copy of this very scale.
  EXPECT_TRUE(seen.text.endsWith("z pliku t7.json do wagi T7 (kanał 3)?")) << seen.text.toStdString();

  files << dir.filePath("t7.json");
  AnswerNextBox(seen, [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
  QTest::mouseClick(window.Przywroc, Qt::LeftButton);
  EXPECT_EQ(seen.shown, 2);
  EXPECT_GT(bus->ExchangeCount(), before);
}

TEST_F(JobWindowKeys, ReplaceWholeRecordsAsksFirstAndEnterSendsNothing) {
  auto window = PriceListWithRows(2);
  window->Wagi->Tick({0, 1}, true);
  window->Wagi->Tick({0, 2}, true);
  window->Zastap->setChecked(true);
  window->Sprawdz->setChecked(false);
  const int before = bus->ExchangeCount();
  BoxSeen seen;
  AnswerNextBox(seen, [](QMessageBox* box) { QTest::keyClick(box->focusWidget(), Qt::Key_Return); });
  QTest::mouseClick(window->Wyslij, Qt::LeftButton);
  EXPECT_EQ(seen.shown, 1);
  EXPECT_EQ(seen.defaultButton, seen.noButton);
  EXPECT_EQ(seen.noButton, "&Nie");
  EXPECT_EQ(seen.focusedButton, seen.defaultButton);
  EXPECT_TRUE(seen.text.contains("na 2 wagach")) << seen.text.toStdString();
  EXPECT_EQ(bus->ExchangeCount(), before);

  AnswerNextBox(seen, [](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
  QTest::mouseClick(window->Wyslij, Qt::LeftButton);
  EXPECT_EQ(seen.shown, 2);
  EXPECT_EQ(bus->ExchangeCount(), before + 2 * 2 * 9);

  // A merge overwrites only what the file changes: it does not ask.
  window->Zastap->setChecked(false);
  QTest::mouseClick(window->Wyslij, Qt::LeftButton);
  EXPECT_EQ(seen.shown, 2);
}

}  // namespace
