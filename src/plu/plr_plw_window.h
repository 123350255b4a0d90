#pragma once
#include <array>

#include "frames/frame_buffer.h"
#include "plu/plu_record.h"
#include "shell/command_window.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;

// "Plr Plw": reads the nine rows of one PLU from the chosen scale into its controls,
// or writes the record its controls hold. The controls are the record; a read collects
// the rows in a copy and shows it once the scale has answered every row.
class PlrPlwWindow : public CommandWindow {
  Q_OBJECT
 public:
  explicit PlrPlwWindow(QWidget* parent = nullptr);

  QComboBox* PluNr;
  QComboBox* RowNr;  // the row of the next exchange; never shown
  QPushButton* RcvRecord;
  QPushButton* SndRecord;
  QPushButton* TheEnd;
  QLineEdit* Price;
  QLineEdit* Offer;
  std::array<QLineEdit*, kPluRows> Text{};  // Text0 to Text8
  QLineEdit* KodZwiazany;
  QLineEdit* OkresTrwalosci;
  QComboBox* AktywnaCena;
  QComboBox* NrGrupyTowarowej;
  QComboBox* ProductType;
  QComboBox* VAT;
  QComboBox* Blokada;
  QLabel* Picture1;

  // "Odbierz" and "Nadaj".
  void ReadRecord();
  void WriteRecord();

 private:
  void InitPlrPlw();
  // False when the scale did not answer.
  bool RcvPluRow();
  bool SndPluRow();

  PluRecord RecordFromControls() const;
  void ShowRow(int row, const PluRecord& record);
  // Shows rows 0 to rows - 1 of a record read.
  void ShowRows(int rows, const PluRecord& record);
  // Whether the selector and PluNr have a chosen item; refuses otherwise.
  bool ReadyToSend();
  QString FaultMessage(const PluFault& fault) const;

  FrameBuffer readRequest_{};
  FrameBuffer readReply_{};
  FrameBuffer writeRequest_{};
  FrameBuffer writeReply_{};
};
