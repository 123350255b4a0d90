#pragma once
#include <QString>
#include <functional>

#include "jobs/job_engine.h"
#include "jobs/snapshot_compare.h"
#include "shell/command_window.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

// Asks for a snapshot file: to write (save) or to read; an empty path means cancelled.
using SnapshotFileChooser = std::function<QString(QWidget* parent, bool save)>;
// Asks the operator to confirm a restore; the text names file, sections and scale.
using RestoreConfirmer = std::function<bool(QWidget* parent, const QString& question)>;
// Replace the system's dialogs (tests); null puts them back.
void SetSnapshotFileChooser(SnapshotFileChooser chooser);
void SetRestoreConfirmer(RestoreConfirmer confirmer);

// "Kopia wagi": a whole scale to a snapshot file, compared with another file or the
// scale, and written back to the scale the selector shows. The jobs run on the job
// engine; the window yields between exchanges, so "Przerwij" is seen.
class ScaleCopyWindow : public CommandWindow {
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
  QProgressBar* Postep;
  QLabel* Pozostalo;
  QPushButton* Przerwij;
  QLabel* Wynik;
  QTableWidget* Roznice;
  QPushButton* TheEnd;

 protected:
  void hideEvent(QHideEvent* event) override;

 private:
  void Snapshot();
  void Compare();
  void Restore();
  // False (and the operator told) when a job of this window is already running.
  bool Start();
  void ShowProgress(const JobProgress& p);
  void ShowDifferences(const std::vector<SnapshotDifference>& differences, const QString& left,
                       const QString& right);

  JobEngine engine_;
  bool running_ = false;
};
