/*
 * Tests of the price-list window, driven by clicks on its buttons against the simulated scale
 * network of SimTest. Each test writes a CSV into a temporary folder and points the job file
 * chooser at it, so that "WczytajPlik" loads it. It then ticks scales on the target grid and
 * checks the window's lists, the refusals shown, the progress bar and the frames the simulated bus
 * took. What a send left on a scale is read back afterwards over the same link by a JobEngine of
 * its own.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "jobs/plu_jobs.h"
#include "link/access_io_device.h"
#include "jobs/price_list.h"
#include "jobs_ui/price_list_window.h"
#include "jobs_ui/target_grid.h"
#include "shell/look.h"
#include "support/sim_fixture.h"

namespace {

class PriceListWindowTest : public SimTest {
 protected:
  // The chooser's lambda reads `chosen` each time it is called, not when it is installed, so a
  // test only has to set `chosen` before any click that would open a file dialog.
  void SetUp() override {
    SimTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    SetJobFileChooser([this](QWidget*, bool, const QString&) { return chosen; });
    window = std::make_unique<PriceListWindow>();
    window->show();
  }
  // The window goes first, while the simulation still stands; the chooser is then cleared so that
  // the global hook no longer holds a lambda pointing at this fixture.
  void TearDown() override {
    window.reset();
    SetJobFileChooser(nullptr);
    SimTest::TearDown();
  }

  // The file is closed before the click, so the window reads the whole text written.
  void Load(const QByteArray& csv) {
    chosen = dir.filePath(QStringLiteral("ceny.csv"));
    QFile f(chosen);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(csv);
    f.close();
    QTest::mouseClick(window->WczytajPlik, Qt::LeftButton);
  }

  // What the scale holds, read over the same link afterwards.
  PluRecord OnScale(std::uint8_t channel, std::uint8_t address, int plu) {
    // ReadPluRecord goes through EXPECT rather than ASSERT because this helper returns a value; on
    // a failed read the record comes back default-constructed and the test's own comparisons fail.
    JobEngine engine;
    PluRecord record;
    EXPECT_TRUE(ReadPluRecord(engine, {channel, address}, plu, record));
    return record;
  }

  // Byte 0 of a logged frame is compared with the channel and byte 3 with the address; each match
  // adds the bool as 1.
  int FramesTo(std::uint8_t channel, std::uint8_t address) const {
    int n = 0;
    for (const auto& f : Frames()) n += f[0] == channel && f[3] == address;
    return n;
  }

  QStringList Results() const {
    QStringList out;
    for (int i = 0; i < window->Wyniki->count(); ++i) out << window->Wyniki->item(i)->text();
    return out;
  }

  QTemporaryDir dir;
  QString chosen;
  std::unique_ptr<PriceListWindow> window;
};

// One price with a comma and one digit, one with a dot and two digits; both are accepted, and
// "4,5" reaches the scale as "0004.50".
const QByteArray kTwoProducts = "plu;nazwa;cena\n1;Chleb;4,5\n2;Bułka;0.60\n";

TEST_F(PriceListWindowTest, BadLinesAreMarkedListedWithTheirPlaceAndNothingIsSent) {
  AddScale(0, 1);
  Load("plu;nazwa;cena;grupa\n1;Chleb;4,50;2\n2;Masło;12,345;5\n3;Ser;29.99;45\n4;Mleko;3;1\n");
  QTableWidget* table = window->Wiersze;
  ASSERT_EQ(table->rowCount(), 4);
  // The marking as the operator sees it: a pixel of each row's PLU cell, right of its text.
  auto shown = [table](int row) {
    const QRect cell = table->visualItemRect(table->item(row, 1));
    return ColourOnScreen(table->viewport(), QPoint(cell.right() - 2, cell.center().y()));
  };
  // Painting is asynchronous: the check waits until a bad row's pixel differs from a good one
  // before taking the good row's colour as the plain face.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shown(1) != shown(0); }));  // painted
  const QColor face = shown(0);
  for (int r = 0; r < 4; ++r) {
    const bool bad = r == 1 || r == 2;
    EXPECT_EQ(table->item(r, 0)->text(), QString::number(r + 2));
    EXPECT_EQ(shown(r) != face, bad) << "row " << r << ": " << shown(r).name().toStdString();
  }
  EXPECT_EQ(table->item(1, 3)->text(), "12,345");  // a bad line is shown as written
  ASSERT_EQ(window->Bledy->count(), 2);
  EXPECT_EQ(window->Bledy->item(0)->text(),
            "wiersz 3, kolumna 3 (cena): „12,345” nie jest ceną: do 4 cyfr, potem „,” lub „.” i do 2 cyfr");
  EXPECT_TRUE(window->Bledy->item(1)->text().startsWith("wiersz 4, kolumna 4 (grupa)"))
      << window->Bledy->item(1)->text().toStdString();

  // Even with a scale ticked, a list with bad lines is refused as a whole, so no frame reaches the
  // bus.
  window->Wagi->Tick({0, 1}, true);
  QTest::mouseClick(window->Wyslij, Qt::LeftButton);
  ASSERT_EQ(refusals.size(), 1);
  EXPECT_TRUE(refusals[0].contains("nic nie wysłano"));
  EXPECT_TRUE(Frames().empty());
}

// The first click has no file and the second has a file but no ticked scale; each gives its own
// refusal.
TEST_F(PriceListWindowTest, RefusesWithoutFileOrTargetsAndSendsNothing) {
  QTest::mouseClick(window->Wyslij, Qt::LeftButton);
  Load(kTwoProducts);
  QTest::mouseClick(window->Wyslij, Qt::LeftButton);
  ASSERT_EQ(refusals.size(), 2);
  EXPECT_TRUE(refusals[0].contains("wczytaj plik"));
  EXPECT_TRUE(refusals[1].contains("Zaznacz wagi"));
  EXPECT_TRUE(Frames().empty());
}

// Adding 0x80 to an address puts the scale on the "S" side, so 3 + 0x80 is S3; T2 is ticked but
// never added, so it does not answer. Results hold one line per scale plus a summary, four in all,
// and the bar ends with its value and maximum both at the bus's exchange count.
TEST_F(PriceListWindowTest, SendGoesOnPastAScaleThatDoesNotAnswerAndReportsEachScale) {
  AddScale(0, 1);
  AddScale(0, 3 + 0x80);  // S3 on channel 1; T2 there is absent
  Load(kTwoProducts);
  window->Wagi->Tick({0, 1}, true);
  window->Wagi->Tick({0, 2}, true);
  window->Wagi->Tick({0, 3 + 0x80}, true);
  QTest::mouseClick(window->Wyslij, Qt::LeftButton);

  const QStringList results = Results();
  ASSERT_EQ(results.size(), 4) << results.join('\n').toStdString();
  EXPECT_TRUE(results[0].startsWith("Waga T1 (kanał 1): gotowe")) << results[0].toStdString();
  EXPECT_TRUE(results[1].startsWith("Waga T2 (kanał 1) nie odpowiada – przy PLU 1")) << results[1].toStdString();
  EXPECT_TRUE(results[2].startsWith("Waga S3 (kanał 1): gotowe")) << results[2].toStdString();
  EXPECT_TRUE(results[3].startsWith("Gotowe: 2 z 3 wag")) << results[3].toStdString();
  EXPECT_TRUE(refusals.isEmpty());
  EXPECT_EQ(window->Postep->value(), bus->ExchangeCount());
  EXPECT_EQ(window->Postep->maximum(), bus->ExchangeCount());
  // The absent scale got its first read and nothing after it.
  EXPECT_EQ(FramesTo(0, 2), 1);
  for (std::uint8_t address : {std::uint8_t{1}, std::uint8_t{3 + 0x80}}) {
    EXPECT_EQ(OnScale(0, address, 1).Price, "0004.50");
    EXPECT_EQ(OnScale(0, address, 2).Text[0].trimmed(), QString("Bułka"));
  }
  // The job log lies next to the file.
  const QStringList logs = QDir(dir.path()).entryList({"ceny-*.log"});
  EXPECT_EQ(logs.size(), 1);
}

// EXPECT_EXIT runs failAndShow in a child process. There the presenter prints the note and the log
// to stderr for the regex, and the final _Exit(0) is reached only if the send returns, which the
// expected exit code 1 rejects. The log must show PLU 1 at "writing" and then "written": the fault
// comes during the read back, after all rows were written.
TEST_F(PriceListWindowTest, AControllerFailureDuringASendNamesTheLogAndTheCommandThatGoesOn) {
  AddScale(0, 1);
  Load(kTwoProducts);
  window->Wagi->Tick({0, 1}, true);
  window->Sprawdz->setChecked(true);
  // The program ends after the failure's box, as it does for real: the note and the log
  // as they were then go to stderr for the check.
  auto failAndShow = [this] {
    SetDeviceErrorPresenter([this](const std::string&) {
      std::fprintf(stderr, "box note: %s\n", DeviceFailureNote().c_str());
      for (const QString& name : QDir(dir.path()).entryList({"ceny-*.log"})) {
        QFile log(dir.filePath(name));
        if (log.open(QIODevice::ReadOnly)) std::fprintf(stderr, "log: %s", log.readAll().constData());
      }
    });
    // PLU 1: row 0, the other rows, 9 written, then gone in the read back.
    bus->InjectFault(20, sim::Fault::Vanish);
    QTest::mouseClick(window->Wyslij, Qt::LeftButton);
    std::_Exit(0);
  };
  EXPECT_EXIT(failAndShow(), ::testing::ExitedWithCode(1),
              "box note: Dziennik zadania: (/[^ ]*)/ceny-[0-9]{8}-[0-9]{6}\\.log\n"
              ".*\ntarvix-cli plu import [^ ]*/ceny\\.csv --scales 1:T1 --resume [^ ]*/ceny-[0-9-]+\\.log\n"
              "log: # job plu-import sha256=[0-9a-f]{64} mode=merge verify=on scales=1:T1 file=ceny\\.csv started .*"
              "\t1:T1\t1\twriting\n[^\n]*\t1:T1\t1\twritten\n$");
  // A send that ends by itself leaves no note behind for a later failure.
  QTest::mouseClick(window->Wyslij, Qt::LeftButton);
  EXPECT_TRUE(DeviceFailureNote().empty());
  EXPECT_TRUE(Results().last().startsWith("Gotowe: 1 z 1 wag")) << Results().join('\n').toStdString();
}

// At request 3 the hook schedules clicks for the next point where the job yields to the event
// loop. The second "Wyslij" must be refused while the button shows kBusyRed, and "Przerwij" must
// stop the job before scale 1:6 gets any frame.
TEST_F(PriceListWindowTest, BusyWhileSendingRefusesASecondJobAndPrzerwijStopsBetweenExchanges) {
  AddScale(1, 5);
  AddScale(1, 6);
  Load(kTwoProducts);
  window->Wagi->Tick({1, 5}, true);
  window->Wagi->Tick({1, 6}, true);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  const QColor face = ColourOnScreen(window->Wyslij);
  QColor seen;
  bool clickedAgain = false;
  int frameAtCancel = -1;
  bus->onRequest = [&](int n, const sim::Request&) {
    if (n != 3) return;
    AtNextYield([&] {
      seen = ColourOnScreen(window->Wyslij);
      QTest::mouseClick(window->Wyslij, Qt::LeftButton);
      clickedAgain = true;
      frameAtCancel = bus->ExchangeCount();
      QTest::mouseClick(window->Przerwij, Qt::LeftButton);
    });
  };
  QTest::mouseClick(window->Wyslij, Qt::LeftButton);

  ASSERT_TRUE(clickedAgain);
  EXPECT_EQ(seen, kBusyRed);
  EXPECT_TRUE(QTest::qWaitFor([&] { return ColourOnScreen(window->Wyslij) == face; }));
  ASSERT_EQ(refusals.size(), 1);
  EXPECT_TRUE(refusals[0].contains("jeszcze trwa"));
  EXPECT_EQ(bus->ExchangeCount(), frameAtCancel);  // nothing went out after "Przerwij"
  EXPECT_EQ(FramesTo(1, 6), 0);
  const QStringList results = Results();
  ASSERT_FALSE(results.isEmpty());
  EXPECT_TRUE(results[0].contains("przerwano")) << results[0].toStdString();
  EXPECT_TRUE(results.back().startsWith("Przerwano.")) << results.back().toStdString();
}

// Closing with "Zamknij" at request 2 hides the window and stops the job with no further exchange;
// the results still end with "Przerwano.".
TEST_F(PriceListWindowTest, ZamknijDuringASendStopsItBetweenTwoExchanges) {
  AddScale(1, 5);
  Load(kTwoProducts);
  window->Wagi->Tick({1, 5}, true);
  int frameAtClose = -1;
  bus->onRequest = [&](int n, const sim::Request&) {
    if (n != 2) return;
    AtNextYield([&] {
      frameAtClose = bus->ExchangeCount();
      QTest::mouseClick(window->TheEnd, Qt::LeftButton);
    });
  };
  QTest::mouseClick(window->Wyslij, Qt::LeftButton);
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(bus->ExchangeCount(), frameAtClose);
  ASSERT_FALSE(Results().isEmpty());
  EXPECT_TRUE(Results().back().startsWith("Przerwano.")) << Results().back().toStdString();
}

// The hand-ticked 0:7 does not answer, so "Odpowiadajace" unticks it and leaves exactly the two
// added scales. The grid's channel index 2 is named "kanał 3" because names count channels from 1.
TEST_F(PriceListWindowTest, AnsweringTicksExactlyTheScalesThatAnswerOnBothSides) {
  AddScale(1, 5);
  AddScale(3, 31 + 0x80);
  window->Wagi->Tick({0, 7}, true);  // ticked by hand, but not there
  QTest::mouseClick(window->Odpowiadajace, Qt::LeftButton);
  const std::vector<ScaleTarget> chosen = window->Wagi->Chosen();
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[0].channel, 1);
  EXPECT_EQ(chosen[0].address, 5);
  EXPECT_EQ(chosen[1].channel, 3);
  EXPECT_EQ(chosen[1].address, 31 + 0x80);
  EXPECT_EQ(bus->ExchangeCount(), 248);
  EXPECT_TRUE(window->Wagi->Button(1, 5)->isChecked());
  EXPECT_FALSE(window->Wagi->Button(0, 7)->isChecked());
  EXPECT_EQ(window->Wagi->Button(2, 12)->accessibleName(), "kanał 3, waga T12");
}

// The send first puts the two products on 4:T1, so the export has something to read. `chosen`
// carries no suffix, and the file is looked for as "z_wagi.csv".
TEST_F(PriceListWindowTest, ExportWritesTheScalesProductsAndAnAbsentScaleLeavesNoFile) {
  AddScale(3, 1);
  Load(kTwoProducts);
  window->Wagi->Tick({3, 1}, true);
  QTest::mouseClick(window->Wyslij, Qt::LeftButton);
  window->Wyniki->clear();

  window->PluDo->setValue(10);
  chosen = dir.filePath("z_wagi");  // the suffix is added
  QTest::mouseClick(window->Eksportuj, Qt::LeftButton);  // selector starts on 4, T, 1
  const PriceList back = ReadPriceListFile(dir.filePath("z_wagi.csv"));
  ASSERT_TRUE(back.Ok());
  ASSERT_EQ(back.rows.size(), 2u);  // blank PLU 0 and 3 to 10 left out
  EXPECT_EQ(back.rows[0].values.Price, "0004.50");
  EXPECT_EQ(back.rows[1].values.Text[0].trimmed(), QString("Bułka"));

  // Index 1 of TermNumber is T2, which was never added; the export is refused, naming the scale,
  // and no file is made.
  window->Selector()->TermNumber->setCurrentIndex(1);  // T2: no scale
  chosen = dir.filePath("pusta.csv");
  QTest::mouseClick(window->Eksportuj, Qt::LeftButton);
  EXPECT_FALSE(QFile::exists(chosen));
  ASSERT_EQ(refusals.size(), 1);
  EXPECT_TRUE(refusals[0].startsWith("Waga T2 (kanał 4) nie odpowiada")) << refusals[0].toStdString();
}

// With only name and price ticked, each PLU from 0 to 10 takes one exchange, 11 in all, each for
// row 0, which byte 9 of the frame must show. The file starts with a UTF-8 byte order mark and
// English column names, with CR LF line ends.
TEST_F(PriceListWindowTest, ExportOfTheTickedColumnsReadsOnlyTheirRows) {
  AddScale(3, 1);
  Load(kTwoProducts);
  window->Wagi->Tick({3, 1}, true);
  QTest::mouseClick(window->Wyslij, Qt::LeftButton);

  // Name and price only: row 0 of each record.
  for (int i = 0; i < window->Kolumny->count(); ++i) {
    QListWidgetItem* item = window->Kolumny->item(i);
    const bool keep = item->text() == "nazwa" || item->text() == "cena";
    item->setCheckState(keep ? Qt::Checked : Qt::Unchecked);
  }
  window->PluDo->setValue(10);
  chosen = dir.filePath("dwie.csv");
  const int before = bus->ExchangeCount();
  QTest::mouseClick(window->Eksportuj, Qt::LeftButton);
  EXPECT_EQ(bus->ExchangeCount() - before, 11);
  for (std::size_t f = Frames().size() - 11; f < Frames().size(); ++f) EXPECT_EQ(Frames()[f][9], 0) << "row of frame " << f;
  QFile file(chosen);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().startsWith("\xEF\xBB\xBFplu;name;price\r\n1;Chleb;4,50\r\n"));

  // No column ticked: nothing is read.
  for (int i = 0; i < window->Kolumny->count(); ++i) window->Kolumny->item(i)->setCheckState(Qt::Unchecked);
  const int none = bus->ExchangeCount();
  QTest::mouseClick(window->Eksportuj, Qt::LeftButton);
  EXPECT_EQ(bus->ExchangeCount(), none);
  ASSERT_FALSE(refusals.isEmpty());
  EXPECT_TRUE(refusals.last().startsWith("Zaznacz kolumny do eksportu")) << refusals.last().toStdString();
}

}  // namespace
