/*
 * Builds the price-list window: the left column exports PLU records of one chosen scale to a CSV
 * file and loads a file to send, the right shows progress, the loaded file's lines and errors, the
 * target scales and the results. LoadFile reads and checks a file into list_ and ShowList draws
 * it. Send takes a copy of list_, opens a job log, writes the job line and runs the import on
 * every ticked scale through RunJob. Export opens the output file first, reads the range from one
 * scale and commits the file unless the read was cancelled or unanswered. TickAnswering probes
 * every scale and ticks those that answer.
 */
#include "jobs_ui/price_list_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>
#include <map>

#include "frames/exchange.h"
#include "jobs/job_log.h"
#include "jobs/plu_jobs.h"
#include "jobs/targets.h"
#include "jobs_ui/target_grid.h"
#include "shell/look.h"
#include "shell/number_list.h"

namespace {
// 1050 x 680 pixels: fits a 1366 x 768 laptop screen with its panel.
constexpr int kWindowW = 15750, kWindowH = 10200;
const QColor kBadRow(255, 205, 205);

// "wiersz 4, kolumna 3 (cena): ..." in the window's language; the reason itself is the file checker's.
QString ErrorLine(const PriceListError& e) {
  QString where = e.line > 0 ? QStringLiteral("wiersz %1").arg(e.line) : QStringLiteral("plik");
  if (e.column > 0) {
    where += QStringLiteral(", kolumna %1").arg(e.column);
    if (!e.columnName.isEmpty()) where += QStringLiteral(" (%1)").arg(e.columnName);
  }
  return where + QStringLiteral(": ") + (e.reasonPl.isEmpty() ? e.reason : e.reasonPl);
}

QPushButton* ColumnButton(QWidget* parent, const char* name, const QString& caption) {
  auto* b = new QPushButton(caption, parent);
  b->setObjectName(QLatin1String(name));
  b->setAccessibleName(caption);
  b->setAutoDefault(false);
  b->setFixedSize(JobWindow::kButtonWidth, Tw(500));
  return b;
}

QCheckBox* Option(QWidget* parent, const char* name, const QString& caption, bool on) {
  auto* box = new QCheckBox(caption, parent);
  box->setObjectName(QLatin1String(name));
  box->setAccessibleName(caption);
  box->setChecked(on);
  return box;
}
}  // namespace

PriceListWindow::PriceListWindow(QWidget* parent)
    : JobWindow(QStringLiteral("cennik PLU"), kWindowW, kWindowH, parent) {
  setObjectName(QStringLiteral("cennik"));
  auto* top = new QHBoxLayout(this);
  top->setContentsMargins(8, 8, 8, 8);
  top->setSpacing(10);

  // Left: the export with the scale it reads from, then the file and what sending does,
  // "Zamknij" and the banner at the bottom, as in every command window.
  auto* left = new QVBoxLayout;
  top->addLayout(left);
  auto* exportBox = new QGroupBox(QStringLiteral("Eksport z wagi"), this);
  exportBox->setObjectName(QStringLiteral("EksportZWagi"));
  exportBox->setAccessibleName(exportBox->title());
  auto* exportLayout = new QGridLayout(exportBox);
  // The selector is made by the command window, then moved into the export box with its size fixed
  // to what it had.
  MakeSelector(ScaleSelector::Arrangement::Row, 0, 0);
  selector_->setParent(exportBox);
  selector_->setFixedSize(selector_->size());
  exportLayout->addWidget(selector_, 0, 0, 1, 4);
  PluOd = MakePluBox(exportBox, "PluOd", QStringLiteral("PLU od"), 0);
  PluDo = MakePluBox(exportBox, "PluDo", QStringLiteral("do"), kMaxPluNr);
  auto* fromLabel = new QLabel(QStringLiteral("PLU od"), exportBox);
  auto* toLabel = new QLabel(QStringLiteral("do"), exportBox);
  fromLabel->setBuddy(PluOd);
  toLabel->setBuddy(PluDo);
  exportLayout->addWidget(fromLabel, 1, 0);
  exportLayout->addWidget(PluOd, 1, 1);
  exportLayout->addWidget(toLabel, 1, 2, Qt::AlignRight);
  exportLayout->addWidget(PluDo, 1, 3);
  auto* columnsLabel = new QLabel(QStringLiteral("kolumny:"), exportBox);
  Kolumny = new QListWidget(exportBox);
  Kolumny->setObjectName(QStringLiteral("Kolumny"));
  Kolumny->setAccessibleName(QStringLiteral("kolumny eksportu"));
  columnsLabel->setBuddy(Kolumny);
  // Every column but "plu", ticked: an export of all columns unless the operator asks fewer.
  for (int c = static_cast<int>(PriceColumn::Text0); c < kPriceColumnCount; ++c) {
    // Each item keeps its column number in UserRole, which ExportColumns reads back instead of the
    // item's place in the list.
    auto* item = new QListWidgetItem(PolishColumnName(PriceColumnName(static_cast<PriceColumn>(c))), Kolumny);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(Qt::Checked);
    item->setData(Qt::UserRole, c);
  }
  // Five rows tall plus the frame; further columns scroll.
  Kolumny->setFixedHeight(5 * Kolumny->sizeHintForRow(0) + 2 * Kolumny->frameWidth());
  exportLayout->addWidget(columnsLabel, 2, 0, Qt::AlignTop);
  exportLayout->addWidget(Kolumny, 2, 1, 1, 3);
  PominPuste = Option(exportBox, "PominPuste", QStringLiteral("pomiń puste PLU (w tych kolumnach)"), true);
  exportLayout->addWidget(PominPuste, 3, 0, 1, 4);
  Eksportuj = ColumnButton(exportBox, "Eksportuj", QStringLiteral("Eksportuj"));
  exportLayout->addWidget(Eksportuj, 4, 0, 1, 4);
  left->addWidget(exportBox);

  auto* sendBox = new QGroupBox(QStringLiteral("Wysyłanie pliku na wagi"), this);
  sendBox->setObjectName(QStringLiteral("Wysylanie"));
  sendBox->setAccessibleName(sendBox->title());
  auto* sendLayout = new QVBoxLayout(sendBox);
  WczytajPlik = ColumnButton(sendBox, "WczytajPlik", QStringLiteral("Wczytaj plik"));
  Zastap = Option(sendBox, "Zastap", QStringLiteral("zastąp całe rekordy (bez odczytu)"), false);
  Sprawdz = Option(sendBox, "Sprawdz", QStringLiteral("sprawdź po zapisie"), true);
  Proba = Option(sendBox, "Proba", QStringLiteral("próba: tylko pokaż zmiany"), false);
  Wyslij = ColumnButton(sendBox, "Wyslij", QStringLiteral("Wyślij"));
  for (QWidget* w : std::initializer_list<QWidget*>{WczytajPlik, Zastap, Sprawdz, Proba, Wyslij})
    sendLayout->addWidget(w);
  left->addWidget(sendBox);
  left->addStretch();
  TheEnd = ColumnButton(this, "TheEnd", QStringLiteral("Zamknij"));
  // Zamknij hides the window, which in JobWindow::hideEvent cancels a running job.
  connect(TheEnd, &QPushButton::clicked, this, &QWidget::hide);
  left->addWidget(TheEnd);
  left->addWidget(MakeBanner(0, 0));

  // Right: progress, the file, its rows and errors, the targets and the results.
  auto* right = new QVBoxLayout;
  top->addLayout(right, 1);
  right->addLayout(MakeProgressArea());
  Plik = new QLabel(QStringLiteral("Nie wczytano pliku cennika."), this);
  Plik->setObjectName(QStringLiteral("Plik"));
  Plik->setAccessibleName(QStringLiteral("plik cennika"));
  right->addWidget(Plik);
  Wiersze = new QTableWidget(this);
  Wiersze->setObjectName(QStringLiteral("Wiersze"));
  Wiersze->setAccessibleName(QStringLiteral("wiersze pliku"));
  Wiersze->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // One Tab stop: arrows move inside, Tab leaves.
  Wiersze->setTabKeyNavigation(false);
  Wiersze->verticalHeader()->hide();
  MakeRowsCompact(Wiersze);
  right->addWidget(Wiersze, 6);
  auto* errorsLabel = new QLabel(QStringLiteral("Błędy w pliku"), this);
  Bledy = new QListWidget(this);
  Bledy->setObjectName(QStringLiteral("Bledy"));
  Bledy->setAccessibleName(errorsLabel->text());
  errorsLabel->setBuddy(Bledy);
  right->addWidget(errorsLabel);
  right->addWidget(Bledy, 1);

  Wagi = new TargetGrid(this);
  // The two buttons sit in the target grid's header, over the scales they tick or clear.
  Odpowiadajace = ColumnButton(Wagi, "Odpowiadajace", QStringLiteral("odpowiadające"));
  Zadna = ColumnButton(Wagi, "Zadna", QStringLiteral("żadna"));
  Wagi->AddToHeader({Odpowiadajace, Zadna});
  right->addWidget(Wagi);

  auto* resultsLabel = new QLabel(QStringLiteral("Wyniki"), this);
  resultsLabel->setBuddy(Wyniki);
  auto* resultsLine = new QHBoxLayout;
  resultsLine->addWidget(resultsLabel);
  resultsLine->addStretch();
  resultsLine->addWidget(ZapiszWyniki);
  right->addLayout(resultsLine);
  right->addWidget(Wyniki, 2);
  // Ctrl+C copies chosen cells of the file's rows tab-separated, as the results list already can.
  LetCopy(Wiersze);

  connect(WczytajPlik, &QPushButton::clicked, this, [this] { LoadFile(); });
  connect(Wyslij, &QPushButton::clicked, this, [this] { Send(); });
  connect(Eksportuj, &QPushButton::clicked, this, [this] { Export(); });
  connect(Odpowiadajace, &QPushButton::clicked, this, [this] { TickAnswering(); });
  connect(Zadna, &QPushButton::clicked, this, [this] {
    // Ignored during a job, which took its scales before it began.
    if (!JobRunning()) Wagi->SetChosen({});
  });
}

void PriceListWindow::LoadFile() {
  if (JobRunning()) {
    Refuse(QStringLiteral("Trwa zadanie na wagach; plik można wczytać po jego końcu."));
    return;
  }
  JobFileDialog dialog;
  dialog.title = QStringLiteral("Wczytaj plik cennika");
  dialog.filter = QStringLiteral("Cennik (*.csv *.txt);;Wszystkie pliki (*)");
  const QString path = ChooseFile(dialog);
  if (path.isEmpty()) return;
  path_ = path;
  // loaded_ is set even for a file with errors; ShowList shows them and Send refuses such a list.
  list_ = ReadPriceListFile(path);
  loaded_ = true;
  ShowList();
}

void PriceListWindow::ShowList() {
  // Every line as the file writes it; lines with errors marked, the reasons in their tooltips.
  std::map<int, QStringList> bad;
  for (const PriceListError& e : list_.errors)
    if (e.line > 1) bad[e.line] << ErrorLine(e);

  Wiersze->clear();
  Wiersze->setColumnCount(static_cast<int>(list_.header.size()) + 1);
  Wiersze->setHorizontalHeaderLabels(QStringList{QStringLiteral("wiersz")} + list_.header);
  // Column 0 holds the line number in the file, the same number the errors and tooltips name.
  Wiersze->setRowCount(static_cast<int>(list_.lines.size()));
  for (int r = 0; r < static_cast<int>(list_.lines.size()); ++r) {
    const PriceLine& line = list_.lines[r];
    Wiersze->setItem(r, 0, new QTableWidgetItem(QString::number(line.line)));
    // Cells past the header's width are dropped; a short line leaves its last cells without items.
    for (int c = 0; c < line.cells.size() && c < list_.header.size(); ++c)
      Wiersze->setItem(r, c + 1, new QTableWidgetItem(line.cells[c]));
    const auto why = bad.find(line.line);
    if (why == bad.end()) continue;
    for (int c = 0; c < Wiersze->columnCount(); ++c) {
      // Missing cells get empty items so the whole row takes the colour and tooltip; several
      // errors of one line share the tooltip, one a line.
      if (Wiersze->item(r, c) == nullptr) Wiersze->setItem(r, c, new QTableWidgetItem);
      Wiersze->item(r, c)->setBackground(kBadRow);
      Wiersze->item(r, c)->setToolTip(why->second.join(QLatin1Char('\n')));
    }
  }
  Wiersze->resizeColumnsToContents();

  Bledy->clear();
  for (const PriceListError& e : list_.errors) Bledy->addItem(ErrorLine(e));
  // moreErrors counts errors beyond those listed; one closing line stands for them.
  if (list_.moreErrors > 0) Bledy->addItem(MoreErrorsTextPl(list_));
  const QString name = QFileInfo(path_).fileName();
  // A clean file names its encoding and PLU count; a file with errors names only how many it has.
  Plik->setText(list_.Ok() ? QStringLiteral("Plik %1 (%2): %3 PLU, bez błędów.")
                                 .arg(name, list_.encoding)
                                 .arg(list_.rows.size())
                           : QStringLiteral("Plik %1: %2 – nic z niego nie zostanie wysłane.")
                                 .arg(name, PolishCount(list_.ErrorCount(), QStringLiteral("błąd"),
                                                        QStringLiteral("błędy"), QStringLiteral("błędów"))));
}

void PriceListWindow::Send() {
  // Checks run in this order, each refusing with nothing sent: no file, a file with errors, a file
  // with no PLU, no scale ticked, a job running.
  if (!loaded_) {
    Refuse(QStringLiteral("Najpierw wczytaj plik cennika („Wczytaj plik”). Nic nie wysłano."));
    return;
  }
  if (!list_.Ok()) {
    Refuse(QStringLiteral("Plik %1 ma błędy (%2) – nic nie wysłano. Popraw plik i wczytaj go ponownie.")
               .arg(QFileInfo(path_).fileName())
               .arg(list_.ErrorCount()));
    return;
  }
  if (list_.rows.empty()) {
    Refuse(QStringLiteral("Plik nie zawiera żadnego PLU – nic nie wysłano."));
    return;
  }
  const std::vector<ScaleTarget> scales = Wagi->Chosen();
  if (scales.empty()) {
    Refuse(QStringLiteral("Zaznacz wagi docelowe – nic nie wysłano."));
    return;
  }
  if (JobRunning()) {
    // With a job running RunJob refuses before calling the job, so the empty job is never called;
    // this only shows RunJob's message.
    RunJob(Wyslij, {});  // refuses with its message
    return;
  }
  // Only replace asks first, since it clears fields the file lacks; No ends the send here with
  // nothing sent.
  if (Zastap->isChecked() &&
      !Ask(QStringLiteral("Zastąpić całe rekordy z pliku %1 na %2 %3? Pola, których plik nie podaje, "
                          "zostaną wyczyszczone.")
               .arg(QFileInfo(path_).fileName())
               .arg(scales.size())
               .arg(PolishForm(static_cast<long long>(scales.size()), QStringLiteral("wadze"),
                               QStringLiteral("wagach"), QStringLiteral("wagach")))))
    return;
  ImportOptions options;
  options.replace = Zastap->isChecked();
  options.verify = Sprawdz->isChecked();
  options.dryRun = Proba->isChecked();
  // The list as checked now: a file loaded during the job's yields cannot change it.
  const PriceList list = list_;
  JobLog log;
  // The log exists before the job line and before any exchange; when it cannot be made the send
  // stops and OpenJobLog has said why.
  if (!OpenJobLog(log, path_)) return;
  QStringList targets;
  for (ScaleTarget s : scales) targets << TargetText(s);
  // The hash is of the bytes "Wczytaj plik" checked, not of the file as it is now.
  const JobSettings settings = ImportJobSettings(path_, list, options, targets.join(QLatin1Char(',')));
  log.JobLine(settings);
  // The same import as a command line, with the scales as the job line names them and --resume
  // pointing at this log, so a failure's box shows how to go on from where the log ends.
  QStringList command{QStringLiteral("tarvix-cli plu import"), ShellQuoted(QDir::toNativeSeparators(path_)),
                      QStringLiteral("--scales"), settings.scales};
  // Replace and a switched-off check are passed on; a dry run is not, as it gets no failure note
  // at all.
  if (options.replace) command << QStringLiteral("--replace");
  if (!options.verify) command << QStringLiteral("--no-verify");
  command << QStringLiteral("--resume") << ShellQuoted(log.Path());
  Wyniki->clear();
  JobResult result;
  RunJob(
      Wyslij,
      [&](JobEngine& engine) {
        // The lambda runs inside RunJob before it returns, so it may hold the locals list,
        // options, log and result by reference.
        engine.Begin(PlannedImportExchanges(list, options, static_cast<int>(scales.size())));
        // resume is null: a send from this window always covers the whole list; going on from a
        // log is left to the command line.
        RunPluImport(engine, scales, list, options, &log, nullptr, &result);
      },
      options.dryRun ? QString() : FailureNote(log.Path(), command.join(QLatin1Char(' '))));
  int done = 0;
  // One result line per scale, marked as a problem unless that scale ended Done.
  for (const ScaleResult& r : result.scales) {
    AddResult(ScaleResultPolish(r, {ResultJob::PriceListImport, options.dryRun}), r.outcome != ScaleOutcome::Done);
    if (r.outcome == ScaleOutcome::Done) ++done;
  }
  // The end line is written only while the log can still be written; otherwise the window shows a
  // problem line instead.
  if (result.logError.isEmpty())
    log.EndLine(result.AllDone() ? QStringLiteral("done")
                                 : result.cancelled ? QStringLiteral("cancelled") : QStringLiteral("incomplete"));
  else
    AddResult(QStringLiteral("Dziennika zadania nie można zapisać (%1) – zadanie zatrzymano przed kolejnym rekordem.")
                  .arg(result.logError),
              true);
  // The summary is a problem unless every chosen scale ended Done; a cancel puts "Przerwano." in
  // front of it.
  QString summary = QStringLiteral("Gotowe: %1 %2").arg(done).arg(OfScalesText(static_cast<long long>(scales.size())));
  if (result.cancelled) summary = QStringLiteral("Przerwano. ") + summary;
  AddResult(summary + QStringLiteral(". Dziennik: %1").arg(log.Path()), done != static_cast<int>(scales.size()));
}

void PriceListWindow::Export() {
  if (JobRunning()) {
    RunJob(Eksportuj, {});
    return;
  }
  const int first = PluOd->value();
  const int last = PluDo->value();
  // Equal bounds are allowed and read one PLU.
  if (first > last) {
    Refuse(QStringLiteral("„PLU od” (%1) jest większe niż „do” (%2) – nic nie odczytano.").arg(first).arg(last));
    return;
  }
  const PriceColumns columns = ExportColumns();
  // ExportColumns always sets plu, so a count of 1 means no other column is ticked.
  if (columns.count() == 1) {
    Refuse(QStringLiteral("Zaznacz kolumny do eksportu – nic nie odczytano."));
    return;
  }
  const ScaleTarget scale = Target();
  JobFileDialog dialog;
  dialog.forSaving = true;
  dialog.title = QStringLiteral("Eksport cennika z wagi %1 (kanał %2) do pliku")
                     .arg(ScaleShortName(scale))
                     .arg(scale.channel + 1);
  dialog.filter = QStringLiteral("Cennik (*.csv)");
  dialog.suggestedName = QStringLiteral("cennik-%1.csv").arg(FileNamePart(scale));
  dialog.defaultSuffix = QStringLiteral("csv");
  const QString path = ChooseFile(dialog);
  if (path.isEmpty()) return;
  // Opened before the first exchange: a file that cannot be written is told at once.
  PriceListOutput output(path);
  QString why;
  // A file that cannot be opened ends the export before any exchange, its reason both in the
  // results and in a message.
  if (!output.Open(&why)) {
    AddResult(QStringLiteral("Nie zapisano – %1").arg(why), true);
    Refuse(QStringLiteral("Nie zapisano – %1. Nic nie odczytano.").arg(why));
    return;
  }
  ExportResult result;
  RunJob(Eksportuj, [&](JobEngine& engine) {
    // One exchange per PLU for each row the chosen columns need: PLU 1 to 100 with columns spread
    // over 2 rows plans 200.
    engine.Begin((last - first + 1) * static_cast<int>(RowsCarrying(columns).count()));
    // PominPuste is read when the job starts; ticking it during the job changes nothing for this
    // export.
    result = RunPluExport(engine, scale, first, last, PominPuste->isChecked(), columns);
  });
  // Only an unanswered or cancelled read leaves without a file; every other outcome goes on to
  // Commit with the records read.
  switch (result.scale.outcome) {
    case ScaleOutcome::NotAnswered:
      AddResult(PolishStopText(result.scale, QStringLiteral("plik nie został zapisany"), {ResultJob::PriceListExport}),
                true);
      // An unanswered scale also gets ReportNoAnswer, naming the PLU the read stopped at.
      ReportNoAnswer(scale, QStringLiteral("PLU %1: nic nie zapisano do pliku.").arg(result.scale.record));
      return;
    case ScaleOutcome::Cancelled:
      AddResult(PolishStopText(result.scale, QStringLiteral("plik nie został zapisany"), {ResultJob::PriceListExport}),
                true);
      return;
    default:
      break;
  }
  // Commit gets the same columns that planned the read.
  if (!output.Commit(result.records, &why, columns)) {
    // The reason names the file already.
    AddResult(QStringLiteral("Nie zapisano – %1").arg(why), true);
    Refuse(QStringLiteral("Nie zapisano – %1. Poprzedni plik pozostał bez zmian.").arg(why));
    return;
  }
  // The count is of records handed to Commit, which with empty PLU skipped can be below last -
  // first + 1.
  AddResult(QStringLiteral("%1: zapisano %2 PLU do pliku %3.")
                .arg(ScaleName(scale))
                .arg(result.records.size())
                .arg(QDir::toNativeSeparators(path)),
            false);
}

PriceColumns PriceListWindow::ExportColumns() const {
  PriceColumns columns;
  // plu is always set, whatever is ticked; Export relies on this when it counts columns.
  columns.set(static_cast<int>(PriceColumn::Plu));
  for (int i = 0; i < Kolumny->count(); ++i)
    if (Kolumny->item(i)->checkState() == Qt::Checked) columns.set(Kolumny->item(i)->data(Qt::UserRole).toInt());
  return columns;
}

void PriceListWindow::TickAnswering() {
  // Both sides of every channel, 248 candidates, planned as one exchange each.
  const std::vector<ScaleTarget> candidates = AllScales(true);
  std::vector<ScaleTarget> answering;
  bool finished = false;
  const bool ran = RunJob(Odpowiadajace, [&](JobEngine& engine) {
    engine.Begin(static_cast<int>(candidates.size()));
    answering = AnsweringScales(engine, candidates);
    // Read inside the job, while the engine still exists; it is gone once RunJob returns.
    finished = !engine.CancelRequested();
  });
  // ran is false when another job was running; RunJob has already said so.
  if (!ran) return;
  // A cancelled probe leaves the ticks as they were, since scales not yet probed are unknown.
  if (!finished) {
    AddResult(QStringLiteral("Sprawdzanie wag przerwane – zaznaczenie bez zmian."), true);
    return;
  }
  Wagi->SetChosen(answering);
  QStringList names;
  for (ScaleTarget s : answering) names << TargetText(s);
  const QString count = AnsweringText(static_cast<long long>(answering.size()));
  // With no scale answering only the count line is shown; otherwise the count and each answering
  // scale in target form, such as "1:T2, 2:S5".
  AddResult(names.isEmpty() ? count + QLatin1Char('.') : QStringLiteral("%1: %2.").arg(count, names.join(QStringLiteral(", "))),
            false);
}
