// Stopping a job of either job window: "Przerwij", "Zamknij" or the close box, pressed
// while the job runs. The job stops at the next exchange it may stop at, a record whose
// first row went out is finished first, and no snapshot file is left behind.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <map>
#include <set>

#include "backup/scale_copy_window.h"
#include "frames/catalogue.h"
#include "jobs_ui/price_list_window.h"
#include "jobs_ui/target_grid.h"
#include "shell/selector.h"
#include "sim/demo_shop.h"
#include "support/sim_fixture.h"

namespace {

enum class Job { SendPrices, Snapshot, Restore };
enum class Stop { Przerwij, Zamknij, CloseBox };

struct StopCase {
  const char* name;
  Job job;
  Stop stop;
  int pressedAfter;  // exchanges out when the button is pressed
  int exchanges;     // exchanges out in all
  const char* result;  // the start of the result line that says where it stopped
};

class StopJob : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    ASSERT_TRUE(dir.isValid());
    SetJobFileChooser([this](QWidget*, bool, const QString&) { return files.isEmpty() ? QString() : files.takeFirst(); });
    SetRestoreConfirmer([](QWidget*, const QString&) { return true; });
  }
  void TearDown() override {
    SetJobFileChooser(nullptr);
    SetRestoreConfirmer(nullptr);
    SimTest::TearDown();
  }
  QString In(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

  QTemporaryDir dir;
  QStringList files;
};

void Select(CommandWindow* w, int channel, int number) {
  w->Selector()->Channel->setCurrentIndex(channel - 1);
  w->Selector()->SecTerm->setCurrentIndex(0);
  w->Selector()->TermNumber->setCurrentIndex(number - 1);
}

TEST_F(StopJob, EveryWayOfStoppingEitherWindowsJob) {
  // PLU 1 to 3 of the demo scale 1:T2, for the restores.
  {
    sim::LoadDemoShop(bus->Network());
    ScaleCopyWindow source;
    Select(&source, 1, 2);
    source.PluOd->setValue(1);
    source.PluDo->setValue(3);
    files << In("t2.json");
    QTest::mouseClick(source.ZapiszKopie, Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(In("t2.json")));
  }
  QFile prices(In("ceny.csv"));
  ASSERT_TRUE(prices.open(QIODevice::WriteOnly));
  prices.write("plu;nazwa;cena\n1;Chleb razowy;4,5\n2;Bułka kajzerka;0.60\n");
  prices.close();

  // Sending: per changed PLU its row 0, the other 8 rows, 9 writes, 9 reads back; pressed
  // during the writes of PLU 1, its last rows still go out and are read back. Snapshot: 9
  // reads per PLU, stopped at once. Restore of the PLU alone: per PLU 9 writes, 9 reads
  // back; pressed after the fourth write, PLU 1 is finished with its read back.
  const StopCase cases[] = {
      {"cennik PLU, Przerwij", Job::SendPrices, Stop::Przerwij, 12, 27,
       "Waga T5 (kanał 1): przerwano – zapisano 1, sprawdzono 1, bez zmian 0."},
      {"cennik PLU, Zamknij", Job::SendPrices, Stop::Zamknij, 12, 27,
       "Waga T5 (kanał 1): przerwano – zapisano 1, sprawdzono 1, bez zmian 0."},
      {"cennik PLU, close box", Job::SendPrices, Stop::CloseBox, 12, 27,
       "Waga T5 (kanał 1): przerwano – zapisano 1, sprawdzono 1, bez zmian 0."},
      {"kopia wagi, snapshot, Przerwij", Job::Snapshot, Stop::Przerwij, 12, 12,
       "Przerwano przy plu 2 – pliku nie zapisano."},
      {"kopia wagi, snapshot, Zamknij", Job::Snapshot, Stop::Zamknij, 12, 12,
       "Przerwano przy plu 2 – pliku nie zapisano."},
      {"kopia wagi, snapshot, close box", Job::Snapshot, Stop::CloseBox, 12, 12,
       "Przerwano przy plu 2 – pliku nie zapisano."},
      {"kopia wagi, restore, Przerwij", Job::Restore, Stop::Przerwij, 4, 18,
       "Waga T5 (kanał 1): zapisano 1, sprawdzono 1 – przerwano przy plu 2."},
      {"kopia wagi, restore, Zamknij", Job::Restore, Stop::Zamknij, 4, 18,
       "Waga T5 (kanał 1): zapisano 1, sprawdzono 1 – przerwano przy plu 2."},
      {"kopia wagi, restore, close box", Job::Restore, Stop::CloseBox, 4, 18,
       "Waga T5 (kanał 1): zapisano 1, sprawdzono 1 – przerwano przy plu 2."},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlugNewController();
    sim::LoadDemoShop(bus->Network());
    // Each case in a folder of its own, with a copy of the file it reads.
    QTemporaryDir work;
    const QString source = c.job == Job::SendPrices ? QStringLiteral("ceny.csv") : QStringLiteral("t2.json");
    if (c.job != Job::Snapshot) {
      ASSERT_TRUE(QFile::copy(dir.filePath(source), work.filePath(source)));
    }

    QPointer<JobWindow> window;
    QPushButton* start = nullptr;
    if (c.job == Job::SendPrices) {
      auto* w = new PriceListWindow;
      window = w;
      files << work.filePath(source);
      QTest::mouseClick(w->WczytajPlik, Qt::LeftButton);
      w->Wagi->Tick({0, 5}, true);
      start = w->Wyslij;
    } else {
      auto* w = new ScaleCopyWindow;
      window = w;
      w->PluOd->setValue(1);
      w->PluDo->setValue(3);
      Select(w, 1, c.job == Job::Snapshot ? 2 : 5);
      for (int i = 1; i < 5; ++i) w->Sekcje[i]->setChecked(false);  // the PLU alone
      files << work.filePath(c.job == Job::Snapshot ? QStringLiteral("cut.json") : source);
      start = c.job == Job::Snapshot ? w->ZapiszKopie : w->Przywroc;
    }
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    const QStringList filesBefore = QDir(work.path()).entryList(QDir::Files | QDir::Hidden);

    bus->ClearLog();
    const int before = bus->ExchangeCount();
    int pressedAt = -1;
    bus->onRequest = [&](int n, const sim::Request&) {
      if (n != before + c.pressedAfter - 1) return;
      AtNextYield([&] {
        pressedAt = bus->ExchangeCount() - before;
        if (c.stop == Stop::Przerwij) QTest::mouseClick(window->Przerwij, Qt::LeftButton);
        else if (c.stop == Stop::Zamknij) QTest::mouseClick(window->findChild<QPushButton*>("TheEnd"), Qt::LeftButton);
        else window->close();
      });
    };
    QTest::mouseClick(start, Qt::LeftButton);
    bus->onRequest = nullptr;

    EXPECT_EQ(pressedAt, c.pressedAfter);
    EXPECT_EQ(bus->ExchangeCount() - before, c.exchanges);
    ASSERT_FALSE(window.isNull());
    EXPECT_EQ(window->isVisible(), c.stop == Stop::Przerwij);
    EXPECT_FALSE(window->JobRunning());
    QStringList results;
    for (int i = 0; i < window->Wyniki->count(); ++i) results << window->Wyniki->item(i)->text();
    EXPECT_EQ(results.filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(QString::fromUtf8(c.result))))
                  .size(),
              1)
        << results.join('\n').toStdString();
    EXPECT_TRUE(refusals.isEmpty()) << refusals.join('\n').toStdString();

    // Every record written has all its rows on the scale.
    std::map<int, std::set<int>> rowsWritten;
    for (const auto& ex : bus->Log())
      if (ex.request.command == CMD_WRITE) {
        EXPECT_EQ(ex.request.recordType, REC_PLU);
        rowsWritten[ex.request.index].insert(ex.request.row);
      }
    for (const auto& [plu, rows] : rowsWritten) EXPECT_EQ(rows.size(), 9u) << "PLU " << plu;
    EXPECT_EQ(rowsWritten.size(), c.job == Job::Snapshot ? 0u : 1u);
    // No snapshot file, not even a temporary one; the job logs of a send or restore stay.
    QStringList added = QDir(work.path()).entryList(QDir::Files | QDir::Hidden);
    for (const QString& f : filesBefore) added.removeOne(f);
    for (const QString& f : added) EXPECT_TRUE(f.endsWith(QLatin1String(".log"))) << f.toStdString();
    EXPECT_EQ(added.size(), c.job == Job::Snapshot ? 0 : 1) << added.join(' ').toStdString();

    // The close box discards the window once its job has ended.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(window.isNull(), c.stop == Stop::CloseBox);
    delete window.data();
  }
}

}  // namespace
