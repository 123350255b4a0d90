#pragma once
#include <QList>

#include "tables/table_codec.h"
#include "tables/table_window.h"

class QLabel;
class QLineEdit;

// "Pldr Pldw": the 64 direct-access keys, four decimal digits each, sent as two
// packed BCD bytes. Position p (label "p") shows entry p - 1 above entry p + 31.
class PldrPldwWindow : public TableWindow {
  Q_OBJECT
 public:
  explicit PldrPldwWindow(QWidget* parent = nullptr);

  QLineEdit* KeyBox(int entry) const { return boxes_.at(entry); }
  // Label1 i carries the caption i + 1.
  QLabel* Label1(int position) const { return labels_.at(position); }

  // Key positions per row: two rows of six, then four rows of five that start
  // one column further right.
  static constexpr int kRows = 6;
  static constexpr int kColumns = 6;
  static int RowOf(int position);     // position 1 to 32
  static int ColumnOf(int position);  // 0 to 5

 private:
  void InitPldrPldw();
  void Receive();
  void Send();
  QStringList Keys() const;
  void RefuseKey(const KeyProblem& problem, bool nothingSent);

  QList<QLineEdit*> boxes_;
  QList<QLabel*> labels_;
};
