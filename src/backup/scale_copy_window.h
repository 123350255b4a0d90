#pragma once
#include <QString>
#include <functional>
#include <vector>

#include "jobs/snapshot_compare.h"
#include "jobs_ui/job_window.h"

class QCheckBox;
class QRadioButton;
class QSpinBox;
class QTableWidget;

// Asks the operator to confirm a restore; the text names file, sections and scale.
using RestoreConfirmer = std::function<bool(QWidget* parent, const QString& question)>;
// Replaces the system's question box (tests); null puts it back.
void SetRestoreConfirmer(RestoreConfirmer confirmer);

// "kopia wagi": a whole scale to a snapshot file, compared with another file or the
// scale, and written back to the scale the selector shows. Progress, "Przerwij" and the
// result list are those of every window for work on whole scales (JobWindow).
class ScaleCopyWindow : public JobWindow {
  Q_OBJECT
 public:
  explicit ScaleCopyWindow(QWidget* parent = nullptr);

  QSpinBox* PluOd;
  QSpinBox* PluDo;
  QCheckBox* ZRachunkami;
  QPushButton* ZapiszKopie;
  QRadioButton* ZWaga;
  QRadioButton* ZPlikiem;
  QPushButton* Porownaj;
  QCheckBox* Sekcje[5];  // plu, header, barcode, groups, keys
  QCheckBox* Sprawdz;
  QPushButton* Przywroc;
  QTableWidget* Roznice;
  QPushButton* TheEnd;

 protected:
  // The result lines, then the differences as the table shows them.
  QList<QStringList> ResultRows() const override;

 private:
  bool Confirm(const QString& question);
  void Snapshot();
  void Compare();
  void Restore();
  void ShowDifferences(const std::vector<SnapshotDifference>& differences, const QString& left, const QString& right);
  void ClearDifferences();
};
