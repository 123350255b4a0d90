#pragma once
#include <QWidget>

#include "shell/display_window.h"

class QPushButton;
class QTextEdit;

inline constexpr const char* kCantConnectText = "\r\nCan't connect to TARVIX\r\n";
inline constexpr const char* kTheEndText = "\r\nThe End ";

// The first window: it looks for the controller before anything is shown.
class StartupWindow : public QWidget {
  Q_OBJECT
 public:
  StartupWindow();
  // The load step: search, then the menu when the controller is there.
  void Load(const WindowFactories& factories);
  void SetStatus(const QString& text);
  QString Status() const { return status_; }

  QTextEdit* StatusBox;
  QPushButton* OKbutton;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QString status_;
};

// Runs the whole program on the HID layer already chosen by SetHidBus.
int RunTarvix(const WindowFactories& factories);
