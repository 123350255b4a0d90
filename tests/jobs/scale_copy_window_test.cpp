// The "kopia wagi" window on the simulated controller, opened from the menu and driven by clicks.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QListWidget>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/window_table.h"
#include "backup/scale_copy_window.h"
#include "jobs/snapshot_file.h"
#include "shell/display_window.h"
#include "sim/demo_shop.h"
#include "support/sim_fixture.h"

namespace {

// Drives the "kopia wagi" window against the simulated demo shop, with file choices and restore
// confirmations answered by fixture stubs rather than dialogs. Each test queues paths in `files`,
// clicks a button, then checks bus exchange counts, result lines, the differences table and files
// in the temporary directory. The window starts on scale 1:T2 with PLU range 1–3, so a full
// snapshot holds 3 PLUs plus 114 fixed records, 117 in all. `kCopyRow` is the menu row just past
// the standard rows.
constexpr int kCopyRow = kMenuRows + 1;

class ScaleCopyWindowTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    sim::LoadDemoShop(bus->Network());
    // Each call records whether it was a save dialog and hands out the next queued path; with the
    // queue empty it returns a null string, which the window treats as no file chosen.
    SetJobFileChooser([this](QWidget*, bool save, const QString&) {
      saves << save;
      return files.isEmpty() ? QString() : files.takeFirst();
    });
    // Records every confirmation text and answers with `confirm`, so a test can refuse one restore
    // and accept the next.
    SetRestoreConfirmer([this](QWidget*, const QString& q) {
      questions << q;
      return confirm;
    });
    window = new ScaleCopyWindow;
    window->show();
    Select(1, 0, 2);  // 1:T2
    window->PluOd->setValue(1);
    window->PluDo->setValue(3);
  }
  void TearDown() override {
    delete window;
    SetJobFileChooser(nullptr);
    SetRestoreConfirmer(nullptr);
    SimTest::TearDown();
  }
  // Channel and number are 1-based and shifted to combo indexes; side is already an index, so (1,
  // 0, 2) picks channel 1, first side, scale 2.
  void Select(int channel, int side, int number) {
    window->Selector()->Channel->setCurrentIndex(channel - 1);
    window->Selector()->SecTerm->setCurrentIndex(side);
    window->Selector()->TermNumber->setCurrentIndex(number - 1);
  }
  void Click(QAbstractButton* b) { QTest::mouseClick(b, Qt::LeftButton); }
  QString In(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  // The window as a picture, when TARVIX_SCREENSHOTS names a folder for them.
  void Screenshot(const char* name) {
    const QString folder = qEnvironmentVariable("TARVIX_SCREENSHOTS");
    if (!folder.isEmpty()) window->grab().save(QDir(folder).filePath(QLatin1String(name)));
  }
  // The last line of the result list.
  QString Result() const { return window->Wyniki->count() ? window->Wyniki->item(window->Wyniki->count() - 1)->text() : QString(); }
  QStringList Results() const {
    QStringList lines;
    for (int i = 0; i < window->Wyniki->count(); ++i) lines << window->Wyniki->item(i)->text();
    return lines;
  }
  // Reads every column of one `Roznice` row; the row must exist or `item` yields null.
  QStringList Row(int row) const {
    QStringList cells;
    for (int c = 0; c < window->Roznice->columnCount(); ++c) cells << window->Roznice->item(row, c)->text();
    return cells;
  }

  ScaleCopyWindow* window = nullptr;
  QTemporaryDir dir;
  // Paths the chooser stub hands out, consumed front first.
  QStringList files;
  QList<bool> saves;
  QStringList questions;
  bool confirm = true;
};

TEST_F(ScaleCopyWindowTest, MenuOpensItFromTheFreeArea) {
  DisplayWindow menu(MakeWindowFactories());
  ASSERT_TRUE(menu.MenuButton(kCopyRow)->isEnabled());
  EXPECT_EQ(menu.MenuButton(kCopyRow)->text(), QStringLiteral("kopia wagi"));
  QString title;
  // The zero timer can only fire inside an event loop run during the click, so it reads and hides
  // the opened window before `Click` returns.
  QTimer::singleShot(0, [&] {
    title = menu.OpenedWindow(kCopyRow)->windowTitle();
    menu.OpenedWindow(kCopyRow)->hide();
  });
  Click(menu.MenuButton(kCopyRow));
  EXPECT_EQ(title, QStringLiteral("kopia wagi"));
  // Every control carries its caption or label as its accessible name.
  int controls = 0;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QSpinBox*>(w) ||
                         qobject_cast<QTableWidget*>(w) || qobject_cast<QProgressBar*>(w);
    // Qt's own parts of a control (a table's corner button) are named "qt_…" or not at all.
    if (!control || w->objectName().isEmpty() || w->objectName().startsWith(QLatin1String("qt_"))) continue;
    ++controls;
    EXPECT_FALSE(w->accessibleName().isEmpty()) << w->objectName().toStdString();
  }
  // At least 16 named controls must pass, so that an empty child search cannot pass the check.
  EXPECT_GE(controls, 16);
}

TEST_F(ScaleCopyWindowTest, SnapshotWritesTheFileOfTheRange) {
  files << In("t2.json");
  Click(window->ZapiszKopie);
  EXPECT_EQ(saves, QList<bool>{true});
  // Three PLUs at 9 exchanges each, then 6 + 4 + 40 + 64 single exchanges: 27 + 114 = 141.
  EXPECT_EQ(bus->ExchangeCount(), 3 * 9 + 6 + 4 + 40 + 64);
  EXPECT_EQ(Results(), QStringList{QStringLiteral("Waga T2 (kanał 1): zapisano kopię, 117 rekordów w pliku t2.json.")});
  EXPECT_EQ(window->Postep->value(), window->Postep->maximum());
  const auto file = LoadSnapshot(In("t2.json"), nullptr);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->info.scale, (SnapshotScale{1, QLatin1Char('T'), 2}));
  EXPECT_EQ(file->sections.at(SnapshotSection::Plu).front().index, 1);
  EXPECT_EQ(file->sections.at(SnapshotSection::Plu).front().values[0], QStringLiteral("Schab wieprzowy         "));

  // Without a file chosen nothing is sent.
  const int before = bus->ExchangeCount();
  Click(window->ZapiszKopie);
  EXPECT_EQ(bus->ExchangeCount(), before);
}

TEST_F(ScaleCopyWindowTest, PrzerwijStopsTheSnapshotAndLeavesNoFile) {
  // PLU 0 through 1000 is 1001 PLUs, so the maximum is 1001 × 9 + 114 = 9123.
  window->PluOd->setValue(0);
  window->PluDo->setValue(1000);
  files << In("cut.json");
  // Progress at every exchange, so that the simulated bus shows it however fast it runs.
  window->SetProgressInterval(0);
  // Mid-way: a picture of the job running, another job refused, then "Przerwij".
  int frameAtCancel = -1;
  // `n` counts the exchanges already done, so this fires as the 701st request starts: 77 PLUs × 9
  // = 693, plus 7 rows of PLU 77.
  bus->onRequest = [&](int n, const sim::Request&) {
    if (n != 700) return;  // PLU 77, row 7: 700 exchanges were complete before it
    Screenshot("kopia-w-toku.png");
    EXPECT_EQ(window->Postep->value(), 700);
    EXPECT_EQ(window->Postep->maximum(), 9123);
    EXPECT_EQ(window->Biezaca->text().toStdString(), "Waga T2 (kanał 1), PLU 77");
    EXPECT_TRUE(window->Pozostalo->text().startsWith(QStringLiteral("pozostało ok. ")));
    // Deferred to the next yield, after the current request is answered, so the count read here is
    // 701.
    AtNextYield([&] {
      frameAtCancel = bus->ExchangeCount();
      // Clicked while the snapshot still runs, so it must be refused; that refusal is the one
      // checked at the end.
      Click(window->Porownaj);
      Click(window->Przerwij);
    });
  };
  Click(window->ZapiszKopie);
  EXPECT_EQ(frameAtCancel, 701);
  EXPECT_EQ(bus->ExchangeCount(), 701);  // nothing went out after "Przerwij"
  EXPECT_EQ(Results(), QStringList{QStringLiteral("Przerwano przy plu 77 – pliku nie zapisano.")});
  // Hidden files are listed too, so a leftover partial file would also fail this check.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
  EXPECT_EQ(refusals, QStringList{QStringLiteral(
                          "Poprzednie zadanie jeszcze trwa. Zaczekaj na jego koniec albo naciśnij „Przerwij”.")});
}

TEST_F(ScaleCopyWindowTest, CompareWithTheScaleAndWithAFile) {
  files << In("t2.json");
  Click(window->ZapiszKopie);
  // The scale's name of PLU 2 changes after the snapshot.
  std::vector<std::uint8_t> row = bus->Network().Find(0, 2)->Read(REC_PLU, 2, 0);
  row[0] = 'X';
  bus->Network().Find(0, 2)->Write(REC_PLU, 2, 0, row);

  files << In("t2.json");
  Click(window->Porownaj);
  EXPECT_EQ(Results(), QStringList{QStringLiteral("t2.json i T2: 1 różnica (w tabeli).")});
  ASSERT_EQ(window->Roznice->rowCount(), 1);
  EXPECT_EQ(Row(0), QStringList({"towary (PLU)", "2", "Nazwa towaru", "Kiełbasa śląska         ",
                                  "Xiełbasa śląska         "}));
  EXPECT_EQ(window->Roznice->horizontalHeaderItem(4)->text(), QStringLiteral("kanał 1, T2"));
  Screenshot("kopia-roznice.png");

  // A compare that gets no answer leaves no earlier scale's title over the emptied table.
  Select(4, 0, 31);
  files << In("t2.json");
  Click(window->Porownaj);
  EXPECT_EQ(window->Roznice->rowCount(), 0);
  EXPECT_EQ(window->Roznice->horizontalHeaderItem(3)->text(), QStringLiteral("plik"));
  EXPECT_EQ(window->Roznice->horizontalHeaderItem(4)->text(), QStringLiteral("waga"));

  window->ZPlikiem->setChecked(true);
  const int before = bus->ExchangeCount();
  // Comparing a file with a file takes two choices and must send nothing on the bus.
  files << In("t2.json") << In("t2.json");
  Click(window->Porownaj);
  EXPECT_EQ(bus->ExchangeCount(), before);
  EXPECT_EQ(Results(), QStringList{QStringLiteral("t2.json i t2.json: brak różnic.")});
  EXPECT_EQ(window->Roznice->rowCount(), 0);
}

TEST_F(ScaleCopyWindowTest, RestoreWritesTheChosenSectionsAfterConfirmation) {
  files << In("t2.json");
  Click(window->ZapiszKopie);
  const sim::Scale& source = *bus->Network().Find(0, 2);
  const sim::Scale& target = *bus->Network().Find(0, 5);
  Select(1, 0, 5);
  // Only header (6 records) and keys (64 records) stay selected, so the restore touches 70
  // records.
  for (QCheckBox* box : window->Sekcje) box->setChecked(false);
  window->Sekcje[1]->setChecked(true);  // header
  window->Sekcje[4]->setChecked(true);  // keys

  // A refused confirmation must send nothing, although the question is still asked once.
  confirm = false;
  files << In("t2.json");
  int before = bus->ExchangeCount();
  Click(window->Przywroc);
  EXPECT_EQ(bus->ExchangeCount(), before);
  ASSERT_EQ(questions.size(), 1);
  // Clears the log so that the log check below sees only the confirmed restore.
  bus->ClearLog();
  EXPECT_EQ(questions[0], QStringLiteral("Zapisać nagłówek, klawisze z pliku t2.json do wagi T5 (kanał 1)?\n\n"
                                         "Uwaga: to kopia z wagi T2 (kanał 1), nie z tej."));

  confirm = true;
  files << In("t2.json");
  before = bus->ExchangeCount();
  Click(window->Przywroc);
  // Each of the 70 records is written and then read back: 2 × 70 = 140 exchanges.
  EXPECT_EQ(bus->ExchangeCount() - before, 2 * (6 + 64));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(target.Read(REC_HEADER, i, 0), source.Read(REC_HEADER, i, 0)) << i;
  for (int i = 0; i < 64; ++i) EXPECT_EQ(target.Read(REC_KEY, i, 0), source.Read(REC_KEY, i, 0)) << i;
  for (const auto& ex : bus->Log())
    EXPECT_TRUE(ex.request.recordType == REC_HEADER || ex.request.recordType == REC_KEY) << int(ex.request.recordType);
  ASSERT_EQ(Results().size(), 2);
  EXPECT_EQ(Results()[0], QStringLiteral("Waga T5 (kanał 1): zapisano 70, sprawdzono 70 – wszystko zgodne z plikiem."));
  // A restore also leaves a log named after the snapshot in the snapshot's folder, reported on a
  // second result line.
  EXPECT_TRUE(Results()[1].startsWith(QStringLiteral("Dziennik: ") + dir.path() + QStringLiteral("/t2-")));
  EXPECT_EQ(QDir(dir.path()).entryList({"t2-*.log"}).size(), 1);
}

TEST_F(ScaleCopyWindowTest, RestoreShowsWhatTheScaleKeptWrong) {
  files << In("t2.json");
  Click(window->ZapiszKopie);
  Select(1, 0, 5);
  // Scale T5 keeps group record 7 wrong, so after writing all 117 records only 116 read back
  // equal.
  bus->Network().Find(0, 5)->GarbleStore(REC_GROUP, 7, 0, 2);
  files << In("t2.json");
  Click(window->Przywroc);
  EXPECT_EQ(Results().value(0),
            QStringLiteral("Waga T5 (kanał 1): zapisano 117, sprawdzono 116 – po zapisie waga różni się od pliku (1 różnica, w tabeli)."));
  ASSERT_EQ(window->Roznice->rowCount(), 1);
  EXPECT_EQ(Row(0).mid(0, 3), QStringList({"grupy towarowe", "8.", "tekst"}));  // group 7 is the window's "8."
  Screenshot("kopia-przywrocona.png");
}

TEST_F(ScaleCopyWindowTest, ABadFileIsRefusedWithItsFaults) {
  QFile bad(In("bad.json"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  // The single key value "12" is not four characters, so loading fails before any bus traffic or
  // confirmation question.
  bad.write("{\"format\": \"tarvix-snapshot\", \"version\": 1, \"read\": \"2026-12-13T05:30:10Z\", "
            "\"scale\": {\"channel\":1,\"side\":\"T\",\"number\":2}, \"tool\": \"x\", \"keys\": [{\"index\":0,\"key\":\"12\"}]}");
  bad.close();
  files << In("bad.json");
  Click(window->Przywroc);
  EXPECT_EQ(bus->ExchangeCount(), 0);
  ASSERT_EQ(refusals.size(), 1);
  EXPECT_TRUE(refusals[0].contains(QStringLiteral("keys record 1 (index 0), field key: not of the form HHHH")));
  EXPECT_TRUE(questions.isEmpty());
}

}  // namespace
