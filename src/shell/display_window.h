#pragma once
#include <QDialog>
#include <QPointer>
#include <array>
#include <functional>

#include "shell/command_window.h"
class QLabel;
class QPushButton;

// The command windows, one row each in the menu's column.
inline constexpr int kMenuRows = 11;
// Work on whole scales ("cennik PLU", "kopia wagi"): buttons in the free area right of
// the labels, below the banner. They follow rows 0 to kMenuRows - 1 in every array.
inline constexpr int kJobRows = 2;
inline constexpr int kMenuButtons = kMenuRows + kJobRows;

// Builds a command window; an empty factory leaves its menu button disabled.
using WindowFactory = std::function<CommandWindow*(QWidget* parent)>;
using WindowFactories = std::array<WindowFactory, kMenuButtons>;

// The main menu: one button per command window, each opening it modally.
class DisplayWindow : public QDialog {
  Q_OBJECT
 public:
  explicit DisplayWindow(WindowFactories factories, QWidget* parent = nullptr);

  QPushButton* MenuButton(int row) const { return buttons_[row]; }
  QLabel* MenuLabel(int row) const { return labels_[row]; }
  // The window that the button of row opens next, or null before its first opening.
  CommandWindow* OpenedWindow(int row) const { return windows_[row]; }
  // Opens the window of a row modally; returns when it is hidden or closed. A window
  // whose modal loop is still under way (hidden during its transfer) is shown again.
  void OpenRow(int row);

 protected:
  // Escape would close the menu for good; only its close box does that.
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  WindowFactories factories_;
  std::array<QPushButton*, kMenuButtons> buttons_{};
  std::array<QLabel*, kMenuButtons> labels_{};
  std::array<QPointer<CommandWindow>, kMenuButtons> windows_{};
  QList<QWidget*> tabOrder_;
  // Modal loops of each row's window under way, for a window reopened from within one.
  std::array<int, kMenuButtons> executing_{};
};

struct MenuRowText {
  const char* name;
  const char* caption;
  const char* label;
};
extern const std::array<MenuRowText, kMenuButtons> kMenuRowTexts;
