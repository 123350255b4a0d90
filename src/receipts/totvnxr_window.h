#pragma once
#include <array>

#include "frames/frame_buffer.h"
#include "receipts/receipt_records.h"
#include "shell/command_window.h"

class QComboBox;
class QLineEdit;

// "Odczyt sum zapamiętanych rachunków": reads the totals of one stored receipt.
class TotvnxrWindow : public CommandWindow {
  Q_OBJECT
 public:
  explicit TotvnxrWindow(QWidget* parent = nullptr);

  QComboBox* NrRachunku;
  QPushButton* RcvRecord;
  QPushButton* TheEnd;
  // The value boxes in the order of kTotalsBoxes.
  std::array<QLineEdit*, kTotalsBoxCount> Boxes{};

 private:
  void InitTotvnxr();
  void ReadTotals();

  FrameBuffer request_{};
  FrameBuffer reply_{};
};
