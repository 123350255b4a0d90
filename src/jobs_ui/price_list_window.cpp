#include "jobs_ui/price_list_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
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
  b->setFixedSize(Tw(1575), Tw(615));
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

  // Left: the export's source scale, then the buttons in one column, as in every command window.
  auto* left = new QVBoxLayout;
  top->addLayout(left);
  MakeSelector(ScaleSelector::Arrangement::Row, 0, 0);
  selector_->setFixedSize(selector_->size());
  left->addWidget(selector_);
  auto* range = new QGridLayout;
  auto* fromLabel = new QLabel(QStringLiteral("eksport: PLU od"), this);
  auto* toLabel = new QLabel(QStringLiteral("do"), this);
  PluOd = new QComboBox(this);
  PluDo = new QComboBox(this);
  PluOd->setObjectName(QStringLiteral("PluOd"));
  PluDo->setObjectName(QStringLiteral("PluDo"));
  PluOd->setAccessibleName(QStringLiteral("eksport: PLU od"));
  PluDo->setAccessibleName(QStringLiteral("eksport: PLU do"));
  FillNumberList(PluOd, 0, kMaxPluNr);
  FillNumberList(PluDo, 0, kMaxPluNr);
  PluDo->setCurrentIndex(kMaxPluNr);
  fromLabel->setBuddy(PluOd);
  toLabel->setBuddy(PluDo);
  range->addWidget(fromLabel, 0, 0);
  range->addWidget(PluOd, 0, 1);
  range->addWidget(toLabel, 1, 0, Qt::AlignRight);
  range->addWidget(PluDo, 1, 1);
  range->setColumnStretch(2, 1);
  left->addLayout(range);
  PominPuste = Option(this, "PominPuste", QStringLiteral("pomiń puste PLU"), true);
  left->addWidget(PominPuste);
  left->addSpacing(12);
  WczytajPlik = ColumnButton(this, "WczytajPlik", QStringLiteral("Wczytaj plik"));
  Wyslij = ColumnButton(this, "Wyslij", QStringLiteral("Wyślij"));
  Eksportuj = ColumnButton(this, "Eksportuj", QStringLiteral("Eksportuj"));
  Przerwij->setFixedSize(Tw(1575), Tw(615));
  TheEnd = ColumnButton(this, "TheEnd", QStringLiteral("Zamknij"));
  connect(TheEnd, &QPushButton::clicked, this, &QWidget::hide);
  for (QPushButton* b : {WczytajPlik, Wyslij, Eksportuj, Przerwij, TheEnd}) left->addWidget(b);
  left->addStretch();
  left->addWidget(MakeBanner(0, 0));

  // Right: the file, its rows and errors, the targets, the options, progress and results.
  auto* right = new QVBoxLayout;
  top->addLayout(right, 1);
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
  right->addWidget(Wiersze, 3);
  auto* errorsLabel = new QLabel(QStringLiteral("Błędy w pliku"), this);
  Bledy = new QListWidget(this);
  Bledy->setObjectName(QStringLiteral("Bledy"));
  Bledy->setAccessibleName(errorsLabel->text());
  errorsLabel->setBuddy(Bledy);
  right->addWidget(errorsLabel);
  right->addWidget(Bledy, 1);

  Wagi = new TargetGrid(this);
  right->addWidget(Wagi);
  auto* options = new QHBoxLayout;
  Odpowiadajace = ColumnButton(this, "Odpowiadajace", QStringLiteral("odpowiadające"));
  Zadna = ColumnButton(this, "Zadna", QStringLiteral("żadna"));
  Zastap = Option(this, "Zastap", QStringLiteral("zastąp całe rekordy (bez odczytu)"), false);
  Sprawdz = Option(this, "Sprawdz", QStringLiteral("sprawdź po zapisie"), true);
  Proba = Option(this, "Proba", QStringLiteral("próba: tylko pokaż zmiany"), false);
  for (QWidget* w : std::initializer_list<QWidget*>{Odpowiadajace, Zadna, Zastap, Sprawdz, Proba})
    options->addWidget(w);
  options->addStretch();
  right->addLayout(options);

  auto* progress = new QHBoxLayout;
  progress->addWidget(Postep, 2);
  progress->addWidget(Biezaca, 1);
  progress->addWidget(Pozostalo, 1);
  right->addLayout(progress);
  auto* resultsLabel = new QLabel(QStringLiteral("Wyniki"), this);
  resultsLabel->setBuddy(Wyniki);
  right->addWidget(resultsLabel);
  right->addWidget(Wyniki, 2);

  connect(WczytajPlik, &QPushButton::clicked, this, [this] { LoadFile(); });
  connect(Wyslij, &QPushButton::clicked, this, [this] { Send(); });
  connect(Eksportuj, &QPushButton::clicked, this, [this] { Export(); });
  connect(Odpowiadajace, &QPushButton::clicked, this, [this] { TickAnswering(); });
  connect(Zadna, &QPushButton::clicked, this, [this] {
    if (!JobRunning()) Wagi->SetChosen({});
  });
}

void PriceListWindow::LoadFile() {
  if (JobRunning()) {
    Refuse(QStringLiteral("Trwa zadanie na wagach; plik można wczytać po jego końcu."));
    return;
  }
  const QString path = ChooseFile(false, QStringLiteral("Cennik (*.csv *.txt);;Wszystkie pliki (*)"));
  if (path.isEmpty()) return;
  path_ = path;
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
  Wiersze->setRowCount(static_cast<int>(list_.lines.size()));
  for (int r = 0; r < static_cast<int>(list_.lines.size()); ++r) {
    const PriceLine& line = list_.lines[r];
    Wiersze->setItem(r, 0, new QTableWidgetItem(QString::number(line.line)));
    for (int c = 0; c < line.cells.size() && c < list_.header.size(); ++c)
      Wiersze->setItem(r, c + 1, new QTableWidgetItem(line.cells[c]));
    const auto why = bad.find(line.line);
    if (why == bad.end()) continue;
    for (int c = 0; c < Wiersze->columnCount(); ++c) {
      if (Wiersze->item(r, c) == nullptr) Wiersze->setItem(r, c, new QTableWidgetItem);
      Wiersze->item(r, c)->setBackground(kBadRow);
      Wiersze->item(r, c)->setToolTip(why->second.join(QLatin1Char('\n')));
    }
  }
  Wiersze->resizeColumnsToContents();

  Bledy->clear();
  for (const PriceListError& e : list_.errors) Bledy->addItem(ErrorLine(e));
  if (list_.moreErrors > 0) Bledy->addItem(MoreErrorsTextPl(list_));
  const QString name = QFileInfo(path_).fileName();
  Plik->setText(list_.Ok() ? QStringLiteral("Plik %1 (%2): %3 PLU, bez błędów.")
                                 .arg(name, list_.encoding)
                                 .arg(list_.rows.size())
                           : QStringLiteral("Plik %1: %2 błędów – nic z niego nie zostanie wysłane.")
                                 .arg(name)
                                 .arg(list_.ErrorCount()));
}

void PriceListWindow::Send() {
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
    RunJob(Wyslij, {});  // refuses with its message
    return;
  }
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
  if (!OpenJobLog(log, path_)) return;
  QStringList targets;
  for (ScaleTarget s : scales) targets << TargetText(s);
  // The hash is of the bytes "Wczytaj plik" checked, not of the file as it is now.
  const JobSettings settings = ImportJobSettings(path_, list, options, targets.join(QLatin1Char(',')));
  log.JobLine(settings);
  QStringList command{QStringLiteral("tarvix-cli plu import"), ShellQuoted(QDir::toNativeSeparators(path_)),
                      QStringLiteral("--scales"), settings.scales};
  if (options.replace) command << QStringLiteral("--replace");
  if (!options.verify) command << QStringLiteral("--no-verify");
  command << QStringLiteral("--resume") << ShellQuoted(log.Path());
  Wyniki->clear();
  JobResult result;
  RunJob(
      Wyslij,
      [&](JobEngine& engine) {
        engine.Begin(PlannedImportExchanges(list, options, static_cast<int>(scales.size())));
        RunPluImport(engine, scales, list, options, &log, nullptr, &result);
      },
      options.dryRun ? QString() : FailureNote(log.Path(), command.join(QLatin1Char(' '))));
  int done = 0;
  for (const ScaleResult& r : result.scales) {
    AddResult(ScaleResultText(r, options.dryRun), r.outcome != ScaleOutcome::Done);
    if (r.outcome == ScaleOutcome::Done) ++done;
  }
  if (result.logError.isEmpty())
    log.EndLine(result.AllDone() ? QStringLiteral("done")
                                 : result.cancelled ? QStringLiteral("cancelled") : QStringLiteral("incomplete"));
  else
    AddResult(QStringLiteral("Dziennika zadania nie można zapisać (%1) – zadanie zatrzymano przed kolejnym rekordem.")
                  .arg(result.logError),
              true);
  QString summary = QStringLiteral("Gotowe: %1 z %2 wag").arg(done).arg(scales.size());
  if (result.cancelled) summary = QStringLiteral("Przerwano. ") + summary;
  AddResult(summary + QStringLiteral(". Dziennik: %1").arg(log.Path()), done != static_cast<int>(scales.size()));
}

void PriceListWindow::Export() {
  if (JobRunning()) {
    RunJob(Eksportuj, {});
    return;
  }
  const int first = TypedChoice(PluOd);
  if (first < 0) {
    Refuse(NumberRefusal(QStringLiteral("eksport: PLU od"), PluOd));
    return;
  }
  const int last = TypedChoice(PluDo);
  if (last < 0) {
    Refuse(NumberRefusal(QStringLiteral("eksport: PLU do"), PluDo));
    return;
  }
  if (first > last) {
    Refuse(QStringLiteral("„PLU od” (%1) jest większe niż „do” (%2) – nic nie odczytano.").arg(first).arg(last));
    return;
  }
  const ScaleTarget scale = Target();
  QString path = ChooseFile(true, QStringLiteral("Cennik (*.csv)"));
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".csv");
  ExportResult result;
  RunJob(Eksportuj, [&](JobEngine& engine) {
    engine.Begin((last - first + 1) * kPluRows);
    result = RunPluExport(engine, scale, first, last, PominPuste->isChecked());
  });
  switch (result.scale.outcome) {
    case ScaleOutcome::NotAnswered:
      AddResult(QStringLiteral("%1 nie odpowiada – przy PLU %2; plik nie został zapisany.")
                    .arg(ScaleName(scale))
                    .arg(result.scale.record),
                true);
      ReportNoAnswer(scale, QStringLiteral("PLU %1: nic nie zapisano do pliku.").arg(result.scale.record));
      return;
    case ScaleOutcome::Cancelled:
      AddResult(QStringLiteral("%1: eksport przerwany – plik nie został zapisany.").arg(ScaleName(scale)), true);
      return;
    default:
      break;
  }
  QString why;
  if (!SavePriceList(path, result.records, &why)) {
    // The reason names the file already.
    AddResult(QStringLiteral("Nie zapisano – %1").arg(why), true);
    Refuse(QStringLiteral("Nie zapisano – %1. Poprzedni plik pozostał bez zmian.").arg(why));
    return;
  }
  AddResult(QStringLiteral("%1: zapisano %2 PLU do pliku %3.")
                .arg(ScaleName(scale))
                .arg(result.records.size())
                .arg(QDir::toNativeSeparators(path)),
            false);
}

void PriceListWindow::TickAnswering() {
  const std::vector<ScaleTarget> candidates = AllScales(true);
  std::vector<ScaleTarget> answering;
  bool finished = false;
  const bool ran = RunJob(Odpowiadajace, [&](JobEngine& engine) {
    engine.Begin(static_cast<int>(candidates.size()));
    answering = AnsweringScales(engine, candidates);
    finished = !engine.CancelRequested();
  });
  if (!ran) return;
  if (!finished) {
    AddResult(QStringLiteral("Sprawdzanie wag przerwane – zaznaczenie bez zmian."), true);
    return;
  }
  Wagi->SetChosen(answering);
  QStringList names;
  for (ScaleTarget s : answering) names << TargetText(s);
  AddResult(QStringLiteral("Odpowiada %1 wag: %2.").arg(answering.size()).arg(names.join(QStringLiteral(", "))),
            false);
}
