// The files of the job windows: each dialog its own title, a suggested name, the suffix
// added by the dialog (which then still asks before replacing a file), the last folder
// kept; and plu export's output opened before the first exchange.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QListWidget>
#include <QTableWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "backup/scale_copy_window.h"
#include "jobs_ui/price_list_window.h"
#include "sim/demo_shop.h"
#include "support/sim_fixture.h"

namespace {

// Every test here starts with the demo shop on the simulated bus and settings kept under the
// temporary folder. The job file dialog is replaced by a chooser that records each request in
// `asked` and answers from `answers`, front first.
class JobFiles : public SimTest {
 protected:
  // SimTest::SetUp must come first because it provides `bus`. The settings path is redirected
  // before QSettings().clear(), so the clear empties only the file under `dir`.
  void SetUp() override {
    SimTest::SetUp();
    sim::LoadDemoShop(bus->Network());
    ASSERT_TRUE(dir.isValid());
    // The last folder is kept in this test's own settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("settings"));
    QSettings().clear();
    // Once `answers` runs out, the chooser returns an empty string, so a test that queues too few
    // answers still finishes instead of opening a real dialog.
    SetJobFileDialogChooser([this](QWidget*, const JobFileDialog& d) {
      asked.push_back(d);
      return answers.isEmpty() ? QString() : answers.takeFirst();
    });
  }
  // The chooser captures `this`, so it is removed here before the fixture is destroyed.
  void TearDown() override {
    SetJobFileDialogChooser(nullptr);
    SimTest::TearDown();
  }
  // Joins a name onto the temporary folder; for example, In("a") gives "<dir>/a".
  QString In(const QString& name) const { return dir.filePath(name); }

  QTemporaryDir dir;
  // Every dialog request, in the order the windows made them.
  std::vector<JobFileDialog> asked;
  // Paths handed back to the dialogs, front first; each one is consumed by one dialog.
  QStringList answers;
};

TEST_F(JobFiles, EachDialogOfAnActionHasItsTitleAndSavingOffersAName) {
  ScaleCopyWindow window;
  window.show();
  window.Selector()->Channel->setCurrentIndex(0);  // 1:T2
  // Channel index 0 with terminal index 1 is the scale the titles below call T2 (kanał 1).
  window.Selector()->TermNumber->setCurrentIndex(1);
  window.PluOd->setValue(1);
  window.PluDo->setValue(2);
  // One answer for each of the two clicks. The first has no suffix and must come out as a.json.
  answers << In("a") << In("b.json");
  QTest::mouseClick(window.ZapiszKopie, Qt::LeftButton);
  QTest::mouseClick(window.ZapiszKopie, Qt::LeftButton);
  // A name given without a suffix gets ".json", as "Eksportuj" gets ".csv".
  EXPECT_TRUE(QFile::exists(In("a.json")));
  EXPECT_TRUE(QFile::exists(In("b.json")));
  window.ZPlikiem->setChecked(true);
  // Comparing two files asks twice (asked[2] and asked[3]). The comparison with the scale asks
  // once, for the answer queued before ZWaga is checked.
  answers << In("a.json") << In("b.json");
  QTest::mouseClick(window.Porownaj, Qt::LeftButton);
  answers << In("a.json");
  window.ZWaga->setChecked(true);
  QTest::mouseClick(window.Porownaj, Qt::LeftButton);

  // Two saves, two file-comparison dialogs and one scale-comparison dialog make 5.
  ASSERT_EQ(asked.size(), 5u);
  const JobFileDialog& save = asked[0];
  EXPECT_TRUE(save.forSaving);
  EXPECT_EQ(save.title, "Zapisz kopię wagi T2 (kanał 1)");
  // The suggested name is built from the channel, the scale and today's date in ISO form, so the
  // expected value is computed the same way here.
  EXPECT_EQ(save.suggestedName, QStringLiteral("kopia-1T2-%1.json").arg(QDate::currentDate().toString(Qt::ISODate)));
  EXPECT_EQ(save.defaultSuffix, "json");
  EXPECT_EQ(asked[2].title, "Pierwszy plik kopii");
  EXPECT_EQ(asked[3].title, "Drugi plik kopii");
  EXPECT_FALSE(asked[3].forSaving);
  EXPECT_EQ(asked[4].title, "Plik kopii do porównania z wagą T2 (kanał 1)");

  // With the selector left as opened, the export suggests a name for channel 4, T1.
  PriceListWindow prices;
  prices.show();
  prices.PluDo->setValue(3);
  // "cennik" without a suffix must be saved as cennik.csv, as checked below.
  answers << In("cennik");
  QTest::mouseClick(prices.Eksportuj, Qt::LeftButton);
  ASSERT_EQ(asked.size(), 6u);
  EXPECT_EQ(asked[5].suggestedName, "cennik-4T1.csv");
  EXPECT_EQ(asked[5].defaultSuffix, "csv");
  EXPECT_TRUE(QFile::exists(In("cennik.csv")));
}

TEST_F(JobFiles, TheRealDialogOpensInTheLastFolderAddsTheSuffixAndAsksBeforeReplacing) {
  ASSERT_TRUE(QDir(dir.path()).mkpath("kopie"));
  const QString folder = In("kopie");
  ScaleCopyWindow window;
  window.show();
  window.PluOd->setValue(1);
  window.PluDo->setValue(1);
  // Saving into the subfolder makes it the folder that LastFileFolder reports.
  answers << folder + "/stara.json";
  QTest::mouseClick(window.ZapiszKopie, Qt::LeftButton);
  // The saved bytes are kept so the end of the test can show the refused replacement left the file
  // as it was. An empty result means the read failed.
  const QByteArray old = [&] {
    QFile f(folder + "/stara.json");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  ASSERT_FALSE(old.isEmpty());
  EXPECT_EQ(LastFileFolder(), folder);

  // The dialog itself now: "stara" typed without a suffix names the file that is there.
  SetJobFileDialogChooser(nullptr);
  // Non-native dialogs are forced so the dialog is a QFileDialog widget that activeModalWidget can
  // find and drive. The attribute is reset after the click.
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
  QString title, directory, suffix, offered, question;
  bool rejected = false;
  // `watch` is queued before the click because the click does not return until the dialog closes;
  // the timer fires from inside the dialog's event loop. A message box is answered No and polling
  // resumes. With no modal widget yet, it polls again in 20 ms. The first file dialog is read and
  // accepted with "stara". A file dialog seen a second time means No led back to it, so it is
  // rejected.
  std::function<void()> watch = [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      question = box->text();
      box->button(QMessageBox::No) ? box->button(QMessageBox::No)->click() : box->reject();
      QTimer::singleShot(50, watch);
      return;
    }
    auto* dialog = qobject_cast<QFileDialog*>(modal);
    if (dialog == nullptr) {
      QTimer::singleShot(20, watch);
      return;
    }
    if (title.isEmpty()) {
      title = dialog->windowTitle();
      directory = dialog->directory().absolutePath();
      suffix = dialog->defaultSuffix();
      // The name field is looked up by the object name fileNameEdit. If none is found, `offered`
      // stays empty and its check below fails.
      offered = dialog->findChild<QLineEdit*>("fileNameEdit") ? dialog->findChild<QLineEdit*>("fileNameEdit")->text()
                                                               : QString();
      dialog->selectFile("stara");
      QTimer::singleShot(50, watch);  // before the question, which waits in accept()
      static_cast<QDialog*>(dialog)->accept();
      return;
    }
    rejected = true;
    dialog->reject();
  };
  // A zero delay runs `watch` as soon as the dialog's loop handles events.
  QTimer::singleShot(0, watch);
  QTest::mouseClick(window.ZapiszKopie, Qt::LeftButton);
  QApplication::setAttribute(Qt::AA_DontUseNativeDialogs, false);

  EXPECT_EQ(title, "Zapisz kopię wagi T1 (kanał 4)");
  EXPECT_EQ(directory, folder);
  EXPECT_EQ(suffix, "json");
  EXPECT_EQ(offered, QStringLiteral("kopia-4T1-%1.json").arg(QDate::currentDate().toString(Qt::ISODate)));
  EXPECT_TRUE(question.contains("stara.json")) << question.toStdString();
  // `rejected` is set only when the file dialog comes back after the question, so answering No
  // returned to the dialog without writing.
  EXPECT_TRUE(rejected);
  QFile f(folder + "/stara.json");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), old);
}

// The output path lies in a folder that does not exist. Exit code 2, an "output" error, zero
// exchanges and no records show the file is opened before the scale is contacted.
TEST(PluExportOutput, AFileThatCannotBeWrittenIsRefusedBeforeTheFirstExchange) {
  QTemporaryDir dir;
  QProcess cli;
  cli.start(TARVIX_CLI, {"plu", "export", "--demo", "--demo-lock-folder", dir.path(), "--scale", "1:T2", "-o",
                         dir.filePath("no-such-folder/prices.csv"), "--json"});
  ASSERT_TRUE(cli.waitForFinished(20000));
  EXPECT_EQ(cli.exitCode(), 2);
  const QJsonObject o = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
  EXPECT_EQ(o.value("error").toObject().value("kind").toString(), "output") << QJsonDocument(o).toJson().toStdString();
  // toInt(0) also gives 0 when "exchanges" is missing, so a missing key passes this check too.
  EXPECT_EQ(o.value("exchanges").toInt(0), 0);
  EXPECT_FALSE(o.contains("records"));
  // The reason names the file once.
  const QString message = o.value("error").toObject().value("message").toString();
  EXPECT_EQ(message.count("prices.csv"), 1) << message.toStdString();
}

}  // namespace

namespace {

// A copy of 4:T1 is saved, one header line is changed on the simulated scale, and the comparison
// then yields one difference row and one result. Both can be copied with Ctrl+C and saved as CSV.
TEST_F(JobFiles, ResultsAndDifferencesAreCopiedAndSaved) {
  ScaleCopyWindow window;
  window.show();
  window.PluOd->setValue(1);
  window.PluDo->setValue(1);
  answers << In("t1.json");
  QTest::mouseClick(window.ZapiszKopie, Qt::LeftButton);  // 4:T1
  // Find(3, 1) is the scale saved above: channels count from 0 here but from 1 in the window's
  // names.
  bus->Network().Find(3, 1)->Write(2, 0, 0, std::vector<std::uint8_t>(32, 'Q'));  // header line 1 changed
  answers << In("t1.json");
  QTest::mouseClick(window.Porownaj, Qt::LeftButton);
  ASSERT_EQ(window.Roznice->rowCount(), 1);
  ASSERT_EQ(window.Wyniki->count(), 1);

  window.Wyniki->setFocus();
  QTest::keyClick(window.Wyniki, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), window.Wyniki->item(0)->text());
  window.Roznice->setFocus();
  window.Roznice->setCurrentCell(0, 0);
  // With the first three cells of row 0 selected, Ctrl+C gives their texts joined by tabs, in
  // column order.
  window.Roznice->setRangeSelected(QTableWidgetSelectionRange(0, 0, 0, 2), true);
  QTest::keyClick(window.Roznice, Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringList({window.Roznice->item(0, 0)->text(),
                                                               window.Roznice->item(0, 1)->text(),
                                                               window.Roznice->item(0, 2)->text()})
                                                      .join('\t'));

  answers << In("wyniki");
  QTest::mouseClick(window.ZapiszWyniki, Qt::LeftButton);
  EXPECT_EQ(asked.back().title, "Zapisz wyniki");
  QFile saved(In("wyniki.csv"));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  const QByteArray bytes = saved.readAll();
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));  // UTF-8 with a BOM, as export writes
  const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n");
  ASSERT_GE(lines.size(), 5);
  EXPECT_EQ(lines[0], "\"wynik\"");
  EXPECT_EQ(lines[1], '"' + window.Wyniki->item(0)->text() + '"');
  EXPECT_TRUE(lines[3].startsWith("\"sekcja\";\"rekord\";\"pole\"")) << lines[3].toStdString();
  EXPECT_TRUE(lines[4].startsWith('"' + window.Roznice->item(0, 0)->text() + "\";")) << lines[4].toStdString();
}

}  // namespace
