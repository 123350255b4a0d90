#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QTextEdit>
#include <functional>

#include "app/window_table.h"
#include "jobs_ui/job_window.h"
#include "shell/command_window.h"
#include "shell/display_window.h"
#include "shell/look.h"
#include "shell/selector.h"
#include "support/logo_file.h"
#include "support/sim_fixture.h"

namespace {

class EveryWindow : public SimTest {};

// Runs check on a fresh window of every menu row below `rows` that has one.
void ForEveryWindow(const std::function<void(CommandWindow*, int row)>& check, int rows = kMenuButtons) {
  const WindowFactories factories = MakeWindowFactories();
  for (int row = 0; row < rows; ++row) {
    if (!factories[row]) continue;
    std::unique_ptr<CommandWindow> w(factories[row](nullptr));
    SCOPED_TRACE(w->windowTitle().toStdString());
    check(w.get(), row);
  }
}

// Screen readers and UI automation find every control by its name.
TEST_F(EveryWindow, EveryControlCarriesAnAccessibleName) {
  ForEveryWindow([](CommandWindow* w, int) {
    EXPECT_FALSE(w->accessibleName().isEmpty());
    for (QWidget* c : w->findChildren<QWidget*>()) {
      // The controls the Tab test walks through: tables and number boxes as well.
      const bool control = qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c) ||
                           qobject_cast<QLineEdit*>(c) || qobject_cast<QTextEdit*>(c) ||
                           qobject_cast<QAbstractItemView*>(c) || qobject_cast<QAbstractSpinBox*>(c);
      // The edit field and the popup inside a combo box belong to it, the edit field inside
      // a number box to that box, the headers and corner button to their table.
      const QWidget* p = c->parentWidget();
      if (!control || qobject_cast<const QComboBox*>(p) || qobject_cast<const QAbstractSpinBox*>(p) ||
          qobject_cast<const QAbstractItemView*>(p) || (p != nullptr && p->inherits("QComboBoxPrivateContainer")) ||
          c->inherits("QComboBoxPrivateContainer") || c->objectName().startsWith("qt_"))
        continue;
      EXPECT_FALSE(c->accessibleName().isEmpty())
          << "unnamed " << c->metaObject()->className() << " '" << c->objectName().toStdString() << "'";
    }
  });
}

// Every command window but the test grid has the selector, starting at "4", "T", "1".
TEST_F(EveryWindow, SelectorStartsAtChannelFourSideTTerminalOne) {
  ForEveryWindow(
      [](CommandWindow* w, int row) {
        if (row == 7) return;
        ASSERT_NE(w->Selector(), nullptr);
        EXPECT_EQ(w->Selector()->Target().channel, 3);
        EXPECT_EQ(w->Selector()->Target().address, 1);
        EXPECT_EQ(w->Selector()->title(), QStringLiteral("Wybór urządzenia (wagi)"));
      },
      kMenuRows);
}

// Tab from the control a window opens on, once around: the selector's lists first, every
// box and list once, then every button once.
TEST_F(EveryWindow, TabVisitsSelectorThenBoxesThenButtons) {
  ForEveryWindow([](CommandWindow* w, int) {
    w->show();
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    // The edit field inside a list or a number box stands for its control.
    auto focused = [] {
      QWidget* f = QApplication::focusWidget();
      return f != nullptr && (qobject_cast<QComboBox*>(f->parentWidget()) ||
                              qobject_cast<QAbstractSpinBox*>(f->parentWidget()))
                 ? f->parentWidget()
                 : f;
    };
    QList<QWidget*> visited;
    for (QWidget* f = focused(); f != nullptr && !visited.contains(f); f = focused()) {
      visited << f;
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QList<QWidget*> controls;
    for (QWidget* c : w->findChildren<QWidget*>()) {
      const bool control = qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c) ||
                           qobject_cast<QLineEdit*>(c) || qobject_cast<QAbstractItemView*>(c) ||
                           qobject_cast<QAbstractSpinBox*>(c);
      const QWidget* p = c->parentWidget();
      // Tab reaches a group of radio buttons at its chosen one; the arrows move within it.
      if (auto* radio = qobject_cast<QRadioButton*>(c); radio != nullptr && radio->autoExclusive() && !radio->isChecked())
        continue;
      // So does the target grid at one of its buttons; the arrows move among them.
      if (qobject_cast<QToolButton*>(c) != nullptr && !(c->focusPolicy() & Qt::TabFocus)) continue;
      if (control && c->isVisible() && c->isEnabled() && !qobject_cast<const QComboBox*>(p) &&
          !qobject_cast<const QAbstractSpinBox*>(p) && !qobject_cast<const QAbstractItemView*>(p))
        controls << c;
    }
    EXPECT_EQ(visited.size(), controls.size());
    for (QWidget* c : controls) EXPECT_TRUE(visited.contains(c)) << c->objectName().toStdString() << " never reached";
    if (ScaleSelector* s = w->Selector()) {
      ASSERT_GE(visited.size(), 3);
      EXPECT_EQ(visited.mid(0, 3), (QList<QWidget*>{s->Channel, s->SecTerm, s->TermNumber}));
    }
    qsizetype firstButton = visited.size();
    for (qsizetype i = 0; i < visited.size(); ++i)
      if (qobject_cast<QPushButton*>(visited[i])) firstButton = std::min(firstButton, i);
    for (qsizetype i = firstButton; i < visited.size(); ++i)
      EXPECT_NE(qobject_cast<QPushButton*>(visited[i]), nullptr) << visited[i]->objectName().toStdString();
  });
}

// The busy colour as the operator sees it: on the screen from the first frame to the
// last, after a real click, and gone again once the transfer has ended.
struct BusyCase {
  int row;
  const char* button;
};

void PrintTo(const BusyCase& c, std::ostream* os) { *os << kMenuRowTexts[c.row].name << " " << c.button; }

class BusyOnScreen : public SimTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(BusyOnScreen, RedIsPaintedBeforeEveryFrameAndTheFaceAfter) {
  const BusyCase& c = GetParam();
  const LogoFileForWindows logo;
  AddScale(3, 1);  // channel "4", "T", "1": where a fresh selector points
  // The job windows write what they read to a file; PLU 1 to 2 keep their jobs short.
  QTemporaryDir dir;
  SetJobFileChooser([&](QWidget*, bool, const QString&) { return dir.filePath(QStringLiteral("job.out")); });
  std::unique_ptr<CommandWindow> w(MakeWindowFactories()[c.row](nullptr));
  for (const char* name : {"PluOd", "PluDo"}) {
    const int plu = name[3] == 'O' ? 1 : 2;
    if (auto* box = w->findChild<QSpinBox*>(QLatin1String(name))) box->setValue(plu);
    if (auto* list = w->findChild<QComboBox*>(QLatin1String(name))) list->setCurrentText(QString::number(plu));
  }
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  auto* button = w->findChild<QPushButton*>(QLatin1String(c.button));
  ASSERT_NE(button, nullptr);
  // The click gives the button the focus and its mark: the face to come back to is the
  // focused one.
  button->setFocus();
  QTest::qWait(100);
  const QColor face = ColourOnScreen(button);
  EXPECT_NE(face, kBusyRed);

  std::vector<QColor> atFrames;
  bus->onRequest = [&](int, const sim::Request&) { atFrames.push_back(ColourOnScreen(button)); };
  QTest::mouseClick(button, Qt::LeftButton);
  bus->onRequest = nullptr;
  SetJobFileChooser(nullptr);

  ASSERT_FALSE(atFrames.empty());
  for (std::size_t i = 0; i < atFrames.size(); ++i)
    EXPECT_EQ(atFrames[i].name().toStdString(), kBusyRed.name().toStdString()) << "frame " << i;
  EXPECT_TRUE(refusals.isEmpty()) << refusals.join('\n').toStdString();
  // The face the button had before, as painted on the screen.
  EXPECT_TRUE(QTest::qWaitFor([&] { return ColourOnScreen(button) == face; }))
      << ColourOnScreen(button).name().toStdString() << " instead of " << face.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(EveryBusyButton, BusyOnScreen,
                         ::testing::Values(BusyCase{0, "RcvRecord"}, BusyCase{0, "SndRecord"},
                                           BusyCase{1, "RcvRecord"}, BusyCase{1, "SndRecord"},
                                           BusyCase{4, "RcvRecord"}, BusyCase{4, "SndRecord"},
                                           BusyCase{5, "SndRecord"},
                                           BusyCase{6, "SndRecord"}, BusyCase{8, "RcvRecord"},
                                           BusyCase{9, "RcvRecord"}, BusyCase{10, "SndRecord"},
                                           BusyCase{11, "Odpowiadajace"}, BusyCase{11, "Eksportuj"},
                                           BusyCase{12, "ZapiszKopie"}),
                         [](const auto& info) {
                           return std::string(kMenuRowTexts[info.param.row].name) + "_" + info.param.button;
                         });

}  // namespace
