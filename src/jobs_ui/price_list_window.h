#pragma once
#include "jobs/price_list.h"
#include "jobs_ui/job_window.h"

class QCheckBox;
class QComboBox;
class QSpinBox;
class QTableWidget;
class TargetGrid;

// "cennik PLU": a price-list file checked and shown, sent to the ticked scales with
// merge or replace and verify, and one scale's products exported to a file.
class PriceListWindow : public JobWindow {
  Q_OBJECT
 public:
  explicit PriceListWindow(QWidget* parent = nullptr);

  QPushButton* WczytajPlik;
  QPushButton* Wyslij;
  QPushButton* Eksportuj;
  QPushButton* Odpowiadajace;
  QPushButton* Zadna;
  QPushButton* TheEnd;
  QLabel* Plik;
  QTableWidget* Wiersze;
  QListWidget* Bledy;
  TargetGrid* Wagi;
  QCheckBox* Zastap;
  QCheckBox* Sprawdz;
  QCheckBox* Proba;
  QCheckBox* PominPuste;
  // The columns the export writes, ticked; only the rows that carry them are read.
  QListWidget* Kolumny;
  QSpinBox* PluOd;  // export range
  QSpinBox* PluDo;

  const PriceList& List() const { return list_; }
  // The columns ticked in Kolumny, "plu" always among them.
  PriceColumns ExportColumns() const;

 private:
  void LoadFile();
  void ShowList();
  void Send();
  void Export();
  void TickAnswering();

  PriceList list_;
  QString path_;
  bool loaded_ = false;
};
