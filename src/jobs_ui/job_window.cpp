/*
 * Gives the job windows their shared parts: a progress area, a cancel button, a result list that
 * can be copied and saved as CSV, file dialogs that tests can replace, and RunJob, which drives
 * one job at a time. RunJob points engine_ at an engine on its own stack, wires the engine's yield
 * and progress callbacks to this window, runs the job to its end and clears engine_ again. While
 * engine_ is set, Przerwij and a hide of the window cancel the job and another RunJob is refused.
 * ShowProgress throttles what reaches the bar, and lastTotal_ keeps the last planned total for
 * sizing the bar after a cancel.
 */
#include "jobs_ui/job_window.h"

#include <QClipboard>
#include <QDate>
#include <QDateTime>
#include <QGuiApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QSaveFile>
#include <QSettings>
#include <QShortcut>
#include <QSpinBox>
#include <QStandardPaths>
#include <QHash>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <algorithm>
#include <cmath>
#include <csv.h>

#include "frames/exchange.h"
#include "jobs/job_log.h"
#include "jobs/whole_file.h"
#include "link/access_io_device.h"
#include "plu/plu_record.h"

namespace {
// Test choosers are held for the whole program and shared by every job window; when either is set
// ChooseFile opens no dialog.
JobFileChooser g_chooser;
JobFileDialogChooser g_dialogChooser;
const QString kLastFolderKey = QStringLiteral("pliki/ostatni_folder");
}  // namespace

void SetJobFileChooser(JobFileChooser chooser) { g_chooser = std::move(chooser); }
void SetJobFileDialogChooser(JobFileDialogChooser chooser) { g_dialogChooser = std::move(chooser); }

// A remembered folder that has since been removed falls back to home, so the dialog never opens on
// a missing folder.
QString LastFileFolder() {
  const QString folder = QSettings().value(kLastFolderKey).toString();
  return !folder.isEmpty() && QDir(folder).exists() ? folder : QDir::homePath();
}

JobWindow::JobWindow(const QString& caption, int widthTw, int heightTw, QWidget* parent)
    : CommandWindow(caption, widthTw, heightTw, parent) {
  // A job runs for minutes: a few pictures a second show its progress, and the time
  // painting takes is left to the bus. Input is still handled between every two exchanges.
  SetPaintInterval(200);
  Postep = new QProgressBar(this);
  Postep->setObjectName(QStringLiteral("Postep"));
  Postep->setAccessibleName(QStringLiteral("postęp"));
  Postep->setRange(0, 1);
  Postep->setValue(0);
  Postep->setFormat(QString());

  Pozostalo = new QLabel(this);
  Pozostalo->setObjectName(QStringLiteral("Pozostalo"));
  Pozostalo->setAccessibleName(QStringLiteral("pozostały czas"));

  Biezaca = new QLabel(this);
  Biezaca->setObjectName(QStringLiteral("Biezaca"));
  Biezaca->setAccessibleName(QStringLiteral("bieżąca waga"));
  // Texts that change during a job must not lay the window out again each time.
  for (QLabel* label : {Pozostalo, Biezaca}) label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

  Przerwij = new QPushButton(QStringLiteral("Przerwij"), this);
  Przerwij->setObjectName(QStringLiteral("Przerwij"));
  Przerwij->setAccessibleName(QStringLiteral("Przerwij"));
  Przerwij->setAutoDefault(false);
  // Clicks reach this while a job yields to the window; with no job running engine_ is null and
  // the click does nothing.
  connect(Przerwij, &QPushButton::clicked, this, [this] {
    if (engine_ != nullptr) engine_->Cancel();
  });

  Wyniki = new QListWidget(this);
  Wyniki->setObjectName(QStringLiteral("Wyniki"));
  Wyniki->setAccessibleName(QStringLiteral("wyniki"));
  Wyniki->setSelectionMode(QAbstractItemView::ExtendedSelection);
  LetCopy(Wyniki);

  ZapiszWyniki = new QPushButton(QStringLiteral("Zapisz wyniki"), this);
  ZapiszWyniki->setObjectName(QStringLiteral("ZapiszWyniki"));
  ZapiszWyniki->setAccessibleName(QStringLiteral("Zapisz wyniki"));
  ZapiszWyniki->setAutoDefault(false);
  ZapiszWyniki->setFixedWidth(kButtonWidth);
  connect(ZapiszWyniki, &QPushButton::clicked, this, [this] { SaveResults(); });
}

void JobWindow::LetCopy(QAbstractItemView* view) {
  // WidgetWithChildrenShortcut: Ctrl+C acts only while the focus is in this view, so several
  // copyable views in one window do not clash.
  auto* copy = new QShortcut(QKeySequence::Copy, view, nullptr, nullptr, Qt::WidgetWithChildrenShortcut);
  connect(copy, &QShortcut::activated, view, [view] {
    QModelIndexList chosen = view->selectionModel() ? view->selectionModel()->selectedIndexes() : QModelIndexList();
    QAbstractItemModel* model = view->model();
    if (chosen.isEmpty())
      for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c) chosen << model->index(r, c);
    // QModelIndex orders by row, then column, so cells come out row by row, left to right,
    // whatever order they were chosen in: (1,0), (0,1), (0,0) with texts c, b, a give "a\tb\nc".
    std::sort(chosen.begin(), chosen.end());
    QStringList lines;
    int row = -1;
    for (const QModelIndex& i : chosen) {
      if (i.row() != row) lines << QString();
      else lines.last() += QLatin1Char('\t');
      row = i.row();
      lines.last() += i.data().toString();
    }
    QGuiApplication::clipboard()->setText(lines.join(QLatin1Char('\n')));
  });
}

QList<QStringList> JobWindow::ResultRows() const {
  QList<QStringList> rows{{QStringLiteral("wynik")}};
  for (int i = 0; i < Wyniki->count(); ++i) rows << QStringList{Wyniki->item(i)->text()};
  return rows;
}

void JobWindow::SaveResults() {
  JobFileDialog dialog;
  dialog.forSaving = true;
  dialog.title = QStringLiteral("Zapisz wyniki");
  dialog.filter = QStringLiteral("Wyniki (*.csv)");
  dialog.suggestedName = QStringLiteral("wyniki-%1-%2.csv")
                             .arg(objectName().toLower(), QDate::currentDate().toString(Qt::ISODate));
  dialog.defaultSuffix = QStringLiteral("csv");
  const QString path = ChooseFile(dialog);
  if (path.isEmpty()) return;
  // ";" as export writes, every cell quoted by libcsv.
  QByteArray out("\xEF\xBB\xBF");
  for (const QStringList& row : ResultRows()) {
    for (int c = 0; c < row.size(); ++c) {
      if (c > 0) out += ';';
      const QByteArray cell = row[c].toUtf8();
      // csv_write wraps the cell in quotes and doubles each quote inside, so 2n + 2 bytes always
      // suffice; the array is then cut to the length written. Example: a"b (3 bytes) gets 8 bytes
      // and keeps "a""b", 6 bytes.
      QByteArray quoted(static_cast<qsizetype>(cell.size() * 2 + 2), Qt::Uninitialized);
      quoted.resize(static_cast<qsizetype>(csv_write(quoted.data(), quoted.size(), cell.constData(), cell.size())));
      out += quoted;
    }
    out += "\r\n";
  }
  QSaveFile file(path);
  // A failed open skips the write; CommitWhole then reports that failure, as it does a failed
  // write.
  if (OpenWhole(file)) WriteWhole(file, out);
  QString why;
  if (!CommitWhole(file, &why))
    Refuse(QStringLiteral("Nie zapisano wyników do pliku %1: %2").arg(QDir::toNativeSeparators(path), why));
}

bool JobWindow::RunJob(QPushButton* button, const std::function<void(JobEngine&)>& job, const QString& failureNote) {
  // RunJob returns only after its job ends, so a call that finds engine_ set comes from input
  // handled during that job's yields.
  if (engine_ != nullptr) {
    Refuse(QStringLiteral("Poprzednie zadanie jeszcze trwa. Zaczekaj na jego koniec albo naciśnij "
                          "„Przerwij”."));
    return false;
  }
  Transfer transfer(this, button);
  JobEngine engine;
  engine.SetYield([this] { Yield(); });
  engine.SetProgress([this](const JobProgress& p) { ShowProgress(p); });
  // engine_ points at this local engine only while job runs and is cleared before RunJob returns,
  // so Przerwij and hideEvent never reach a destroyed engine.
  engine_ = &engine;
  // The first progress report of this job passes the throttle at once, and no total of an earlier
  // job is kept.
  shown_.invalidate();
  lastTotal_ = 0;
  Postep->setRange(0, 1);
  Postep->setValue(0);
  Postep->setFormat(QStringLiteral("%v z %m wymian"));
  Pozostalo->clear();
  Biezaca->clear();
  // The note holds for this job only and is cleared right after, so a later failure outside a job
  // shows no stale log or command.
  SetDeviceFailureNote(failureNote.toStdString());
  job(engine);
  SetDeviceFailureNote({});
  engine_ = nullptr;
  // A job that ran to its end fills the bar (the plan was an estimate: a merge writes only
  // what changed); a cancelled one shows how much of the plan, as last reported, was done.
  const int total = engine.CancelRequested() ? std::max(engine.Done(), lastTotal_) : engine.Done();
  // Planned 500 and cancelled after 120, the bar ends at 120 of 500; planned 500 and finished
  // after 300, it ends at 300 of 300; max(1, …) keeps the range non-empty when nothing was done.
  Postep->setRange(0, std::max(1, total));
  Postep->setValue(engine.Done());
  Pozostalo->clear();
  Biezaca->clear();
  return true;
}

void JobWindow::ShowProgress(const JobProgress& p) {
  // Recorded on every report, shown or not, so a cancel can still size the bar by the latest plan.
  lastTotal_ = p.total;
  // Texts and bar change twice a second: the bar repaints itself at once on every new
  // value, which after every exchange would cost more than the exchange.
  if (shown_.isValid() && shown_.elapsed() < progressIntervalMs_ && p.done < p.total) return;
  // A report passes when the interval has run out or when done has reached total, so a finished
  // plan is always shown; with SetProgressInterval(0) every report passes.
  shown_.start();
  Postep->setRange(0, std::max(1, p.total));
  // Clamped because an estimated plan can be overrun: 520 done of 500 shows 500.
  Postep->setValue(std::min(p.done, std::max(1, p.total)));
  Pozostalo->setText(TimeLeftText(p.secondsLeft));
  QString where = ScaleName(p.scale);
  // A negative record means there is no record to name, and only the scale is shown.
  if (p.record >= 0) where += QStringLiteral(", PLU %1").arg(p.record);
  Biezaca->setText(where);
}

void JobWindow::hideEvent(QHideEvent* event) {
  // Minimising is the window system's own hide and leaves the job running.
  if (!event->spontaneous() && engine_ != nullptr) engine_->Cancel();
  CommandWindow::hideEvent(event);
}

bool JobWindow::OpenJobLog(JobLog& log, const QString& file) {
  QString why;
  bool moved = false;
  const QString fallback =
      QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("logs"));
  if (log.CreateFor(file, QDateTime::currentDateTime(), fallback, &why, &moved)) {
    // The job goes on with the log in the data folder, so this is a plain line, not a problem.
    if (moved)
      AddResult(QStringLiteral("Folderu pliku %1 nie można zapisać – dziennik zadania jest w %2.")
                    .arg(QDir::toNativeSeparators(file), QDir::toNativeSeparators(log.Path())),
                false);
    return true;
  }
  Refuse(QStringLiteral("Nie można założyć dziennika zadania obok pliku %1: %2. Nic nie wysłano.")
             .arg(QDir::toNativeSeparators(file), why));
  return false;
}

QString JobWindow::FailureNote(const QString& log, const QString& command) {
  return QStringLiteral("Dziennik zadania: %1\nDokończenie z wiersza poleceń (pominie to, co już zrobiono):\n%2")
      .arg(QDir::toNativeSeparators(log), command);
}

QString JobWindow::ChooseFile(const JobFileDialog& request) {
  QString chosen;
  // A dialog chooser wins over the plain one; with either, the default suffix is added here:
  // "cennik" becomes "cennik.csv", while "cennik.txt" is kept.
  if (g_dialogChooser || g_chooser) {
    chosen = g_dialogChooser ? g_dialogChooser(this, request) : g_chooser(this, request.forSaving, request.filter);
    if (request.forSaving && !chosen.isEmpty() && !request.defaultSuffix.isEmpty() &&
        QFileInfo(chosen).suffix().isEmpty())
      chosen += QLatin1Char('.') + request.defaultSuffix;
  } else {
    // The dialog adds the suffix itself, so that it still asks before replacing a file.
    QFileDialog dialog(this, request.title, LastFileFolder(), request.filter);
    dialog.setObjectName(QStringLiteral("PlikDialog"));
    dialog.setAcceptMode(request.forSaving ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(request.forSaving ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (!request.defaultSuffix.isEmpty()) dialog.setDefaultSuffix(request.defaultSuffix);
    if (!request.suggestedName.isEmpty()) dialog.selectFile(request.suggestedName);
    if (dialog.exec() == QDialog::Accepted) chosen = dialog.selectedFiles().value(0);
  }
  // Every file chosen, read or write, by a test chooser or the dialog, sets where the next dialog
  // of any job window opens.
  if (!chosen.isEmpty()) QSettings().setValue(kLastFolderKey, QFileInfo(chosen).absolutePath());
  return chosen;
}

QSpinBox* JobWindow::MakePluBox(QWidget* parent, const char* name, const QString& label, int value) {
  auto* box = new QSpinBox(parent);
  box->setObjectName(QLatin1String(name));
  box->setAccessibleName(label);
  box->setRange(0, kMaxPluNr);
  box->setValue(value);
  return box;
}

void JobWindow::MakeRowsCompact(QTableWidget* table) {
  // Minimum and default get the same height, so rows are one text line plus 6 pixels.
  const int height = table->fontMetrics().height() + 6;
  table->verticalHeader()->setMinimumSectionSize(height);
  table->verticalHeader()->setDefaultSectionSize(height);
}

QLayout* JobWindow::MakeProgressArea() {
  auto* grid = new QGridLayout;
  auto* barLabel = new QLabel(QStringLiteral("Postęp:"), this);
  barLabel->setBuddy(Postep);
  auto* statusLabel = new QLabel(QStringLiteral("Stan:"), this);
  Przerwij->setFixedWidth(kButtonWidth);
  grid->addWidget(barLabel, 0, 0);
  // The bar spans columns 1 and 2 with Przerwij after it; below, the same two equally stretched
  // columns hold the scale and the time left.
  grid->addWidget(Postep, 0, 1, 1, 2);
  grid->addWidget(Przerwij, 0, 3);
  grid->addWidget(statusLabel, 1, 0);
  grid->addWidget(Biezaca, 1, 1);
  grid->addWidget(Pozostalo, 1, 2, 1, 2);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(2, 1);
  return grid;
}

bool JobWindow::Ask(const QString& question) {
  return QMessageBox::question(this, windowTitle(), question, QMessageBox::Yes | QMessageBox::No, QMessageBox::No) ==
         QMessageBox::Yes;
}

void JobWindow::AddResult(const QString& text, bool problem) {
  auto* item = new QListWidgetItem(text, Wyniki);
  // Problem lines are dark red and bold; each new line is scrolled into view so the latest result
  // shows during a long job.
  if (problem) {
    item->setForeground(QColor(170, 0, 0));
    QFont bold = item->font();
    bold.setBold(true);
    item->setFont(bold);
  }
  Wyniki->scrollToItem(item);
}

QString AnsweringText(long long n) {
  return PolishForm(n, QStringLiteral("Odpowiada"), QStringLiteral("Odpowiadają"), QStringLiteral("Odpowiada")) +
         QLatin1Char(' ') + PolishCount(n, QStringLiteral("waga"), QStringLiteral("wagi"), QStringLiteral("wag"));
}

QString OfScalesText(long long n) {
  return QStringLiteral("z ") + PolishCount(n, QStringLiteral("wagi"), QStringLiteral("wag"), QStringLiteral("wag"));
}

QString TimeLeftText(double seconds) {
  if (seconds < 0) return {};
  // Rounded to whole seconds before splitting: 65.4 gives "1 min 05 s", and 59.6 rounds to 60 and
  // gives "1 min 00 s"; a negative value means the pace is not known yet.
  const long total = std::lround(seconds);
  if (total < 60) return QStringLiteral("pozostało ok. %1 s").arg(total);
  return QStringLiteral("pozostało ok. %1 min %2 s").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString FileNamePart(ScaleTarget scale) {
  return QString::number(scale.channel + 1) + ScaleShortName(scale);
}

