// Import and export jobs on the simulated controller, checked on the wire and in the scales.
#include <QTemporaryDir>
#include <tuple>

#include "frames/catalogue.h"
#include "jobs/job_log.h"
#include "jobs/plu_jobs.h"
#include "jobs/targets.h"
#include "link/access_io_device.h"
#include "sim/demo_shop.h"
#include "support/sim_fixture.h"

namespace {

// (command, address, PLU, row) of one request.
using Step = std::tuple<int, int, int, int>;

constexpr std::uint8_t kT1 = 1, kT2 = 2, kT3 = 3;

class PluJobsTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    sim::LoadDemoShop(bus->Network());
  }

  static PriceList List(const char* utf8) {
    PriceList list = ParsePriceList(QByteArray(utf8));
    EXPECT_TRUE(list.Ok());
    return list;
  }

  JobResult Import(const std::vector<ScaleTarget>& scales, const PriceList& list, ImportOptions options = {},
                   JobLog* log = nullptr, const ResumePoints* resume = nullptr) {
    engine.Begin(PlannedImportExchanges(list, options, static_cast<int>(scales.size())));
    return RunPluImport(engine, scales, list, options, log, resume);
  }

  std::vector<Step> Wire() const {
    std::vector<Step> steps;
    for (const auto& ex : bus->Log())
      steps.emplace_back(ex.request.command, ex.request.address, ex.request.index, ex.request.row);
    return steps;
  }

  static std::vector<Step> Rows(int command, int address, int plu) {
    std::vector<Step> steps;
    for (int r = 0; r < kPluRows; ++r) steps.emplace_back(command, address, plu, r);
    return steps;
  }

  sim::Scale& ScaleAt(std::uint8_t address) { return *bus->Network().Find(0, address); }

  JobEngine engine;
};

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(PluJobsTest, MergeReadsEveryRecordAndWritesOnlyTheChangedOne) {
  const auto before = ScaleAt(kT1).Read(REC_PLU, 2, 0);
  const JobResult result = Import({{0, kT1}}, List("plu;cena\n1;24,99\n2;19\n"));

  EXPECT_EQ(Wire(), Rows(CMD_READ, kT1, 1) + Rows(CMD_READ, kT1, 2) + Rows(CMD_WRITE, kT1, 2) +
                        Rows(CMD_READ, kT1, 2));
  // The write carries what the scale held, only the price bytes changed.
  auto expected = before;
  expected[24] = 0x00, expected[25] = 0x19, expected[26] = 0x00;
  EXPECT_EQ(bus->Log()[18].request.payload, expected);
  EXPECT_EQ(ScaleAt(kT1).Read(REC_PLU, 2, 0), expected);
  ASSERT_EQ(result.scales.size(), 1u);
  EXPECT_EQ(result.scales[0].outcome, ScaleOutcome::Done);
  EXPECT_EQ(result.scales[0].unchanged, 1);
  EXPECT_EQ(result.scales[0].verified, 1);
  EXPECT_EQ(result.exchanges, 36);
}

TEST_F(PluJobsTest, ReplaceWritesTheFileWithDefaultsAndVerifies) {
  const JobResult result = Import({{0, kT1}}, List("plu;name\n1;Nowy\n"), {.replace = true});

  EXPECT_EQ(Wire(), Rows(CMD_WRITE, kT1, 1) + Rows(CMD_READ, kT1, 1));
  std::vector<std::uint8_t> row0(32, 0);
  const QByteArray name = QByteArray("Nowy").leftJustified(24, ' ');
  std::copy(name.begin(), name.end(), row0.begin());
  EXPECT_EQ(ScaleAt(kT1).Read(REC_PLU, 1, 0), row0);
  EXPECT_EQ(result.scales[0].outcome, ScaleOutcome::Done);
  EXPECT_EQ(result.scales[0].verified, 1);
}

TEST_F(PluJobsTest, NoVerifyAndDryRun) {
  Import({{0, kT1}}, List("plu;name\n1;Nowy\n"), {.replace = true, .verify = false});
  EXPECT_EQ(Wire(), Rows(CMD_WRITE, kT1, 1));

  bus->ClearLog();
  const int writes = ScaleAt(kT2).WriteCount();
  const JobResult dry = Import({{0, kT2}}, List("plu;cena\n1;1\n2;18,90\n"), {.dryRun = true});
  EXPECT_EQ(Wire(), Rows(CMD_READ, kT2, 1) + Rows(CMD_READ, kT2, 2));
  EXPECT_EQ(ScaleAt(kT2).WriteCount(), writes);
  ASSERT_EQ(dry.scales[0].changes.size(), 1u);
  EXPECT_EQ(dry.scales[0].changes[0].record, 1);
  EXPECT_EQ(dry.scales[0].changes[0].fields, QStringList{"price"});
  EXPECT_EQ(dry.scales[0].outcome, ScaleOutcome::Done);
}

TEST_F(PluJobsTest, VerifyCatchesAScaleThatChangesAByte) {
  struct Case {
    int row, byte;
    std::uint8_t mask;
    QStringList fields;
  };
  const Case cases[] = {
      {0, 0, 0x01, {"name"}},   {0, 24, 0x10, {"price"}}, {1, 25, 0x01, {"offer"}},
      {5, 3, 0x40, {"desc5"}},  {0, 31, 0x01, {"active_price"}}, {3, 28, 0x01, {"code"}},
      {0, 27, 0x80, {"vat"}},   {1, 29, 0x02, {"shelf_life"}},
  };
  std::uint8_t address = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row * 100 + c.byte);
    sim::Scale& scale = bus->Network().Add(0, address);
    scale.GarbleStore(REC_PLU, 2, c.row, c.byte, c.mask);
    QTemporaryDir dir;
    JobLog log;
    ASSERT_TRUE(log.Open(dir.filePath("v.log"), nullptr));
    const JobResult result =
        Import({{0, address}}, List("plu;name;cena;vat\n1;A;1;1\n2;B;2;1\n"), {.replace = true}, &log);
    const ScaleResult& s = result.scales[0];
    EXPECT_EQ(s.outcome, ScaleOutcome::Differs);
    EXPECT_EQ(s.verified, 1);
    ASSERT_EQ(s.differences.size(), 1u);
    EXPECT_EQ(s.differences[0].record, 2);
    EXPECT_EQ(s.differences[0].fields, c.fields);
    QFile file(log.Path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\t2\tdiffers\t" + c.fields.join(',').toUtf8()));
    ++address;
  }
}

TEST_F(PluJobsTest, AScaleAbsentFromTheMiddleIsReportedAndTheOthersGoOn) {
  bus->Network().Remove(0, kT3);
  const JobResult result = Import({{0, kT1}, {0, kT3}, {0, kT2}}, List("plu;name\n1;X\n"), {.replace = true});

  const std::vector<Step> silent{{CMD_WRITE, kT3, 1, 0}};
  EXPECT_EQ(Wire(), Rows(CMD_WRITE, kT1, 1) + Rows(CMD_READ, kT1, 1) + silent + Rows(CMD_WRITE, kT2, 1) +
                        Rows(CMD_READ, kT2, 1));
  ASSERT_EQ(result.scales.size(), 3u);
  EXPECT_EQ(result.scales[0].outcome, ScaleOutcome::Done);
  EXPECT_EQ(result.scales[1].outcome, ScaleOutcome::NotAnswered);
  EXPECT_EQ(result.scales[1].record, 1);
  EXPECT_EQ(result.scales[2].outcome, ScaleOutcome::Done);
  EXPECT_FALSE(result.AllDone());
}

TEST_F(PluJobsTest, ResumeAfterADeviceFailureGoesOnAfterTheLastVerifiedRecord) {
  // Replace of three records: 18 exchanges each (9 writes, 9 reads back).
  const char* file = "plu;name;cena\n4;D;4\n5;E;5\n6;F;6\n";
  for (int k : {3, 9, 20, 35, 44, 53}) {
    SCOPED_TRACE(k);
    PlugNewController();
    sim::LoadDemoShop(bus->Network());
    QTemporaryDir dir;
    const QString path = dir.filePath("resume.log");
    {
      JobLog log;
      ASSERT_TRUE(log.Open(path, nullptr));
      bus->InjectFault(k, sim::Fault::Vanish);
      EXPECT_THROW(Import({{0, kT1}, {0, kT2}}, List(file), {.replace = true}, &log), DeviceFailure);
    }
    bus->ClearFaults();
    bus->ClearLog();
    QString why;
    const auto points = ReadResumePoints(path, &why);
    ASSERT_TRUE(points.has_value()) << qPrintable(why);
    JobLog log;
    ASSERT_TRUE(log.Open(path, nullptr));
    const JobResult result = Import({{0, kT1}, {0, kT2}}, List(file), {.replace = true}, &log, &*points);

    // Scale T1 goes on at the record the failure hit; T2 (not reached) starts at the first.
    const int doneOnT1 = std::min(k / 18, 3);
    std::vector<Step> expected;
    for (int i = doneOnT1; i < 3; ++i) expected = expected + Rows(CMD_WRITE, kT1, 4 + i) + Rows(CMD_READ, kT1, 4 + i);
    for (int i = 0; i < 3; ++i) expected = expected + Rows(CMD_WRITE, kT2, 4 + i) + Rows(CMD_READ, kT2, 4 + i);
    EXPECT_EQ(Wire(), expected);
    EXPECT_TRUE(result.AllDone());
    EXPECT_EQ(result.scales[0].resumed, doneOnT1);
    for (std::uint8_t a : {kT1, kT2})
      EXPECT_EQ(ScaleAt(a).Read(REC_PLU, 6, 0)[0], 'F');
  }
}

TEST_F(PluJobsTest, CancelStopsBetweenTwoExchangesButNeverInsideARecordsWrite) {
  struct Case {
    int cancelAfter, exchanges;
    QByteArray price;  // bytes 24 to 26 of PLU 1, row 0, afterwards
  };
  const Case cases[] = {
      {4, 4, QByteArray("\x00\x24\x99", 3)},   // while reading: stops at once
      {10, 18, QByteArray("\x00\x01\x00", 3)},  // in the write: all nine rows go out first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cancelAfter);
    SetUp();
    engine.SetProgress([this, &c](const JobProgress& p) {
      if (p.done == c.cancelAfter) engine.Cancel();
    });
    const JobResult result = Import({{0, kT1}, {0, kT2}}, List("plu;cena\n1;1\n2;2\n"));
    EXPECT_EQ(bus->ExchangeCount(), c.exchanges);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(result.scales[0].outcome, ScaleOutcome::Cancelled);
    EXPECT_EQ(result.scales[1].outcome, ScaleOutcome::Cancelled);
    const auto row0 = ScaleAt(kT1).Read(REC_PLU, 1, 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(row0.data()) + 24, 3), c.price);
  }
}

TEST_F(PluJobsTest, ProgressCountsExchangesAndNamesTheRecord) {
  std::vector<JobProgress> seen;
  engine.SetProgress([&seen](const JobProgress& p) { seen.push_back(p); });
  Import({{0, kT1}}, List("plu;cena\n3;1\n"));
  ASSERT_EQ(seen.size(), 27u);
  EXPECT_EQ(seen.front().total, 9);  // a merge plans its reads, then finds a write
  EXPECT_EQ(seen.back().done, 27);
  EXPECT_EQ(seen.back().total, 27);
  EXPECT_EQ(seen.back().record, 3);
  EXPECT_DOUBLE_EQ(seen.back().secondsLeft, 0);
}

// Every byte value a scale holds in its texts.
void StoreAllByteValues(sim::Scale& scale, int plu) {
  for (int row = 0; row < kPluRows; ++row) {
    std::vector<std::uint8_t> payload(32, 0);
    for (int i = 0; i < kPluTextBytes; ++i) payload[i] = static_cast<std::uint8_t>((row * kPluTextBytes + i) % 256);
    payload[24] = 0x12, payload[27] = 0x93, payload[31] = 0xB1;
    scale.Write(REC_PLU, plu, row, payload);
  }
  // Row 9*24 = 216 bytes; the last 40 values go into another record.
  for (int row = 0; row < 2; ++row) {
    std::vector<std::uint8_t> payload(32, 0);
    for (int i = 0; i < kPluTextBytes; ++i) payload[i] = static_cast<std::uint8_t>(216 + (row * kPluTextBytes + i) % 40);
    scale.Write(REC_PLU, plu + 1, row, payload);
  }
}

TEST_F(PluJobsTest, ExportThenImportWritesNothingAndFillsAnEmptyScaleWithTheSameBytes) {
  StoreAllByteValues(ScaleAt(kT1), 7);
  engine.Begin(0);
  const ExportResult exported = RunPluExport(engine, {0, kT1}, 0, 10, true);
  ASSERT_EQ(exported.scale.outcome, ScaleOutcome::Done);
  EXPECT_EQ(exported.scale.read, 11);
  ASSERT_EQ(exported.records.size(), 8u);  // PLU 1 to 8; 0, 9 and 10 are blank
  const PriceList list = ParsePriceList(WritePriceList(exported.records));
  ASSERT_TRUE(list.Ok()) << qPrintable(ErrorText(list.errors.front()));

  bus->ClearLog();
  const JobResult same = Import({{0, kT1}}, list);
  for (const auto& ex : bus->Log()) EXPECT_EQ(ex.request.command, CMD_READ);
  EXPECT_EQ(same.scales[0].unchanged, 8);

  sim::Scale& empty = bus->Network().Add(2, 20);
  const JobResult filled = Import({{2, 20}}, list);
  EXPECT_TRUE(filled.AllDone());
  EXPECT_EQ(filled.scales[0].verified, 8);
  for (int plu = 0; plu <= 10; ++plu)
    for (int row = 0; row < kPluRows; ++row)
      EXPECT_EQ(empty.Read(REC_PLU, plu, row), ScaleAt(kT1).Read(REC_PLU, plu, row)) << plu << "/" << row;
}

TEST_F(PluJobsTest, ExportStopsWhereTheScaleFallsSilent) {
  SilenceFrom(20, 0, kT1);
  engine.Begin(0);
  const ExportResult exported = RunPluExport(engine, {0, kT1}, 1, 5, false);
  EXPECT_EQ(exported.scale.outcome, ScaleOutcome::NotAnswered);
  EXPECT_EQ(exported.scale.record, 3);
  EXPECT_EQ(exported.records.size(), 2u);
}

TEST_F(PluJobsTest, AnsweringScalesAreThoseThatAnswerTheProbe) {
  bus->Network().Remove(0, kT2);
  engine.Begin(0);
  const auto answering = AnsweringScales(engine, {{0, kT1}, {0, kT2}, {1, 131}, {1, 3}});
  ASSERT_EQ(answering.size(), 2u);
  EXPECT_EQ(TargetText(answering[0]), QStringLiteral("1:T1"));
  EXPECT_EQ(TargetText(answering[1]), QStringLiteral("2:S3"));
  EXPECT_EQ(Wire().front(), Step(CMD_READ, kT1, 1, 0));
}

TEST(JobLogTest, ResumePointsFollowTheEventsThatFinishARecord) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.log");
  {
    JobLog log;
    ASSERT_TRUE(log.Open(path, nullptr));
    log.JobLine("plu-import", "verify=on");
    log.Line({0, 1}, 5, LogEvent::Verified);
    log.Line({0, 1}, 6, LogEvent::Written);
    log.Line({1, 0x83}, 9, LogEvent::Unchanged);
    log.Line({1, 0x83}, 10, LogEvent::Differs, "price");
    log.JobLine("plu-import", "verify=off");
    log.Line({2, 4}, 3, LogEvent::Written);
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::Append));
  file.write("2026-12-13T05:00:00\t1:T1\t7\tveri");  // cut off by a power failure
  file.close();
  const auto points = ReadResumePoints(path, nullptr);
  ASSERT_TRUE(points.has_value());
  EXPECT_EQ(points->LastDone({0, 1}), 5);
  EXPECT_EQ(points->LastDone({1, 0x83}), 9);
  EXPECT_EQ(points->LastDone({2, 4}), 3);
  EXPECT_FALSE(points->LastDone({3, 1}).has_value());

  QFile other(dir.filePath("b.log"));
  ASSERT_TRUE(other.open(QIODevice::WriteOnly));
  other.write("not a log\nat all\n");
  other.close();
  QString why;
  EXPECT_FALSE(ReadResumePoints(other.fileName(), &why).has_value());
  EXPECT_TRUE(why.contains("line 1"));
}

TEST(JobLogTest, DefaultNameSitsNextToThePriceFile) {
  const QDateTime when(QDate(2026, 3, 7), QTime(8, 5, 9));
  EXPECT_EQ(DefaultLogPath("/data/ceny.csv", when), QStringLiteral("/data/ceny-20260307-080509.log"));
}

}  // namespace
