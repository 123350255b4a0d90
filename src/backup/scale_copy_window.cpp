/*
 * Runs the three jobs of the whole-scale copy window. Snapshot reads the selected scale's PLU
 * range, with receipts and operations when ticked, into a snapshot file. Compare sets a file
 * against a second file, or against the scale read with the plan taken from that file. Restore
 * writes the ticked sections that the file holds back to the scale, after a confirmation and under
 * a job log. Each action turns back while a job runs and clears Wyniki and the Roznice table
 * before its own job, and the caption helpers turn sections, records and fields into the labels
 * the table shows.
 */
#include "backup/scale_copy_window.h"

#include <QCheckBox>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>

#include "frames/exchange.h"
#include "jobs/job_log.h"
#include "jobs/snapshot_file.h"
#include "jobs/snapshot_jobs.h"
#include "jobs/targets.h"
#include "plu/plu_record.h"
#include "tables/table_codec.h"
#include "shell/look.h"

namespace {

// Empty unless SetRestoreConfirmer set it; Confirm then falls back to Ask.
RestoreConfirmer g_confirmer;
// The file filter shared by the dialogs of all three actions.
const QString kFilter = QStringLiteral("Kopia wagi (*.json);;Wszystkie pliki (*)");


// Index i here, kSectionCaptions[i] and Sekcje[i] name the same section, so the three must keep
// one order; the loops over them count to 5 literally.
constexpr SnapshotSection kRestorable[] = {SnapshotSection::Plu, SnapshotSection::Header, SnapshotSection::Barcode,
                                           SnapshotSection::Groups, SnapshotSection::Keys};
const char* const kSectionCaptions[] = {"towary (PLU)", "nagłówek", "kody kreskowe", "grupy towarowe", "klawisze"};

// A section as its tick box names it.
QString SectionCaption(SnapshotSection section) {
  // Any section outside kRestorable is taken as Receipts ("rachunki") or else as operations, so a
  // new section needs its caption added here.
  for (int i = 0; i < 5; ++i)
    if (kRestorable[i] == section) return QString::fromUtf8(kSectionCaptions[i]);
  return section == SnapshotSection::Receipts ? QStringLiteral("rachunki") : QStringLiteral("operacje");
}

// A record as its window numbers it: header lines and group names from "1.", barcode
// settings from "0.", keys by their place and box.
QString RecordCaption(SnapshotSection section, int index) {
  // Header and group records count from 1, barcode settings from 0. For example, index 0 gives
  // "1." for Header but "0." for Barcode, while keys show their position and whether they sit in
  // the lower or upper box.
  switch (section) {
    case SnapshotSection::Header:
    case SnapshotSection::Groups: return QStringLiteral("%1.").arg(index + 1);
    case SnapshotSection::Barcode: return QStringLiteral("%1.").arg(index);
    case SnapshotSection::Keys:
      return QStringLiteral("%1 (%2)").arg(KeyPosition(index)).arg(KeyInLowerBox(index) ? QStringLiteral("dolny")
                                                                                       : QStringLiteral("górny"));
    default: return QString::number(index);
  }
}

// A field as the windows label it.
QString FieldCaption(const QString& field) {
  // Built once on first call; a field without an entry is shown under its own name.
  static const QHash<QString, QString> captions = {
      {QStringLiteral("Text0"), QStringLiteral("Nazwa towaru")},
      {QStringLiteral("Price"), QStringLiteral("Cena")},
      {QStringLiteral("Offer"), QStringLiteral("Cena - oferta")},
      {QStringLiteral("VAT"), QStringLiteral("stawka VAT")},
      {QStringLiteral("NrGrupyTowarowej"), QStringLiteral("grupa towarowa")},
      {QStringLiteral("KodZwiazany"), QStringLiteral("Kod Związany")},
      {QStringLiteral("OkresTrwalosci"), QStringLiteral("okres trwałości")},
      {QStringLiteral("ProductType"), QStringLiteral("rodzaj towaru")},
      {QStringLiteral("Blokada"), QStringLiteral("blokada")},
      {QStringLiteral("AktywnaCena"), QStringLiteral("aktywność ceny")},
      {QStringLiteral("text"), QStringLiteral("tekst")},
      {QStringLiteral("key"), QStringLiteral("PLU klawisza")},
  };
  // Description lines other than the name take their number from the field, so "Text3" becomes
  // "opis 3".
  if (field.startsWith(QLatin1String("Text")) && field != QLatin1String("Text0"))
    return QStringLiteral("opis %1").arg(field.mid(4));
  return captions.value(field, field);
}

// "kanał 1, T2": a scale as a column of the table names it.
QString ScaleColumn(ScaleTarget scale) {
  // Channels are zero-based in ScaleTarget and one-based on screen: channel 0 of scale T2 gives
  // "kanał 1, T2".
  return QStringLiteral("kanał %1, %2").arg(scale.channel + 1).arg(ScaleShortName(scale));
}

// "T7 (kanał 3)".
QString ScaleWithChannel(ScaleTarget scale) {
  return QStringLiteral("%1 (kanał %2)").arg(ScaleShortName(scale)).arg(scale.channel + 1);
}

// "1 różnica", "2 różnice", "5 różnic".
QString Differences(long long n) {
  return PolishCount(n, QStringLiteral("różnica"), QStringLiteral("różnice"), QStringLiteral("różnic"));
}

// Sets the object name and the accessible name and hands the widget back, so that making, naming
// and assigning fit in one expression.
template <typename W>
W* Named(W* widget, const char* name, const QString& accessible) {
  widget->setObjectName(QLatin1String(name));
  widget->setAccessibleName(accessible);
  return widget;
}

}  // namespace

// A null confirmer makes Confirm use Ask again, since Confirm only calls a non-empty one.
void SetRestoreConfirmer(RestoreConfirmer confirmer) { g_confirmer = std::move(confirmer); }

// The restore question goes to the installed confirmer when there is one, else to the window's own
// question box.
bool ScaleCopyWindow::Confirm(const QString& question) {
  if (g_confirmer) return g_confirmer(this, question);
  return Ask(question);
}

ScaleCopyWindow::ScaleCopyWindow(QWidget* parent)
    : JobWindow(QStringLiteral("kopia wagi"), 15750, 10200, parent) {
  setObjectName(QStringLiteral("ScaleCopyWindow"));
  auto* top = new QHBoxLayout(this);
  top->setContentsMargins(8, 8, 8, 8);
  top->setSpacing(10);

  // Left: the scale, then each action in its group with its button, "Zamknij" and the
  // banner at the bottom, as in every command window.
  auto* left = new QVBoxLayout;
  top->addLayout(left);
  // The selector is fixed at the size it was made with, so the column's layout cannot stretch it.
  MakeSelector(ScaleSelector::Arrangement::Row, 0, 0);
  selector_->setFixedSize(selector_->size());
  left->addWidget(selector_);

  auto button = [](QWidget* parent, const char* name, const QString& caption) {
    auto* b = Named(new QPushButton(caption, parent), name, caption);
    b->setAutoDefault(false);
    // Every action button has the same fixed size, so the left column lines up.
    b->setFixedSize(kButtonWidth, Tw(500));
    return b;
  };
  auto* range = Named(new QGroupBox(QStringLiteral("Zakres PLU"), this), "ZakresPlu", QStringLiteral("Zakres PLU"));
  auto* rangeLayout = new QGridLayout(range);
  PluOd = MakePluBox(range, "PluOd", QStringLiteral("od"), 0);
  PluDo = MakePluBox(range, "PluDo", QStringLiteral("do"), kMaxPluNr);
  auto* fromLabel = new QLabel(QStringLiteral("PLU od"), range);
  auto* toLabel = new QLabel(QStringLiteral("do"), range);
  // The buddies send a label's focus to its spin box.
  fromLabel->setBuddy(PluOd);
  toLabel->setBuddy(PluDo);
  rangeLayout->addWidget(fromLabel, 0, 0);
  rangeLayout->addWidget(PluOd, 0, 1);
  rangeLayout->addWidget(toLabel, 0, 2, Qt::AlignRight);
  rangeLayout->addWidget(PluDo, 0, 3);
  ZRachunkami = Named(new QCheckBox(QStringLiteral("z rachunkami i operacjami"), range), "ZRachunkami",
                      QStringLiteral("z rachunkami i operacjami"));
  rangeLayout->addWidget(ZRachunkami, 1, 0, 1, 4);
  ZapiszKopie = button(range, "ZapiszKopie", QStringLiteral("Zapisz kopię"));
  rangeLayout->addWidget(ZapiszKopie, 2, 0, 1, 4);
  left->addWidget(range);

  auto* with = Named(new QGroupBox(QStringLiteral("Porównaj z"), this), "PorownajZ", QStringLiteral("Porównaj z"));
  auto* withLayout = new QGridLayout(with);
  ZWaga = Named(new QRadioButton(QStringLiteral("wagą"), with), "ZWaga", QStringLiteral("wagą"));
  ZPlikiem = Named(new QRadioButton(QStringLiteral("drugim plikiem"), with), "ZPlikiem", QStringLiteral("drugim plikiem"));
  // Comparing with the scale is the default; the second file is chosen only on request.
  ZWaga->setChecked(true);
  withLayout->addWidget(ZWaga, 0, 0);
  withLayout->addWidget(ZPlikiem, 0, 1);
  Porownaj = button(with, "Porownaj", QStringLiteral("Porównaj"));
  withLayout->addWidget(Porownaj, 1, 0, 1, 2);
  left->addWidget(with);

  auto* sections = Named(new QGroupBox(QStringLiteral("Przywróć sekcje"), this), "PrzywrocSekcje",
                         QStringLiteral("Przywróć sekcje"));
  auto* sectionsLayout = new QGridLayout(sections);
  // Two tick boxes to a grid row: i / 2 and i % 2 put sections 0–3 in rows 0–1 and section 4 at
  // row 2, column 0, which leaves row 3 free for the options label.
  for (int i = 0; i < 5; ++i) {
    const QString caption = QString::fromUtf8(kSectionCaptions[i]);
    // The tick box's object name is the section's own name from Info, not its caption.
    Sekcje[i] = Named(new QCheckBox(caption, sections), Info(kRestorable[i]).name, caption);
    // Every section starts ticked, so a restore writes all of them unless the operator unticks
    // some.
    Sekcje[i]->setChecked(true);
    sectionsLayout->addWidget(Sekcje[i], i / 2, i % 2);
  }
  // The option of the restore, apart from the sections it chooses.
  auto* optionsLabel = new QLabel(QStringLiteral("opcje:"), sections);
  sectionsLayout->addWidget(optionsLabel, 3, 0, 1, 2);
  Sprawdz = Named(new QCheckBox(QStringLiteral("sprawdź odczytem"), sections), "Sprawdz",
                  QStringLiteral("sprawdź odczytem"));
  // Reading back after writing is on unless unticked; Restore passes it on as options.verify.
  Sprawdz->setChecked(true);
  sectionsLayout->addWidget(Sprawdz, 4, 0, 1, 2);
  Przywroc = button(sections, "Przywroc", QStringLiteral("Przywróć"));
  sectionsLayout->addWidget(Przywroc, 5, 0, 1, 2);
  left->addWidget(sections);
  left->addStretch();
  TheEnd = button(this, "TheEnd", QStringLiteral("Zamknij"));
  // Closing only hides the window, so its fields and tables keep their contents for the next
  // showing.
  connect(TheEnd, &QPushButton::clicked, this, &QWidget::hide);
  left->addWidget(TheEnd);
  left->addWidget(MakeBanner(0, 0));

  // Right: progress, the results, the differences.
  auto* right = new QVBoxLayout;
  // Stretch 1 gives the right column all the spare width, while the left keeps its fixed buttons.
  top->addLayout(right, 1);
  right->addLayout(MakeProgressArea());
  auto* resultsLabel = new QLabel(QStringLiteral("Wyniki"), this);
  resultsLabel->setBuddy(Wyniki);
  auto* resultsLine = new QHBoxLayout;
  resultsLine->addWidget(resultsLabel);
  resultsLine->addStretch();
  resultsLine->addWidget(ZapiszWyniki);
  right->addLayout(resultsLine);
  Wyniki->setWordWrap(true);
  right->addWidget(Wyniki, 1);
  // Five columns: section, record, field, then the left and right values.
  Roznice = Named(new QTableWidget(0, 5, this), "Roznice", QStringLiteral("różnice"));
  // Fills in the default column headers before the table is first shown.
  ClearDifferences();
  Roznice->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // One Tab stop: arrows move inside, Tab leaves.
  Roznice->setTabKeyNavigation(false);
  Roznice->verticalHeader()->hide();
  MakeRowsCompact(Roznice);
  // The first three columns fit their text, and the two value columns share what is left.
  for (int c = 0; c < 3; ++c) Roznice->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  for (int c = 3; c < 5; ++c) Roznice->horizontalHeader()->setSectionResizeMode(c, QHeaderView::Stretch);
  auto* differencesLabel = new QLabel(QStringLiteral("Różnice"), this);
  differencesLabel->setBuddy(Roznice);
  right->addWidget(differencesLabel);
  right->addWidget(Roznice, 3);
  LetCopy(Roznice);

  connect(ZapiszKopie, &QPushButton::clicked, this, &ScaleCopyWindow::Snapshot);
  connect(Porownaj, &QPushButton::clicked, this, &ScaleCopyWindow::Compare);
  connect(Przywroc, &QPushButton::clicked, this, &ScaleCopyWindow::Restore);
}

// Exports the table only when it has rows: a blank row, then the header, then each row, with an
// empty cell where an item is missing.
QList<QStringList> ScaleCopyWindow::ResultRows() const {
  QList<QStringList> rows = JobWindow::ResultRows();
  if (Roznice->rowCount() == 0) return rows;
  rows << QStringList();
  QStringList header;
  for (int c = 0; c < Roznice->columnCount(); ++c) header << Roznice->horizontalHeaderItem(c)->text();
  rows << header;
  for (int r = 0; r < Roznice->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < Roznice->columnCount(); ++c) cells << (Roznice->item(r, c) ? Roznice->item(r, c)->text() : QString());
    rows << cells;
  }
  return rows;
}

// A Field row shows both values. A record found on one side only shows "(jest)" on that side and
// "(brak)" on the other, with "–" as the field, so OnlyLeft gives "(jest)" | "(brak)". An index
// below 0 stands for the whole section ("wszystkie").
void ScaleCopyWindow::ShowDifferences(const std::vector<SnapshotDifference>& differences, const QString& left,
                                      const QString& right) {
  Roznice->setHorizontalHeaderLabels({QStringLiteral("sekcja"), QStringLiteral("rekord"), QStringLiteral("pole"), left,
                                      right});
  // Setting the row count drops the earlier rows, so an empty list empties the table.
  Roznice->setRowCount(static_cast<int>(differences.size()));
  for (int row = 0; row < Roznice->rowCount(); ++row) {
    const SnapshotDifference& d = differences[row];
    const bool field = d.kind == SnapshotDifference::Kind::Field;
    const QString absent = QStringLiteral("(brak)"), present = QStringLiteral("(jest)");
    const QStringList cells{
        SectionCaption(d.section), d.index < 0 ? QStringLiteral("wszystkie") : RecordCaption(d.section, d.index),
        field ? FieldCaption(d.field) : QStringLiteral("–"),
        field ? d.left : (d.kind == SnapshotDifference::Kind::OnlyLeft ? present : absent),
        field ? d.right : (d.kind == SnapshotDifference::Kind::OnlyRight ? present : absent)};
    for (int c = 0; c < cells.size(); ++c) Roznice->setItem(row, c, new QTableWidgetItem(cells[c]));
  }
}

// An emptied table keeps no earlier compare's file or scale over its columns.
void ScaleCopyWindow::ClearDifferences() { ShowDifferences({}, QStringLiteral("plik"), QStringLiteral("waga")); }

void ScaleCopyWindow::Snapshot() {
  if (JobRunning()) {
    RunJob(ZapiszKopie, {});  // refuses with its message
    return;
  }
  // A reversed range is turned back before any file is asked for, so nothing is read or created.
  if (PluOd->value() > PluDo->value()) {
    Refuse(QStringLiteral("Zakres PLU: \"od\" jest większe niż \"do\" – nic nie odczytano."));
    return;
  }
  const ScaleTarget scale = Target();
  JobFileDialog dialog;
  dialog.forSaving = true;
  dialog.title = QStringLiteral("Zapisz kopię wagi %1 (kanał %2)").arg(ScaleShortName(scale)).arg(scale.channel + 1);
  dialog.filter = kFilter;
  // The suggested name joins the scale's file-name part and today's date in ISO form.
  dialog.suggestedName =
      QStringLiteral("kopia-%1-%2.json").arg(FileNamePart(scale), QDate::currentDate().toString(Qt::ISODate));
  dialog.defaultSuffix = QStringLiteral("json");
  const QString path = ChooseFile(dialog);
  if (path.isEmpty()) return;
  // The file's time is UTC cut to whole seconds: 12:00:05.730 becomes 12:00:05.
  const QDateTime now = QDateTime::currentDateTimeUtc();
  SnapshotWriter writer(path);
  // When the file cannot be begun, the job never starts and the earlier results stay on screen.
  if (!writer.begin({now.addMSecs(-now.time().msec()), ScaleOf(scale), SnapshotToolVersion()})) {
    Refuse(QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, writer.errorString()));
    return;
  }
  Wyniki->clear();
  ClearDifferences();
  ScaleResult result;
  // The job fills in result, which is examined right after RunJob.
  RunJob(ZapiszKopie, [&](JobEngine& engine) {
    // The plan follows the range and the receipts box as they stand when the job starts, and the
    // engine is told its exchange count before the reading.
    const SnapshotPlan plan = FullScalePlan(PluOd->value(), PluDo->value(), ZRachunkami->isChecked());
    engine.Begin(plan.Exchanges());
    result = ReadScale(engine, scale, plan, writer);
  });
  // The file is committed only after a complete read. If the read is complete but the commit
  // fails, that is reported as a failure. A stopped read is reported with "pliku nie zapisano" and
  // nothing is committed.
  if (result.outcome == ScaleOutcome::Done && writer.commit())
    AddResult(QStringLiteral("%1: zapisano kopię, %2 w pliku %3.")
                  .arg(ScaleName(scale),
                       PolishCount(result.read, QStringLiteral("rekord"), QStringLiteral("rekordy"),
                                   QStringLiteral("rekordów")),
                       QFileInfo(path).fileName()),
              false);
  else if (result.outcome == ScaleOutcome::Done)
    AddResult(QStringLiteral("Nie można zapisać pliku %1: %2").arg(path, writer.errorString()), true);
  else
    AddResult(PolishStopText(result, QStringLiteral("pliku nie zapisano")), true);
}

void ScaleCopyWindow::Compare() {
  if (JobRunning()) {
    RunJob(Porownaj, {});
    return;
  }
  // A file that does not load is turned back with its errors one per line, and the compare ends.
  auto load = [this](const QString& path) -> std::optional<::Snapshot> {
    QStringList errors;
    auto snapshot = LoadSnapshot(path, &errors);
    if (!snapshot) Refuse(QStringLiteral("Plik %1 nie jest kopią wagi:\n%2").arg(path, errors.join(QLatin1Char('\n'))));
    return snapshot;
  };
  JobFileDialog first;
  // The title names the target scale only when the compare is against the scale.
  first.title = ZPlikiem->isChecked() ? QStringLiteral("Pierwszy plik kopii")
                                      : QStringLiteral("Plik kopii do porównania z wagą %1 (kanał %2)")
                                            .arg(ScaleShortName(Target()))
                                            .arg(Target().channel + 1);
  first.filter = kFilter;
  const QString leftPath = ChooseFile(first);
  if (leftPath.isEmpty()) return;
  const auto left = load(leftPath);
  if (!left) return;
  // rightName goes into the result line and rightColumn into the table header. For a file both are
  // its name; for a scale they are "T2" and "kanał 1, T2".
  std::optional<::Snapshot> right;
  QString rightName, rightColumn;
  // Cleared only once the first file has loaded, so cancelling that dialog keeps the earlier
  // results.
  Wyniki->clear();
  ClearDifferences();
  if (ZPlikiem->isChecked()) {
    JobFileDialog second;
    second.title = QStringLiteral("Drugi plik kopii");
    second.filter = kFilter;
    const QString rightPath = ChooseFile(second);
    if (rightPath.isEmpty()) return;
    right = load(rightPath);
    if (!right) return;
    rightName = rightColumn = QFileInfo(rightPath).fileName();
  } else {
    const ScaleTarget scale = Target();
    rightName = ScaleShortName(scale);
    rightColumn = ScaleColumn(scale);
    ScaleResult read;
    SnapshotCollector collector;
    RunJob(Porownaj, [&](JobEngine& engine) {
      // The scale is read with the plan derived from the left file, not with the PLU range boxes.
      const SnapshotPlan plan = PlanOf(*left);
      engine.Begin(plan.Exchanges());
      read = ReadScale(engine, scale, plan, collector);
    });
    // A read that did not finish compares nothing, and the table stays empty.
    if (read.outcome != ScaleOutcome::Done) {
      AddResult(PolishStopText(read, QStringLiteral("nic nie porównano")), true);
      return;
    }
    right = std::move(collector.snapshot);
  }
  const auto differences = CompareSnapshots(*left, *right);
  ShowDifferences(differences, QFileInfo(leftPath).fileName(), rightColumn);
  // The line is flagged as an error when there is any difference, and left plain when there is
  // none.
  AddResult(differences.empty() ? QStringLiteral("%1 i %2: brak różnic.").arg(QFileInfo(leftPath).fileName(), rightName)
                                : QStringLiteral("%1 i %2: %3 (w tabeli).")
                                      .arg(QFileInfo(leftPath).fileName(), rightName,
                                           Differences(static_cast<long long>(differences.size()))),
            !differences.empty());
}

void ScaleCopyWindow::Restore() {
  if (JobRunning()) {
    RunJob(Przywroc, {});
    return;
  }
  JobFileDialog dialog;
  dialog.title = QStringLiteral("Plik kopii do przywrócenia na wagę %1 (kanał %2)")
                     .arg(ScaleShortName(Target()))
                     .arg(Target().channel + 1);
  dialog.filter = kFilter;
  const QString path = ChooseFile(dialog);
  if (path.isEmpty()) return;
  QStringList errors;
  QByteArray sha256;
  // The file's SHA-256 comes back with the snapshot and goes into the job settings written to the
  // log.
  const auto snapshot = LoadSnapshot(path, &errors, &sha256);
  if (!snapshot) {
    Refuse(QStringLiteral("Plik %1 nie jest kopią wagi:\n%2").arg(path, errors.join(QLatin1Char('\n'))));
    return;
  }
  RestoreOptions options;
  options.verify = Sprawdz->isChecked();
  QStringList names;
  // Only sections that are both ticked and present in the file are sent, and their tick-box
  // captions name them in the question.
  for (int i = 0; i < 5; ++i)
    if (Sekcje[i]->isChecked() && snapshot->sections.count(kRestorable[i])) {
      options.sections.push_back(kRestorable[i]);
      names << Sekcje[i]->text();
    }
  // Nothing to send is refused before the confirmation, so no log is made for an empty restore.
  if (options.sections.empty() || PlannedRestoreExchanges(*snapshot, options, 1) == 0) {
    Refuse(QStringLiteral("Plik %1 nie zawiera żadnego rekordu z wybranych sekcji – nic nie wysłano.")
               .arg(QFileInfo(path).fileName()));
    return;
  }
  const ScaleTarget scale = Target();
  QString question = QStringLiteral("Zapisać %1 z pliku %2 do wagi %3?")
                         .arg(names.join(QStringLiteral(", ")), QFileInfo(path).fileName(), ScaleWithChannel(scale));
  // A copy of one scale written to another is allowed, but never unnoticed.
  if (!(snapshot->info.scale == ScaleOf(scale)))
    question += QStringLiteral("\n\nUwaga: to kopia z wagi %1, nie z tej.")
                    .arg(ScaleWithChannel(TargetOf(snapshot->info.scale)));
  // A declined restore ends before a log is opened or anything is sent.
  if (!Confirm(question)) return;
  JobLog log;
  if (!OpenJobLog(log, path)) return;
  const JobSettings settings = RestoreJobSettings(path, sha256, *snapshot, options, TargetText(scale));
  // The job line is written before any exchange.
  log.JobLine(settings);
  // The command given to FailureNote resumes this job from its log: "tarvix-cli restore", the
  // quoted file, --scale, --sections, --no-verify when verify is off, and --resume with the quoted
  // log path.
  QStringList command{QStringLiteral("tarvix-cli restore"), ShellQuoted(QDir::toNativeSeparators(path)),
                      QStringLiteral("--scale"), settings.scales, QStringLiteral("--sections"), settings.mode};
  if (!options.verify) command << QStringLiteral("--no-verify");
  command << QStringLiteral("--resume") << ShellQuoted(log.Path());
  Wyniki->clear();
  ClearDifferences();
  ScaleResult r;
  QString logError;
  RunJob(
      Przywroc,
      [&](JobEngine& engine) {
        // The engine is given the same exchange count that was checked before the question.
        engine.Begin(PlannedRestoreExchanges(*snapshot, options, 1));
        // Restores one scale, so front() is its only result; a failed log write fills logError.
        r = RunRestore(engine, {scale}, *snapshot, options, &log, nullptr, &logError).front();
      },
      FailureNote(log.Path(), command.join(QLatin1Char(' '))));
  // The end line is written only while the log still takes writes, and the outcome becomes "done",
  // "cancelled" or "incomplete".
  if (logError.isEmpty())
    log.EndLine(r.outcome == ScaleOutcome::Done        ? QStringLiteral("done")
                : r.outcome == ScaleOutcome::Cancelled ? QStringLiteral("cancelled")
                                                       : QStringLiteral("incomplete"));
  // The differences come from the restore's result and are shown against the file name and the
  // scale's column.
  ShowDifferences(SnapshotDifferencesOf(r), QFileInfo(path).fileName(), ScaleColumn(scale));
  // A log that failed stopped the job: that, not the scale, is what the operator must hear.
  const QString text =
      logError.isEmpty()
          ? ScaleResultPolish(r, {ResultJob::Restore, false, options.verify})
          : QStringLiteral("%1: zapisano %2, sprawdzono %3 – dziennika zadania nie można zapisać (%4), zatrzymano %5.")
                .arg(ScaleName(scale))
                .arg(r.written)
                .arg(r.verified)
                .arg(logError, PolishStopPlace(r));
  // The result is flagged unless the restore finished, and the log's path is listed in either
  // case.
  AddResult(text, r.outcome != ScaleOutcome::Done);
  AddResult(QStringLiteral("Dziennik: %1").arg(log.Path()), false);
}
