#pragma once
#include <QElapsedTimer>
#include <QString>
#include <functional>

#include "jobs/job_engine.h"
#include "shell/command_window.h"

class JobLog;
class QAbstractItemView;
class QLabel;
class QLayout;
class QSpinBox;
class QTableWidget;
class QListWidget;
class QProgressBar;

// One file dialog of a job window.
struct JobFileDialog {
  bool forSaving = false;
  QString title;          // each dialog of an action its own ("Pierwszy plik kopii")
  QString filter;
  QString suggestedName;  // saving: the name offered ("cennik-1T2.csv")
  QString defaultSuffix;  // saving: added to a name given without one ("csv")
};

// Asks for a file to read (forSaving false) or to write; empty when the operator gave up.
// Tests replace the file dialog with their own chooser; a name it gives without a suffix
// gets the default suffix, as the dialog would add it.
using JobFileChooser = std::function<QString(QWidget* parent, bool forSaving, const QString& filter)>;
void SetJobFileChooser(JobFileChooser chooser);
// The same with the whole dialog seen (its title, the name offered); it takes precedence.
using JobFileDialogChooser = std::function<QString(QWidget* parent, const JobFileDialog& dialog)>;
void SetJobFileDialogChooser(JobFileDialogChooser chooser);
// The folder a file dialog opens in: that of the last file chosen in any job window,
// kept across runs; the home folder at first.
QString LastFileFolder();

// What the windows for work on whole scales share: a progress bar with the time left,
// "Przerwij", a list with one result line per scale, and a job run the way a command
// window runs a transfer (busy colour, yields between exchanges, one exchange at a time).
class JobWindow : public CommandWindow {
  Q_OBJECT
 public:
  QProgressBar* Postep;
  QLabel* Pozostalo;
  QLabel* Biezaca;
  QPushButton* Przerwij;
  QListWidget* Wyniki;
  // Saves the results (and what a window adds to them) as a CSV file.
  QPushButton* ZapiszWyniki;

  bool JobRunning() const { return engine_ != nullptr; }
  // How often progress is shown; tests on a fast simulated bus see it at every exchange with 0.
  void SetProgressInterval(int ms) { progressIntervalMs_ = ms; }
  // Rows one line of text high, as a list's: the header's default fits a touch screen
  // and shows five rows of a price list on a laptop.
  static void MakeRowsCompact(QTableWidget* table);
  // One width for the buttons of a job window.
  static constexpr int kButtonWidth = 150;

 protected:
  JobWindow(const QString& caption, int widthTw, int heightTw, QWidget* parent);

  // Runs job on a fresh engine with button red; false (and a message) when another job of
  // this window is still running, since two jobs would interleave their records. A
  // controller failure during the job shows failureNote under its message (the job's
  // log and the command that goes on).
  bool RunJob(QPushButton* button, const std::function<void(JobEngine&)>& job, const QString& failureNote = {});
  QString ChooseFile(const JobFileDialog& dialog);
  // The progress bar with "Przerwij" beside it, and under them the status line (scale and
  // record, time left), each with its label: the same place in every job window.
  QLayout* MakeProgressArea();
  // A PLU number box of a range ("od", "do"), the same in every job window.
  static QSpinBox* MakePluBox(QWidget* parent, const char* name, const QString& label, int value);

  // Asks before a step that overwrites what a scale holds; "Nie" is the default and has
  // the focus, so Enter alone never overwrites.
  bool Ask(const QString& question);
  // Makes a new job log next to file (in the user's data folder when that folder takes no
  // file, with a result line saying so); false, with a message that nothing was sent, when
  // it cannot be made: a job whose record is not kept must not start.
  bool OpenJobLog(JobLog& log, const QString& file);
  // "Dziennik: LOG" and the command of tarvix-cli that goes on from it, for a failure's box.
  static QString FailureNote(const QString& log, const QString& command);
  // The rows "Zapisz wyniki" writes: a header, then one row a result line. A window with
  // a table of its own adds the table.
  virtual QList<QStringList> ResultRows() const;
  // Ctrl+C copies the chosen lines (all when none is chosen) of a list or cells of a
  // table: cells by tabs, rows by lines, as a spreadsheet pastes them.
  static void LetCopy(QAbstractItemView* view);
  // Adds a result line; problems are marked so they stand out in a long list.
  void AddResult(const QString& text, bool problem);
  // "Zamknij" or the close box during a job stops it: a job can take minutes, and one
  // whose window is gone would run on unseen.
  void hideEvent(QHideEvent* event) override;

 private:
  void ShowProgress(const JobProgress& progress);
  void SaveResults();
  JobEngine* engine_ = nullptr;
  static constexpr int kProgressIntervalMs = 500;
  int progressIntervalMs_ = kProgressIntervalMs;
  QElapsedTimer shown_;
  int lastTotal_ = 0;
};

// "Odpowiada 1 waga", "Odpowiadają 3 wagi", "Odpowiada 5 wag".
QString AnsweringText(long long n);
// "z 1 wagi", "z 2 wag".
QString OfScalesText(long long n);

// "pozostało ok. 1 min 05 s"; empty before the pace is known.
QString TimeLeftText(double seconds);
// A scale as a part of a file name: "1T2".
QString FileNamePart(ScaleTarget scale);
