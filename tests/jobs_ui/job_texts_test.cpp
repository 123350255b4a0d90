// The texts of the job windows: Polish number agreement, and the English plurals of the
// command line.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QComboBox>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>

#include "backup/scale_copy_window.h"
#include "frames/catalogue.h"
#include "jobs_ui/job_window.h"
#include "jobs_ui/price_list_window.h"
#include "jobs_ui/target_grid.h"
#include "sim/demo_shop.h"
#include "support/sim_fixture.h"

namespace {

// The three forms go by n: 1 takes the first; an ending of 2 to 4, except 12 to 14, takes the
// second; all others, 0 included, take the third. For example, 22 gives "błędy" and 112 gives
// "błędów". AnsweringText changes the verb along with the noun.
TEST(PolishAgreement, NumbersMeetTheirNounsAndVerbs) {
  struct Case {
    long long n;
    const char* errors;
    const char* answering;
    const char* ofScales;
  };
  const Case cases[] = {
      {0, "0 błędów", "Odpowiada 0 wag", "z 0 wag"},
      {1, "1 błąd", "Odpowiada 1 waga", "z 1 wagi"},
      {2, "2 błędy", "Odpowiadają 2 wagi", "z 2 wag"},
      {3, "3 błędy", "Odpowiadają 3 wagi", "z 3 wag"},
      {5, "5 błędów", "Odpowiada 5 wag", "z 5 wag"},
      {12, "12 błędów", "Odpowiada 12 wag", "z 12 wag"},
      {14, "14 błędów", "Odpowiada 14 wag", "z 14 wag"},
      {22, "22 błędy", "Odpowiadają 22 wagi", "z 22 wag"},
      {112, "112 błędów", "Odpowiada 112 wag", "z 112 wag"},
      {124, "124 błędy", "Odpowiadają 124 wagi", "z 124 wag"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(PolishCount(c.n, "błąd", "błędy", "błędów"), QString::fromUtf8(c.errors));
    EXPECT_EQ(AnsweringText(c.n), QString::fromUtf8(c.answering));
    EXPECT_EQ(OfScalesText(c.n), QString::fromUtf8(c.ofScales));
  }
}

TEST(EnglishPlurals, TheCommandLineCountsRecords) {
  QTemporaryDir dir;
  // The same export is run for one and for two records; the text must use "record" for 1 and
  // "records" for 2. Both runs write the same out.csv.
  for (const auto& [range, text] : {std::pair{"1-1", "1 record of PLU 1-1"}, std::pair{"1-2", "2 records of PLU 1-2"}}) {
    QProcess cli;
    cli.start(TARVIX_CLI, {"plu", "export", "--demo", "--demo-lock-folder", dir.path(), "--scale", "1:T2", "--plu",
                           range, "-o", dir.filePath("out.csv")});
    ASSERT_TRUE(cli.waitForFinished(20000));
    EXPECT_TRUE(cli.readAllStandardOutput().contains(text)) << text;
  }
}

class ComparisonTable : public SimTest {};

// The table speaks as the windows do: sections as the tick boxes, records as the windows
// number them, fields as the windows label them, the scale with its channel.
TEST_F(ComparisonTable, SpeaksAsTheWindowsDo) {
  sim::LoadDemoShop(bus->Network());
  QTemporaryDir dir;
  QStringList files{dir.filePath("t1.json"), dir.filePath("t1.json")};
  // The same path is handed out twice: first for the save, then for the comparison.
  SetJobFileChooser([&](QWidget*, bool, const QString&) { return files.takeFirst(); });
  ScaleCopyWindow window;
  window.show();  // 4:T1
  window.PluOd->setValue(1);
  window.PluDo->setValue(1);
  QTest::mouseClick(window.ZapiszKopie, Qt::LeftButton);
  sim::Scale& scale = *bus->Network().Find(3, 1);
  // Flips the lowest bit of one byte of a stored entry, so that entry differs from the saved copy
  // in that byte only.
  auto changed = [&scale](std::uint8_t type, int index, int row, int byte) {
    std::vector<std::uint8_t> entry = scale.Read(type, index, row);
    entry[byte] ^= 0x01;
    scale.Write(type, index, row, entry);
  };
  // Four changes give four rows, and the expected order at the check below differs from the order
  // of these calls.
  changed(REC_HEADER, 0, 0, 0);
  changed(REC_BARCODE, 0, 0, 0);
  changed(REC_KEY, 33, 0, 0);
  changed(REC_PLU, 1, 3, 0);  // the third description
  QTest::mouseClick(window.Porownaj, Qt::LeftButton);
  SetJobFileChooser(nullptr);
  QStringList rows;
  for (int r = 0; r < window.Roznice->rowCount(); ++r)
    rows << window.Roznice->item(r, 0)->text() + " | " + window.Roznice->item(r, 1)->text() + " | " +
                window.Roznice->item(r, 2)->text();
  EXPECT_EQ(rows, QStringList({"towary (PLU) | 1 | opis 3", "nagłówek | 1. | tekst", "kody kreskowe | 0. | tekst",
                               "klawisze | 2 (dolny) | PLU klawisza"}))
      << rows.join('\n').toStdString();
  // Column 4's header names the compared scale with its channel.
  EXPECT_EQ(window.Roznice->horizontalHeaderItem(4)->text(), "kanał 4, T1");
}

// A missing input file must end with exit code 2. The first line of stderr names the file once,
// and the summary reports one error with nothing sent.
TEST(FileFaults, AreToldWithTheFileNamedOnce) {
  QTemporaryDir dir;
  QProcess cli;
  cli.start(TARVIX_CLI, {"plu", "import", dir.filePath("brak.csv"), "--scales", "1:T2", "--demo", "--demo-lock-folder",
                         dir.path()});
  ASSERT_TRUE(cli.waitForFinished(20000));
  EXPECT_EQ(cli.exitCode(), 2);
  const QString err = QString::fromUtf8(cli.readAllStandardError());
  // section('\n', 0, 0) keeps the first line only.
  const QString first = err.section('\n', 0, 0);
  EXPECT_EQ(first.count("brak.csv"), 1) << err.toStdString();
  EXPECT_TRUE(err.contains("1 error; nothing was sent")) << err.toStdString();
}

// 1:T2 of the demo shop holds PLU 1 "Schab wieprzowy" at 24,99.
const QByteArray kDryRunFile = "plu;nazwa;cena\n1;Schab wieprzowy;25,49\n2;Kiełbasa śląska;18,90\n";

// Tick({0, 2}) in the test below is 1:T2, whose PLU 1 the file changes from 24,99 to 25,49.
class DryRun : public SimTest {};

TEST_F(DryRun, TheWindowShowsOldAndNewValuesAndTheCount) {
  sim::LoadDemoShop(bus->Network());
  QTemporaryDir dir;
  const QString path = dir.filePath("ceny.csv");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(kDryRunFile);
  f.close();
  SetJobFileChooser([&](QWidget*, bool, const QString&) { return path; });
  PriceListWindow window;
  window.show();
  QTest::mouseClick(window.WczytajPlik, Qt::LeftButton);
  SetJobFileChooser(nullptr);
  window.Wagi->Tick({0, 2}, true);
  // With Proba checked, sending only reports: one record to write, one unchanged, and the old and
  // new price.
  window.Proba->setChecked(true);
  QTest::mouseClick(window.Wyslij, Qt::LeftButton);
  ASSERT_GE(window.Wyniki->count(), 1);
  EXPECT_EQ(window.Wyniki->item(0)->text(),
            "Waga T2 (kanał 1): gotowe – do zapisania 1, bez zmian 1; PLU 1: cena „24,99” → „25,49”.");
}

// The CLI runs twice, first as text and then with --json. Text must carry the change line; JSON
// must carry the first scale's would_change entry, with the field list and the scale and file
// values.
TEST(DryRunCli, TextAndJsonCarryOldAndNewValues) {
  QTemporaryDir dir;
  const QString path = dir.filePath("ceny.csv");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(kDryRunFile);
  f.close();
  for (const bool json : {false, true}) {
    QProcess cli;
    QStringList args{"plu", "import", path, "--scales", "1:T2", "--dry-run", "--demo", "--demo-lock-folder", dir.path()};
    if (json) args << "--json";
    cli.start(TARVIX_CLI, args);
    ASSERT_TRUE(cli.waitForFinished(20000));
    const QByteArray out = cli.readAllStandardOutput();
    // The text run stops here, since there is no JSON to parse.
    if (!json) {
      EXPECT_TRUE(out.contains("PLU 1 would change: price \"24,99\" -> \"25,49\"")) << out.toStdString();
      continue;
    }
    const QJsonObject scale = QJsonDocument::fromJson(out).object().value("scales").toArray().at(0).toObject();
    const QJsonObject change = scale.value("would_change").toArray().at(0).toObject();
    EXPECT_EQ(change.value("fields").toArray(), QJsonArray{"price"});
    EXPECT_EQ(change.value("values").toObject().value("price").toObject(),
              (QJsonObject{{"scale", "24,99"}, {"file", "25,49"}}))
        << out.toStdString();
  }
}

}  // namespace
