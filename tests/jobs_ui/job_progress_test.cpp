// Progress that tells the truth: time left of a merge on an injected clock, the count
// going on after the probes of "answering", and the bar after "Przerwij".
#include <gtest/gtest.h>

#include <QFile>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>

#include "jobs/plu_jobs.h"
#include "jobs/price_list.h"
#include "jobs_ui/price_list_window.h"
#include "jobs_ui/target_grid.h"
#include "support/sim_fixture.h"

namespace {

// A list of `records` products; with `changedEvery` n, every n-th price differs from the plain list.
PriceList List(int records, int changedEvery = 0) {
  QByteArray csv = "plu;nazwa;cena\n";
  for (int i = 1; i <= records; ++i) {
    const bool changed = changedEvery > 0 && i % changedEvery == 0;
    csv += QByteArray::number(i) + ";Towar " + QByteArray::number(i) + (changed ? ";2,50\n" : ";1,99\n");
  }
  return ParsePriceList(csv);
}

class JobProgressTest : public SimTest {};

// Each exchange takes 10 ms on the injected clock, so the true time left at any moment is
// 10 ms for each exchange still to come.
TEST_F(JobProgressTest, TimeLeftOfAMergeHoldsOnceATenthIsDone) {
  AddScale(0, 1);
  AddScale(0, 2);
  const std::vector<ScaleTarget> scales{{0, 1}, {0, 2}};
  struct Case {
    int changedEvery;
    bool verify;
  };
  for (const Case c : {Case{4, true}, Case{10, true}, Case{3, false}, Case{1, true}}) {
    SCOPED_TRACE(testing::Message() << "every " << c.changedEvery << (c.verify ? " verified" : ""));
    {  // both scales start from the plain list
      JobEngine engine;
      ImportOptions replace;
      replace.replace = true;
      replace.verify = false;
      const PriceList plain = List(200);
      ASSERT_TRUE(plain.Ok());
      engine.Begin(PlannedImportExchanges(plain, replace, 2));
      ASSERT_TRUE(RunPluImport(engine, scales, plain, replace, nullptr, nullptr).AllDone());
    }
    const PriceList list = List(200, c.changedEvery);
    ImportOptions merge;
    merge.verify = c.verify;
    JobEngine engine;
    qint64 now = 0;
    engine.SetClock([&now] { return now; });
    engine.SetYield([&now] { now += 10; });
    std::vector<JobProgress> seen;
    engine.SetProgress([&seen](const JobProgress& p) { seen.push_back(p); });
    engine.Begin(PlannedImportExchanges(list, merge, 2));
    const JobResult result = RunPluImport(engine, scales, list, merge, nullptr, nullptr);
    ASSERT_TRUE(result.AllDone());
    ASSERT_EQ(result.scales[0].written, 200 / c.changedEvery);
    const int all = engine.Done();
    int checked = 0;
    for (const JobProgress& p : seen) {
      const double real = (all - p.done) * 0.010;
      // From a tenth of the job on; near the end, off by one changed record at most.
      if (p.done < all / 10) continue;
      ++checked;
      const double within = std::max(real * 0.25, 27 * 0.010);
      EXPECT_NEAR(p.secondsLeft, real, within) << "after " << p.done << " of " << all;
      if (std::abs(p.secondsLeft - real) > within) break;
    }
    EXPECT_GT(checked, all / 2);
    EXPECT_EQ(seen.back().total, all);
  }
}

TEST_F(JobProgressTest, TheImportAfterTheProbesGoesOnCountingFromThem) {
  AddScale(2, 7);
  JobEngine engine;
  std::vector<JobProgress> seen;
  engine.SetProgress([&seen](const JobProgress& p) { seen.push_back(p); });
  engine.Begin(248);
  const std::vector<ScaleTarget> answering = AnsweringScales(engine, AllScales(true));
  ASSERT_EQ(answering.size(), 1u);
  ASSERT_EQ(engine.Done(), 248);
  const PriceList list = List(3);
  ImportOptions merge;
  engine.Continue(PlannedImportExchanges(list, merge, 1));
  const std::size_t probes = seen.size();
  const JobResult result = RunPluImport(engine, answering, list, merge, nullptr, nullptr);
  ASSERT_TRUE(result.AllDone());
  EXPECT_EQ(seen[probes].done, 249);
  EXPECT_GE(seen[probes].total, 248 + PlannedImportExchanges(list, merge, 1));
  EXPECT_EQ(seen.back().done, engine.Done());
  EXPECT_EQ(seen.back().total, engine.Done());
  EXPECT_EQ(result.exchanges, engine.Done() - 248);
}

TEST_F(JobProgressTest, TheBarAfterPrzerwijShowsWhatWasDone) {
  AddScale(1, 5);
  QTemporaryDir dir;
  const QString path = dir.filePath("ceny.csv");
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray csv = "plu;nazwa;cena\n";
    for (int i = 1; i <= 30; ++i) csv += QByteArray::number(i) + ";Towar;1,99\n";
    f.write(csv);
  }
  SetJobFileChooser([&](QWidget*, bool, const QString&) { return path; });
  PriceListWindow window;
  window.show();
  QTest::mouseClick(window.WczytajPlik, Qt::LeftButton);
  window.Wagi->Tick({1, 5}, true);
  int atCancel = -1;
  bus->onRequest = [&](int n, const sim::Request&) {
    if (n != 100) return;
    AtNextYield([&] {
      atCancel = bus->ExchangeCount();
      QTest::mouseClick(window.Przerwij, Qt::LeftButton);
    });
  };
  QTest::mouseClick(window.Wyslij, Qt::LeftButton);
  SetJobFileChooser(nullptr);
  ASSERT_GT(atCancel, 0);
  // Pressed in the write of the fourth record (exchanges 81 to 107): that record is finished
  // with its read back, and the bar shows what was done, not a full bar.
  EXPECT_EQ(atCancel, 101);
  EXPECT_EQ(bus->ExchangeCount(), 4 * 27);
  EXPECT_EQ(window.Postep->value(), 4 * 27);
  // 30 records of 27 exchanges each: every one of them is written and verified.
  EXPECT_EQ(window.Postep->maximum(), 30 * 27);
  EXPECT_EQ(window.Postep->text(), QStringLiteral("%1 z %2 wymian").arg(4 * 27).arg(30 * 27));
}

}  // namespace
