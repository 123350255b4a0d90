#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTextEdit>

#include "app/window_table.h"
#include "shell/command_window.h"
#include "shell/display_window.h"
#include "support/sim_fixture.h"

namespace {

class EveryWindow : public SimTest {};

// Screen readers and UI automation find every control by its name.
TEST_F(EveryWindow, EveryControlCarriesAnAccessibleName) {
  const WindowFactories factories = MakeWindowFactories();
  for (int row = 0; row < kMenuRows; ++row) {
    if (!factories[row]) continue;
    std::unique_ptr<CommandWindow> w(factories[row](nullptr));
    SCOPED_TRACE(w->windowTitle().toStdString());
    EXPECT_FALSE(w->accessibleName().isEmpty());
    for (QWidget* c : w->findChildren<QWidget*>()) {
      const bool control = qobject_cast<QAbstractButton*>(c) || qobject_cast<QComboBox*>(c) ||
                           qobject_cast<QLineEdit*>(c) || qobject_cast<QTextEdit*>(c) ||
                           qobject_cast<QListWidget*>(c);
      // The edit field and the popup inside a combo box belong to it.
      if (!control || qobject_cast<QComboBox*>(c->parentWidget()) ||
          c->inherits("QComboBoxPrivateContainer") || c->objectName().startsWith("qt_"))
        continue;
      EXPECT_FALSE(c->accessibleName().isEmpty())
          << "unnamed " << c->metaObject()->className() << " '" << c->objectName().toStdString() << "'";
    }
  }
}

// Every command window but the test grid has the selector, starting at "4", "T", "1".
TEST_F(EveryWindow, SelectorStartsAtChannelFourSideTTerminalOne) {
  const WindowFactories factories = MakeWindowFactories();
  for (int row = 0; row < kMenuRows; ++row) {
    if (!factories[row] || row == 7) continue;
    std::unique_ptr<CommandWindow> w(factories[row](nullptr));
    SCOPED_TRACE(w->windowTitle().toStdString());
    ASSERT_NE(w->Selector(), nullptr);
    EXPECT_EQ(w->Selector()->Target().channel, 3);
    EXPECT_EQ(w->Selector()->Target().address, 1);
    EXPECT_EQ(w->Selector()->title(), QStringLiteral("Wybór urządzenia (wagi)"));
  }
}

}  // namespace
