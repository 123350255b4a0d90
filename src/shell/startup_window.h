#pragma once
#include <QWidget>

#include "shell/display_window.h"

class QPushButton;
class QTextEdit;

inline constexpr const char* kCantConnectText = "\r\nCan't connect to TARVIX\r\n";
inline constexpr const char* kTheEndText = "\r\nThe End ";
// Added under kCantConnectText when the controller is listed but cannot be opened.
inline constexpr const char* kNoAccessText =
    "Kontroler znaleziony, ale nie można go otworzyć: pomoże reguła udev z pakietu "
    "(lub uruchomienie jako administrator).";
// In its place when another copy of the tool holds the controller; the process id where known.
QString HeldElsewhereText(qint64 pid);
// Shown before the menu when the controller could not be locked against a second copy
// for another reason (the link's own words, in English, in brackets); the program goes on.
QString NotLockedWarningText(const QString& reason);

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
  // The OK button covers the middle of the box: sets the last line of the
  // status in the tool's small face, flowing around the button.
  void FlowLastLineAroundButton();
  QString status_;
};

// Runs the whole program on the HID layer already chosen by SetHidBus.
int RunTarvix(const WindowFactories& factories);
