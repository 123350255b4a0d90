// Import and export jobs on the simulated controller, checked on the wire and in the scales.
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <functional>
#include <sys/stat.h>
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
  // Each test starts from the demo shop loaded into the simulated network. Several tests call
  // SetUp again inside a loop so that each case starts from the demo shop once more.
  void SetUp() override {
    SimTest::SetUp();
    sim::LoadDemoShop(bus->Network());
  }

  // A list that fails to parse still comes back, but the EXPECT marks the test failed, so each
  // caller may assume a usable list.
  static PriceList List(const char* utf8) {
    PriceList list = ParsePriceList(QByteArray(utf8));
    EXPECT_TRUE(list.Ok());
    return list;
  }

  // Wraps one import run: Begin gets the planned exchange count first, so the progress totals
  // reported during the run start from the plan.
  JobResult Import(const std::vector<ScaleTarget>& scales, const PriceList& list, ImportOptions options = {},
                   JobLog* log = nullptr, const ResumeState* resume = nullptr) {
    // The plan depends on the options and on the number of scales. A merge plans only the row-0
    // reads, and the total grows once a write is found.
    engine.Begin(PlannedImportExchanges(list, options, static_cast<int>(scales.size())));
    return RunPluImport(engine, scales, list, options, log, resume);
  }

  // Flattens the bus log into (command, address, PLU, row) tuples, so a test can compare the whole
  // exchange order with one EXPECT_EQ.
  std::vector<Step> Wire() const {
    std::vector<Step> steps;
    for (const auto& ex : bus->Log())
      steps.emplace_back(ex.request.command, ex.request.address, ex.request.index, ex.request.row);
    return steps;
  }

  // All kPluRows rows of one record, in row order 0 up, as a write or a full read puts them on the
  // wire.
  static std::vector<Step> Rows(int command, int address, int plu) {
    std::vector<Step> steps;
    for (int r = 0; r < kPluRows; ++r) steps.emplace_back(command, address, plu, r);
    return steps;
  }

  sim::Scale& ScaleAt(std::uint8_t address) { return *bus->Network().Find(0, address); }

  // Fields in order: kind, file name, the list's sha256, mode, verify on, dry run off, no scales
  // text. This is the job line a resumable log starts with.
  static JobSettings Settings(const PriceList& list, const char* mode = "merge") {
    return {"plu-import", "ceny.csv", list.sha256, mode, true, false, {}};
  }

  // The nine rows of a record as the scale holds them.
  std::vector<std::vector<std::uint8_t>> Record(std::uint8_t address, int plu) {
    std::vector<std::vector<std::uint8_t>> rows;
    for (int r = 0; r < kPluRows; ++r) rows.push_back(ScaleAt(address).Read(REC_PLU, plu, r));
    return rows;
  }

  JobEngine engine;
};

// Takes the left side by value and appends to it, so expected wire sequences can be chained with +
// without touching the operands.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST_F(PluJobsTest, MergeReadsTheRowsOfTheFilesColumnsAndWritesOnlyTheChangedRecordWhole) {
  // PLU 2's row 0 is captured before the import, so the expected write payload can be built from
  // what the scale already held.
  const auto before = ScaleAt(kT1).Read(REC_PLU, 2, 0);
  const JobResult result = Import({{0, kT1}}, List("plu;cena\n1;24,99\n2;19\n"));

  // The price sits in row 0: PLU 1 is found unchanged there; PLU 2 is read whole, written, verified.
  std::vector<Step> rest;
  for (int r = 1; r < kPluRows; ++r) rest.emplace_back(CMD_READ, kT1, 2, r);
  EXPECT_EQ(Wire(), (std::vector<Step>{{CMD_READ, kT1, 1, 0}, {CMD_READ, kT1, 2, 0}} + rest +
                     Rows(CMD_WRITE, kT1, 2) + Rows(CMD_READ, kT1, 2)));
  // The write carries what the scale held, only the price bytes changed.
  auto expected = before;
  // Only bytes 24 to 26 of row 0 change. The price 19 appears there as 00 19 00, and PLU 1's price
  // 24,99 in the cancel test appears as 00 24 99.
  expected[24] = 0x00, expected[25] = 0x19, expected[26] = 0x00;
  // Log index 10 is the first write: index 0 is PLU 1 row 0, 1 is PLU 2 row 0, and 2 to 9 are PLU
  // 2 rows 1 to 8.
  EXPECT_EQ(bus->Log()[10].request.payload, expected);
  EXPECT_EQ(ScaleAt(kT1).Read(REC_PLU, 2, 0), expected);
  ASSERT_EQ(result.scales.size(), 1u);
  EXPECT_EQ(result.scales[0].outcome, ScaleOutcome::Done);
  EXPECT_EQ(result.scales[0].unchanged, 1);
  EXPECT_EQ(result.scales[0].verified, 1);
  // 2 row-0 reads + 8 more reads of PLU 2 + 9 writes + 9 verify reads = 28.
  EXPECT_EQ(result.exchanges, 28);
}

// A merge decides from the rows that carry the file's columns, reads the rest only for a record it
// writes, and leaves every byte it does not carry as the scale held it.
TEST_F(PluJobsTest, MergeReadsOnlyTheRowsItsColumnsNeed) {
  struct Case {
    const char* file;  // PLU 2 changes
    std::vector<int> rows;  // rows read of a record before it is known to change
    // (row, first byte, bytes) that the write changes; everything else stays.
    std::vector<std::tuple<int, int, int>> changed;
  };
  // Each case changes PLU 2 through different columns. rows lists what must be read before the
  // change is known, and changed lists the exact byte ranges the write may alter.
  const Case cases[] = {
      {"plu;cena\n2;77,10\n", {0}, {{0, 24, 3}}},
      {"plu;cena_oferta\n2;5\n", {1}, {{1, 24, 3}, {2, 24, 3}, {3, 24, 3}, {4, 24, 3}, {5, 24, 3}, {6, 24, 3},
                                      {7, 24, 3}, {8, 24, 3}}},
      // Rows 3 to 8 all carry the code's first half.
      {"plu;kod\n2;123456789012\n", {0, 3}, {{0, 28, 3}, {3, 28, 3}, {4, 28, 3}, {5, 28, 3}, {6, 28, 3}, {7, 28, 3},
                                             {8, 28, 3}}},
      {"plu;opis3\n2;Nowy opis\n", {3}, {{3, 0, 24}}},
      {"plu;opis2;okres\n2;Inny;000042\n", {1, 2}, {{1, 28, 3}, {2, 0, 24}, {2, 28, 3}}},
      {"plu;nazwa;opis1;opis2;opis3;opis4;opis5;opis6;opis7;opis8;cena;cena_oferta;vat;grupa;kod;okres;rodzaj;"
       "blokada;aktywna_cena\n2;N;1;2;3;4;5;6;7;8;1;2;3;4;000000000005;000006;1;1;1\n",
       {0, 1, 2, 3, 4, 5, 6, 7, 8},
       {{0, 0, 32}, {1, 0, 32}, {2, 0, 32}, {3, 0, 32}, {4, 0, 32}, {5, 0, 32}, {6, 0, 32}, {7, 0, 32}, {8, 0, 32}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    SetUp();
    // The demo's record holds copies that differ from row to row (rows 4-8 repeat another
    // half of the code than row 3): make it one that a write leaves as it is, then look.
    PluRecord held;
    engine.Begin(0);
    ASSERT_TRUE(ReadPluRecord(engine, {0, kT1}, 2, held));
    const PluRows consistent = EncodePluRows(held);
    ASSERT_FALSE(consistent.fault);
    for (int r = 0; r < kPluRows; ++r)
      ScaleAt(kT1).Write(REC_PLU, 2, r, {consistent.rows[r].begin(), consistent.rows[r].end()});
    // Clearing the log after the preparation leaves only the import's own exchanges for Wire().
    bus->ClearLog();
    const auto before = Record(kT1, 2);
    const JobResult result = Import({{0, kT1}}, List(c.file));
    ASSERT_TRUE(result.AllDone());
    ASSERT_EQ(result.scales[0].written, 1);
    std::vector<Step> expected;
    for (int r : c.rows) expected.emplace_back(CMD_READ, kT1, 2, r);
    // After the deciding rows, the remaining rows are read in ascending order, skipping those
    // already read.
    for (int r = 0; r < kPluRows; ++r)
      if (std::find(c.rows.begin(), c.rows.end(), r) == c.rows.end()) expected.emplace_back(CMD_READ, kT1, 2, r);
    EXPECT_EQ(Wire(), expected + Rows(CMD_WRITE, kT1, 2) + Rows(CMD_READ, kT1, 2));

    auto after = Record(kT1, 2);
    // Each expected range must differ. It is then copied back from before, so the final comparison
    // fails only if a byte outside every listed range moved.
    for (auto [row, from, count] : c.changed) {
      EXPECT_NE(std::vector<std::uint8_t>(after[row].begin() + from, after[row].begin() + from + count),
                std::vector<std::uint8_t>(before[row].begin() + from, before[row].begin() + from + count))
          << "row " << row << " byte " << from;
      std::copy_n(before[row].begin() + from, count, after[row].begin() + from);
    }
    EXPECT_EQ(after, before);  // nothing else moved

    // The same file again: only the rows of its columns, nothing written.
    bus->ClearLog();
    // A second import of the same file must only read the deciding rows and count the record as
    // unchanged. This shows the first write stored exactly what the file asked for.
    const JobResult again = Import({{0, kT1}}, List(c.file));
    std::vector<Step> reads;
    for (int r : c.rows) reads.emplace_back(CMD_READ, kT1, 2, r);
    EXPECT_EQ(Wire(), reads);
    EXPECT_EQ(again.scales[0].unchanged, 1);
  }
}

TEST_F(PluJobsTest, TheWeeklyChangeTakesOneReadPerUnchangedProduct) {
  // 1,001 products, 10 prices changed, spread over the list.
  QByteArray file = "plu;cena\n";
  // PLUs 0 to 1000. Only PLUs whose number ends in 50 (50, 150, … 950) get a price, which makes 10
  // changes. Every other line leaves the price cell empty.
  for (int plu = 0; plu <= 1000; ++plu) file += QByteArray::number(plu) + (plu % 100 == 50 ? ";1,23\n" : ";\n");
  PriceList list = List(file.constData());
  struct Case {
    ImportOptions options;
    int exchanges;
  };
  // 1001 row-0 reads plus, for each of the 10 changed products, 8 more reads, 9 writes and 9
  // verify reads: 1001 + 260 = 1261. Without verify it is 1001 + 170 = 1171. A dry run stays at
  // 1001.
  for (const Case& c : {Case{{}, 1261}, Case{{.verify = false}, 1171}, Case{{.dryRun = true}, 1001}}) {
    SetUp();
    const JobResult r = Import({{0, kT1}}, list, c.options);
    EXPECT_EQ(r.exchanges, c.exchanges);
    // The engine's own count and the bus's count must agree, so the plan and the real traffic are
    // checked against each other.
    EXPECT_EQ(bus->ExchangeCount(), c.exchanges);
  }
}

TEST_F(PluJobsTest, AFieldTheScaleHoldsUnusableIsNotSentAndSaysWhy) {
  // Group byte 3F names no group; the code's first half read back with hex letters.
  auto row0 = ScaleAt(kT1).Read(REC_PLU, 1, 0);
  // The top two bits of byte 27 are kept, and the low six are set to 3F.
  row0[27] = static_cast<std::uint8_t>((row0[27] & 0xC0) | 0x3F);
  ScaleAt(kT1).Write(REC_PLU, 1, 0, row0);
  auto row3 = ScaleAt(kT1).Read(REC_PLU, 2, 3);
  row3[28] = 0x1A;
  ScaleAt(kT1).Write(REC_PLU, 2, 3, row3);
  // Taking the write count after the two preparatory writes means any later increase comes from
  // the import alone.
  const int writes = ScaleAt(kT1).WriteCount();
  const JobResult r = Import({{0, kT1}}, List("plu;cena\n1;3\n2;4\n"));
  EXPECT_EQ(ScaleAt(kT1).WriteCount(), writes);
  const ScaleResult& s = r.scales[0];
  EXPECT_EQ(s.outcome, ScaleOutcome::NotSent);
  // A record that cannot be sent is reported in notSent, not in differences. The scale as a whole
  // ends NotSent, and AllDone is false.
  EXPECT_TRUE(s.differences.empty());
  ASSERT_EQ(s.notSent.size(), 2u);
  EXPECT_EQ(s.notSent[0].Reason(), QStringLiteral("group on the scale is 3F"));
  EXPECT_TRUE(s.notSent[1].Reason().startsWith(QStringLiteral("code on the scale is 1A"))) << qPrintable(s.notSent[1].Reason());
  EXPECT_FALSE(r.AllDone());
}

TEST_F(PluJobsTest, ReplaceWritesTheFileWithDefaultsAndVerifies) {
  // A replace does not read first: it writes all nine rows built from the file plus defaults, then
  // reads them back.
  const JobResult result = Import({{0, kT1}}, List("plu;name\n1;Nowy\n"), {.replace = true});

  EXPECT_EQ(Wire(), Rows(CMD_WRITE, kT1, 1) + Rows(CMD_READ, kT1, 1));
  // The expected row 0 is the name padded with spaces to 24 bytes, followed by zeros in every
  // other field.
  std::vector<std::uint8_t> row0(32, 0);
  const QByteArray name = QByteArray("Nowy").leftJustified(24, ' ');
  std::copy(name.begin(), name.end(), row0.begin());
  EXPECT_EQ(ScaleAt(kT1).Read(REC_PLU, 1, 0), row0);
  EXPECT_EQ(result.scales[0].outcome, ScaleOutcome::Done);
  EXPECT_EQ(result.scales[0].verified, 1);
}

TEST_F(PluJobsTest, NoVerifyAndDryRun) {
  // With verify off, the nine writes are the whole exchange.
  Import({{0, kT1}}, List("plu;name\n1;Nowy\n"), {.replace = true, .verify = false});
  EXPECT_EQ(Wire(), Rows(CMD_WRITE, kT1, 1));

  bus->ClearLog();
  const int writes = ScaleAt(kT2).WriteCount();
  const JobResult dry = Import({{0, kT2}}, List("plu;cena\n1;1\n2;18,90\n"), {.dryRun = true});
  // The dry run reads only row 0 of each PLU. Only PLU 1 on T2 differs, in price alone, and the
  // scale's write count does not move.
  EXPECT_EQ(Wire(), (std::vector<Step>{{CMD_READ, kT2, 1, 0}, {CMD_READ, kT2, 2, 0}}));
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
  // Each case flips the given mask bits at one byte of PLU 2 in the store. Reading back must then
  // name exactly the listed field, for example bit 0x10 of row 0 byte 24 is reported as price.
  const Case cases[] = {
      {0, 0, 0x01, {"name"}},   {0, 24, 0x10, {"price"}}, {1, 25, 0x01, {"offer"}},
      {5, 3, 0x40, {"desc5"}},  {0, 31, 0x01, {"active_price"}}, {3, 28, 0x01, {"code"}},
      {0, 27, 0x80, {"vat"}},   {1, 29, 0x02, {"shelf_life"}},
  };
  // Every case adds a new scale at the next address, so no garbled store carries over from the
  // previous case.
  std::uint8_t address = 10;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row * 100 + c.byte);
    sim::Scale& scale = bus->Network().Add(0, address);
    scale.GarbleStore(REC_PLU, 2, c.row, c.byte, c.mask);
    QTemporaryDir dir;
    JobLog log;
    ASSERT_TRUE(log.Create(dir.filePath("v.log"), nullptr));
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
    // The log records the verify failure as a tab-separated line: record 2, "differs", then the
    // field names joined by commas.
    EXPECT_TRUE(file.readAll().contains("\t2\tdiffers\t" + c.fields.join(',').toUtf8()));
    ++address;
  }
}

TEST_F(PluJobsTest, AScaleAbsentFromTheMiddleIsReportedAndTheOthersGoOn) {
  bus->Network().Remove(0, kT3);
  // The order T1, T3, T2 puts the missing scale in the middle. The job must still go on to T2
  // afterwards.
  const JobResult result = Import({{0, kT1}, {0, kT3}, {0, kT2}}, List("plu;name\n1;X\n"), {.replace = true});

  // The absent scale costs a single write attempt at row 0. No retries are made and no other rows
  // follow.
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
  // k is the exchange at which the controller vanishes, counted from 0. Each record takes 18
  // exchanges, so 3 and 9 cut PLU 4, 20 and 35 cut PLU 5, and 44 and 53 cut PLU 6, all on T1.
  for (int k : {3, 9, 20, 35, 44, 53}) {
    SCOPED_TRACE(k);
    // A fresh controller and demo shop for each k, so earlier cases leave no faults or stored
    // bytes behind.
    PlugNewController();
    sim::LoadDemoShop(bus->Network());
    QTemporaryDir dir;
    const QString path = dir.filePath("resume.log");
    {
      JobLog log;
      ASSERT_TRUE(log.Create(path, nullptr));
      log.JobLine(Settings(List(file), "replace"));
      bus->InjectFault(k, sim::Fault::Vanish);
      EXPECT_THROW(Import({{0, kT1}, {0, kT2}}, List(file), {.replace = true}, &log), DeviceFailure);
    }
    bus->ClearFaults();
    bus->ClearLog();
    QString why;
    const auto points = ReadResumeState(path, &why);
    ASSERT_TRUE(points.has_value()) << qPrintable(why);
    JobLog log;
    ASSERT_TRUE(log.Append(path, nullptr));
    const JobResult result = Import({{0, kT1}, {0, kT2}}, List(file), {.replace = true}, &log, &*points);

    // Scale T1 goes on at the record the failure hit; T2 (not reached) starts at the first.
    const int doneOnT1 = std::min(k / 18, 3);
    std::vector<Step> expected;
    for (int i = doneOnT1; i < 3; ++i) expected = expected + Rows(CMD_WRITE, kT1, 4 + i) + Rows(CMD_READ, kT1, 4 + i);
    for (int i = 0; i < 3; ++i) expected = expected + Rows(CMD_WRITE, kT2, 4 + i) + Rows(CMD_READ, kT2, 4 + i);
    EXPECT_EQ(Wire(), expected);
    EXPECT_TRUE(result.AllDone());
    EXPECT_EQ(result.scales[0].resumed, doneOnT1);
    // Row 0 byte 0 is the name's first character, so 'F' shows that PLU 6 reached both scales.
    for (std::uint8_t a : {kT1, kT2})
      EXPECT_EQ(ScaleAt(a).Read(REC_PLU, 6, 0)[0], 'F');
  }
}

// A merge changing the group, cut after row 3 of its write: rows 0 to 3 carry the new group
// and rows 4 to 8 the old. The resume finds the "writing" mark and writes all nine again.
TEST_F(PluJobsTest, AWriteCutMidRecordIsWrittenAgainWholeOnResume) {
  const char* file = "plu;grupa\n1;7\n2;8\n";
  // An uninterrupted run on the demo shop gives the record that the cut and resumed run must end
  // up matching.
  Import({{0, kT1}}, List(file));
  const auto uninterrupted = Record(kT1, 2);

  PlugNewController();
  sim::LoadDemoShop(bus->Network());
  QTemporaryDir dir;
  const QString path = dir.filePath("cut.log");
  const PriceList list = List(file);
  // PLU 1: row 0 (0), rows 1-8 (1-8), write (9-17), verify (18-26); PLU 2: row 0 (27), rows 1-8
  // (28-35), write rows 0-3 (36-39); the controller goes at row 4.
  {
    JobLog log;
    ASSERT_TRUE(log.Create(path, nullptr));
    log.JobLine(Settings(list));
    bus->InjectFault(40, sim::Fault::Vanish);
    EXPECT_THROW(Import({{0, kT1}}, list, {}, &log), DeviceFailure);
  }
  // Rows 0 to 3 hold the new group and 4 to 8 the old, so the stored record differs from the
  // uninterrupted one.
  EXPECT_NE(Record(kT1, 2), uninterrupted);
  bus->ClearFaults();
  bus->ClearLog();
  const auto state = ReadResumeState(path, nullptr);
  ASSERT_TRUE(state);
  EXPECT_TRUE(state->WriteStarted({0, kT1}, "plu", 2));
  JobLog log;
  ASSERT_TRUE(log.Append(path, nullptr));
  const JobResult r = Import({{0, kT1}}, list, {}, &log, &*state);
  // PLU 1 was verified, so it is skipped. PLU 2 carries the writing mark, so all nine rows are
  // read, written again in full, and verified.
  EXPECT_EQ(Wire(), Rows(CMD_READ, kT1, 2) + Rows(CMD_WRITE, kT1, 2) + Rows(CMD_READ, kT1, 2));
  EXPECT_EQ(r.scales[0].resumed, 1);
  EXPECT_EQ(Record(kT1, 2), uninterrupted);
}

TEST_F(PluJobsTest, AResumeSkipsExactlyTheRecordsTheLogFinished) {
  const PriceList list = List("plu;cena\n1;1\n2;2\n3;3\n4;4\n5;5\n6;6\n");
  QTemporaryDir dir;
  const QString path = dir.filePath("a.log");
  {
    JobLog log;
    ASSERT_TRUE(log.Create(path, nullptr));
    log.JobLine(Settings(list));
    // The events cover each kind: Verified and Unchanged end a record; Written, Differs and
    // NotAnswered leave it to be done again; Writing means a write may have been cut.
    log.Line({0, kT1}, 1, LogEvent::Verified);
    log.Line({0, kT1}, 2, LogEvent::Written);  // not yet read back
    log.Line({0, kT1}, 3, LogEvent::Differs, "price");
    log.Line({0, kT1}, 4, LogEvent::NotAnswered);
    log.Line({0, kT1}, 5, LogEvent::Writing);
    log.Line({0, kT1}, 6, LogEvent::Unchanged);
    log.Line({0, kT2}, 1, LogEvent::Verified);  // another scale's record
  }
  const auto state = ReadResumeState(path, nullptr);
  ASSERT_TRUE(state);
  const JobResult r = Import({{0, kT1}}, list, {}, nullptr, &*state);
  std::vector<Step> firstReads;
  // Keeps only the first read of each new PLU on the wire, so the check sees which records were
  // started and in what order.
  for (const Step& s : Wire())
    if (std::get<0>(s) == CMD_READ && (firstReads.empty() || std::get<2>(firstReads.back()) != std::get<2>(s)))
      firstReads.push_back(s);
  // 2, 3 and 4 are tried again from row 0; 5 is read whole; 1 and 6 are skipped.
  EXPECT_EQ(firstReads, (std::vector<Step>{{CMD_READ, kT1, 2, 0}, {CMD_READ, kT1, 3, 0}, {CMD_READ, kT1, 4, 0},
                                           {CMD_READ, kT1, 5, 0}}));
  // resumed counts the skipped records, here PLU 1 and 6. written counts PLU 2 to 5, whose prices
  // differ from the demo.
  EXPECT_EQ(r.scales[0].resumed, 2);
  EXPECT_EQ(r.scales[0].written, 4);
}

TEST_F(PluJobsTest, CancelStopsBetweenTwoExchangesButNeverInsideARecordsWrite) {
  struct Case {
    int cancelAfter, exchanges;
    QByteArray price;  // bytes 24 to 26 of PLU 1, row 0, afterwards
  };
  // The progress callback cancels once done reaches cancelAfter. At 4 the job is still reading and
  // stops there. At 10 PLU 1's write has begun (1 + 8 reads, then the first write), so 9 writes
  // and 9 reads run out to 27.
  const Case cases[] = {
      {4, 4, QByteArray("\x00\x24\x99", 3)},   // while reading: stops at once
      // In the write: all nine rows go out and are read back first.
      {10, 27, QByteArray("\x00\x01\x00", 3)},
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
    // Both scales report Cancelled, including T2, which no exchange reached.
    EXPECT_EQ(result.scales[1].outcome, ScaleOutcome::Cancelled);
    const auto row0 = ScaleAt(kT1).Read(REC_PLU, 1, 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(row0.data()) + 24, 3), c.price);
  }
}

TEST_F(PluJobsTest, ProgressCountsExchangesAndNamesTheRecord) {
  std::vector<JobProgress> seen;
  engine.SetProgress([&seen](const JobProgress& p) { seen.push_back(p); });
  Import({{0, kT1}}, List("plu;cena\n3;1\n"));
  // One callback per exchange: 1 read of row 0 + 8 reads + 9 writes + 9 verify reads = 27.
  ASSERT_EQ(seen.size(), 27u);
  EXPECT_EQ(seen.front().total, 1);  // a merge plans the read of row 0, then finds a write
  EXPECT_EQ(seen.back().done, 27);
  EXPECT_EQ(seen.back().total, 27);
  EXPECT_EQ(seen.back().record, 3);
  // Once done equals total, no time is left to estimate.
  EXPECT_DOUBLE_EQ(seen.back().secondsLeft, 0);
}

// Every byte value a scale holds in its texts.
void StoreAllByteValues(sim::Scale& scale, int plu) {
  for (int row = 0; row < kPluRows; ++row) {
    std::vector<std::uint8_t> payload(32, 0);
    // Nine rows of kPluTextBytes each hold byte values 0 to 215 in order.
    for (int i = 0; i < kPluTextBytes; ++i) payload[i] = static_cast<std::uint8_t>((row * kPluTextBytes + i) % 256);
    // Each row also gets the same fixed bytes at 24, 27 and 31, outside the text.
    payload[24] = 0x12, payload[27] = 0x93, payload[31] = 0xB1;
    scale.Write(REC_PLU, plu, row, payload);
  }
  // Row 9*24 = 216 bytes; the last 40 values go into another record.
  for (int row = 0; row < 2; ++row) {
    std::vector<std::uint8_t> payload(32, 0);
    // Row 0 of the next PLU gets 216 to 239, and row 1 gets 240 to 255 followed by 216 to 223, so
    // every value 0 to 255 appears in some text.
    for (int i = 0; i < kPluTextBytes; ++i) payload[i] = static_cast<std::uint8_t>(216 + (row * kPluTextBytes + i) % 40);
    scale.Write(REC_PLU, plu + 1, row, payload);
  }
}

TEST_F(PluJobsTest, ExportThenImportWritesNothingAndFillsAnEmptyScaleWithTheSameBytes) {
  StoreAllByteValues(ScaleAt(kT1), 7);
  engine.Begin(0);
  // Exports PLU 0 to 10 from T1. Blank records are read but left out of the result.
  const ExportResult exported = RunPluExport(engine, {0, kT1}, 0, 10, true);
  ASSERT_EQ(exported.scale.outcome, ScaleOutcome::Done);
  EXPECT_EQ(exported.scale.read, 11);
  ASSERT_EQ(exported.records.size(), 8u);  // PLU 1 to 8; 0, 9 and 10 are blank
  const PriceList list = ParsePriceList(WritePriceList(exported.records));
  ASSERT_TRUE(list.Ok()) << qPrintable(ErrorText(list.errors.front()));

  bus->ClearLog();
  const JobResult same = Import({{0, kT1}}, list);
  // A merge of the scale's own export must find everything equal and send no write.
  for (const auto& ex : bus->Log()) EXPECT_EQ(ex.request.command, CMD_READ);
  EXPECT_EQ(same.scales[0].unchanged, 8);

  sim::Scale& empty = bus->Network().Add(2, 20);
  // A new scale on another line receives the same list. Every record 0 to 10, the blank ones
  // included, must then match T1 byte for byte.
  const JobResult filled = Import({{2, 20}}, list);
  EXPECT_TRUE(filled.AllDone());
  EXPECT_EQ(filled.scales[0].verified, 8);
  for (int plu = 0; plu <= 10; ++plu)
    for (int row = 0; row < kPluRows; ++row)
      EXPECT_EQ(empty.Read(REC_PLU, plu, row), ScaleAt(kT1).Read(REC_PLU, plu, row)) << plu << "/" << row;
}

TEST_F(PluJobsTest, ExportOfChosenColumnsReadsOnlyTheirRows) {
  struct Case {
    const char* columns;
    std::vector<int> rows;
    QByteArray header;
    int records;  // of PLU 0 to 10, with blanks left out
  };
  const Case cases[] = {
      {"plu,name,price", {0}, "plu;name;price", 6},
      {"nazwa,cena_oferta", {0, 1}, "plu;name;offer", 6},
      {"kod", {0, 3}, "plu;code", 4},  // two demo products have no code
      {"opis1", {1}, "plu;desc1", 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.columns);
    SetUp();
    PriceColumns columns;
    // Column names may be given in Polish or English. The header written afterwards always uses
    // the English names and starts with plu.
    for (const QString& name : QString(c.columns).split(',')) columns.set(static_cast<int>(*PriceColumnNamed(name)));
    engine.Begin(0);
    const ExportResult exported = RunPluExport(engine, {0, kT1}, 0, 10, true, columns);
    std::vector<Step> expected;
    // For each PLU, in order, only the rows that carry the chosen columns are read.
    for (int plu = 0; plu <= 10; ++plu)
      for (int r : c.rows) expected.emplace_back(CMD_READ, kT1, plu, r);
    EXPECT_EQ(Wire(), expected);
    EXPECT_EQ(static_cast<int>(exported.records.size()), c.records);
    const QByteArray file = WritePriceList(exported.records, columns);
    // The file starts with a UTF-8 BOM, and its header ends in CRLF.
    EXPECT_TRUE(file.startsWith("\xEF\xBB\xBF" + c.header + "\r\n")) << file.left(60).constData();
    // What was written reads back, and a merge of it changes nothing.
    const PriceList list = ParsePriceList(file);
    ASSERT_TRUE(list.Ok());
    bus->ClearLog();
    const JobResult again = Import({{0, kT1}}, list);
    EXPECT_EQ(again.scales[0].unchanged, c.records);
    EXPECT_EQ(again.scales[0].written, 0);
  }
}

TEST_F(PluJobsTest, ExportStopsWhereTheScaleFallsSilent) {
  // T1 stops answering from exchange 20 on. The export of PLU 1 to 5 keeps PLU 1 and 2 and reports
  // PLU 3 as the record that got no answer.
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
  // Targets that do not answer are dropped. The ones that answer keep the order they were given
  // in.
  const auto answering = AnsweringScales(engine, {{0, kT1}, {0, kT2}, {1, 131}, {1, 3}});
  ASSERT_EQ(answering.size(), 2u);
  EXPECT_EQ(TargetText(answering[0]), QStringLiteral("1:T1"));
  EXPECT_EQ(TargetText(answering[1]), QStringLiteral("2:S3"));
  // The probe is a read of PLU 1 row 0.
  EXPECT_EQ(Wire().front(), Step(CMD_READ, kT1, 1, 0));
}

TEST(JobLogTest, ANewLogIsNeverAnExistingFileALinkOrAFifo) {
  QTemporaryDir dir;
  const QString taken = dir.filePath("taken.log");
  // An existing plain file, a symbolic link and a FIFO are each a kind of path that Create or
  // Append must refuse.
  QFile(taken).open(QIODevice::WriteOnly);
  ASSERT_TRUE(QFile::link(taken, dir.filePath("link.log")));
  ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("fifo.log")).constData(), 0600), 0);
  JobLog log;
  QString why;
  EXPECT_FALSE(log.Create(taken, &why));
  EXPECT_TRUE(why.contains("exists already")) << qPrintable(why);
  EXPECT_FALSE(log.Create(dir.filePath("link.log"), &why));
  EXPECT_FALSE(log.Append(dir.filePath("link.log"), &why));
  EXPECT_TRUE(why.contains("symbolic link")) << qPrintable(why);
  // Opening a FIFO for append could block waiting for a reader, so a return here shows the call
  // rejects it instead of opening it.
  EXPECT_FALSE(log.Append(dir.filePath("fifo.log"), &why));  // and does not hang
  EXPECT_FALSE(log.IsOpen());

  // Two jobs on one file in one second: two logs.
  const QDateTime when(QDate(2026, 3, 7), QTime(8, 5, 9));
  JobLog first, second;
  ASSERT_TRUE(first.CreateFor(dir.filePath("ceny.csv"), when, {}, nullptr));
  // The second log gets the same timestamp name, so it takes the suffix -2 instead of reusing the
  // first one's file.
  ASSERT_TRUE(second.CreateFor(dir.filePath("ceny.csv"), when, {}, nullptr));
  EXPECT_EQ(QFileInfo(first.Path()).fileName(), "ceny-20260307-080509.log");
  EXPECT_EQ(QFileInfo(second.Path()).fileName(), "ceny-20260307-080509-2.log");

  // A folder that takes no file: the fallback, and the caller is told.
  JobLog moved;
  bool wasMoved = false;
  // No file can be created under /proc, so the log goes into the fallback folder, and wasMoved
  // tells the caller so.
  ASSERT_TRUE(moved.CreateFor("/proc/ceny.csv", when, dir.filePath("data"), &why, &wasMoved)) << qPrintable(why);
  EXPECT_TRUE(wasMoved);
  EXPECT_EQ(moved.Path(), dir.filePath("data/ceny-20260307-080509.log"));
}

TEST(JobLogTest, ALineCutShortIsEndedBeforeTheNextAndSkippedOnReading) {
  QTemporaryDir dir;
  const QString path = dir.filePath("a.log");
  const JobSettings settings{"plu-import", "ceny.csv", QByteArray(64, 'b'), "merge", true, false, {}};
  {
    JobLog log;
    ASSERT_TRUE(log.Create(path, nullptr));
    log.JobLine(settings);
    log.Line({0, 1}, 5, LogEvent::Verified);
  }
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::Append));
  // Writes a line without its newline, as if the write had stopped midway.
  file.write("2026-12-13T05:00:00\t1:T1\t7\tveri");  // cut off by a power failure
  file.close();
  // Two more runs each append a job line and one verified record. The first must end the cut line
  // before writing its own.
  for (int run = 0; run < 2; ++run) {
    JobLog log;
    ASSERT_TRUE(log.Append(path, nullptr));
    log.JobLine(settings);
    log.Line({0, 1}, 8 + run, LogEvent::Verified);
  }
  QString why;
  const auto state = ReadResumeState(path, &why);
  ASSERT_TRUE(state) << qPrintable(why);
  // PLU 5, 8 and 9 are finished, while the cut line for 7 does not count.
  EXPECT_EQ(state->FinishedCount(), 3);
  EXPECT_FALSE(state->Finished({0, 1}, "plu", 7));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.readAll().contains("\tveri\n# job plu-import"));

  struct Bad {
    QByteArray bytes;
    const char* reason;
  };
  // Each bad file must be refused with a reason naming the problem. A file with no line end is
  // judged without reading it all.
  const Bad bad[] = {
      {"not a log\nat all\n", "line 1"},
      // A log of the windows from before job lines: no file hash to check it against.
      {"2026-12-01T10:00:01\t1:T1\t1\tverified\n", "log from an older version"},
      // Megabytes without a line end are no log, and are not read whole to find that out.
      {QByteArray(300 * 1024, 'x'), "line 1 is not a job log line"},
  };
  for (const Bad& b : bad) {
    QFile other(dir.filePath("b.log"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write(b.bytes);
    other.close();
    EXPECT_FALSE(ReadResumeState(other.fileName(), &why).has_value());
    EXPECT_TRUE(why.contains(b.reason)) << qPrintable(why);
  }
}

TEST(JobLogTest, ResumeIsRefusedForAnotherJobFileModeVerifyOrADryRun) {
  const JobSettings now{"plu-import", "ceny.csv", QByteArray(64, 'c'), "merge", true, false, "1:T1"};
  struct Case {
    const char* name;
    std::function<void(JobSettings&)> change;
    const char* reason;  // empty: accepted
  };
  // Only a change of target scales is accepted. Another kind, file hash, mode, verify setting or
  // dry run each refuses the resume with its own reason.
  const Case cases[] = {
      {"same job", [](JobSettings&) {}, ""},
      {"other targets", [](JobSettings& s) { s.scales = "1:T1-T5"; }, ""},
      {"restore log", [](JobSettings& s) { s.kind = "restore"; }, "another job"},
      {"edited file", [](JobSettings& s) { s.sha256 = QByteArray(64, 'd'); }, "changed since"},
      {"replace", [](JobSettings& s) { s.mode = "replace"; }, "mode replace"},
      {"no verify", [](JobSettings& s) { s.verify = false; }, "verify off"},
      {"dry run", [](JobSettings& s) { s.dryRun = true; }, "dry run"},
      {"older version", [](JobSettings& s) { s.sha256.clear(); }, "log from an older version"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JobSettings logged = now;
    c.change(logged);
    // Through the job line, as a log holds it.
    const auto read = JobSettings::Parse("# " + logged.Text() + " started 2026-12-13T06:00:00");
    ASSERT_TRUE(read);
    const QString refusal = ResumeRefusal(*read, now);
    if (*c.reason == 0)
      EXPECT_EQ(refusal, QString());
    else
      EXPECT_TRUE(refusal.contains(c.reason)) << qPrintable(refusal);
  }
  // A file name with spaces, tabs and "=" stays one word of the job line.
  JobSettings odd = now;
  // A space, a tab and "=" in the file name must not split it or break the key=value reading of
  // the job line.
  odd.file = "ceny tygodnia\t=1.csv";
  EXPECT_EQ(JobSettings::Parse(odd.Text())->file, odd.file);
}

TEST(JobLogTest, ShellQuotingThatAShellReadsBack) {
  struct Case {
    const char* word;
    const char* quoted;
  };
  // Plain words stay unquoted. Spaces and shell characters go in single quotes, a quote becomes
  // '\'' and control characters use the $'…' form. The empty word is ''.
  const Case cases[] = {
      {"/data/ceny.csv", "/data/ceny.csv"},
      {"moje ceny.csv", "'moje ceny.csv'"},
      {"it's", "'it'\\''s'"},
      {"Łódź $HOME `x`", "'Łódź $HOME `x`'"},
      {"a\tb", "$'a\\tb'"},
      {"it's\n\x1b", "$'it\\'s\\n\\x1b'"},
      {"", "''"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ShellQuoted(QString::fromUtf8(c.word)), QString::fromUtf8(c.quoted)) << c.quoted;
    // bash reads it back as the word.
    QProcess bash;
    // bash prints the quoted word with printf %s, so the output must equal the original bytes
    // exactly.
    bash.start("bash", {"-c", "printf %s " + ShellQuoted(QString::fromUtf8(c.word))});
    ASSERT_TRUE(bash.waitForFinished(10000));
    EXPECT_EQ(bash.readAllStandardOutput(), QByteArray(c.word));
  }
}

TEST(JobLogTest, DefaultNameSitsNextToThePriceFile) {
  const QDateTime when(QDate(2026, 3, 7), QTime(8, 5, 9));
  // The log name is the price file's base name plus a date-time stamp, placed in the same folder.
  EXPECT_EQ(DefaultLogPath("/data/ceny.csv", when), QStringLiteral("/data/ceny-20260307-080509.log"));
}

}  // namespace
