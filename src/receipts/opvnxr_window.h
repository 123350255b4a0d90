#pragma once
#include "frames/frame_buffer.h"
#include "shell/command_window.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;

// "odczyt operacji zapamiętanych w rachunku": reads one stored receipt operation.
class OpvnxrWindow : public CommandWindow {
  Q_OBJECT
 public:
  explicit OpvnxrWindow(QWidget* parent = nullptr);

  QComboBox* OperNr;
  QPushButton* RcvRecord;
  QPushButton* TheEnd;
  QListWidget* TypOperacji;
  // The raw type code, shown only when the list has no entry for it (codes 6 and 7).
  QLabel* KodTypu;
  QCheckBox* OperacjaAnulowana;
  QLineEdit* IloscSztuk;
  QLineEdit* Cena;
  QLineEdit* Naleznosc;
  QLineEdit* NumerTowaru;

 private:
  void InitOpvnxr();
  void ReadOperation();
  void ShowType(int typeCode);

  FrameBuffer request_{};
  FrameBuffer reply_{};
};
