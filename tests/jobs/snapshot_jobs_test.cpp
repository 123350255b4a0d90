// Snapshot, live compare and restore on the simulated controller, checked in the scales' memory.
#include <QDir>
#include <QTemporaryDir>

#include "jobs/snapshot_file.h"
#include "jobs/snapshot_jobs.h"
#include "link/access_io_device.h"
#include "plu/plu_record.h"
#include "sim/demo_shop.h"
#include "support/sim_fixture.h"

namespace {

constexpr ScaleTarget kSource{0, 7};
constexpr ScaleTarget kTarget{2, 140};  // another channel, the S side

// Payload bytes a read shows and a write carries back, per record type and row.
bool Carried(std::uint8_t type, int row, int byte) {
  // Byte numbers count from the payload's start. CarriedBits in snapshot_test counts frame bytes,
  // 10 more, so its byte 41 of PLU row 0 is byte 31 here. Text records carry bytes 0 to 23,
  // barcodes 12 bytes, keys 2, and PLU rows not listed carry only their text.
  if (type == REC_PLU) {
    if (byte < 24) return true;
    if (row == 0) return byte != 31;  // the flags byte, checked under its mask below
    if (row == 1) return (byte >= 24 && byte <= 26) || (byte >= 28 && byte <= 30);
    if (row == 3) return byte >= 28 && byte <= 30;
    return false;
  }
  if (type == REC_BARCODE) return byte < 12;
  if (type == REC_KEY) return byte < 2;
  return byte < 24;  // header lines and group names
}

class SnapshotJobsTest : public SimTest {
 protected:
  void SetUp() override {
    SimTest::SetUp();
    // The demo shop provides the scales at {0, 2} and {0, 5} that Small and the restores use.
    sim::LoadDemoShop(bus->Network());
  }

  // Every restorable record of the scale, byte p of row r of entry i holding (i + p + 31 r) mod 256
  // (plus seed): over the records every byte place takes every value.
  sim::Scale& FillEveryByte(ScaleTarget at, int seed = 0) {
    sim::Scale& scale = bus->Network().Add(at.channel, at.address);
    for (const SectionInfo& info : SnapshotSections()) {
      // Sections without a write, the receipt ones, are left untouched, as a restore never writes
      // them.
      if (!info.write) continue;
      const std::uint8_t type = ::Info(info.read).recordType;
      for (int i = 0; i < info.count; ++i)
        for (int r = 0; r < info.rows; ++r) {
          std::vector<std::uint8_t> payload(sim::RecordSize(type));
          // Entry 0, row 1, byte 0 holds 31. The target's seed of 100 shifts every byte, so a byte
          // a restore failed to carry would still differ from the source.
          for (std::size_t p = 0; p < payload.size(); ++p) payload[p] = static_cast<std::uint8_t>(seed + i + p + 31 * r);
          scale.Write(type, i, r, payload);
        }
    }
    return scale;
  }

  Snapshot Read(ScaleTarget at, const SnapshotPlan& plan, ScaleResult* result = nullptr) {
    // The engine is given the plan's exchange count before any read starts; Restore does the same
    // with its planned count.
    engine.Begin(plan.Exchanges());
    SnapshotCollector collector;
    const ScaleResult r = ReadScale(engine, at, plan, collector);
    EXPECT_EQ(r.outcome, ScaleOutcome::Done);
    if (result) *result = r;
    // CompareSnapshots ignores the info, as snapshot_test shows, so the fixed time matters only
    // when a snapshot is saved.
    collector.snapshot.info = {QDateTime(QDate(2026, 12, 13), QTime(6, 0), Qt::UTC), ScaleOf(at), SnapshotToolVersion()};
    return collector.snapshot;
  }

  std::vector<ScaleResult> Restore(const Snapshot& s, ScaleTarget to, RestoreOptions options = {},
                                           JobLog* log = nullptr, const ResumeState* resume = nullptr) {
    engine.Begin(PlannedRestoreExchanges(s, options, 1));
    return RunRestore(engine, {to}, s, options, log, resume);
  }

  // A small snapshot of the demo scale 1:T2: PLU 1 to 3 and the tables.
  Snapshot Small() {
    // PLU 1 to 3 and every table. That is 3 × 9 + 114 exchanges to read, and 3 × 18 + 114 × 2 to
    // restore with verification.
    SnapshotPlan plan = FullScalePlan(1, 3, false);
    return Read({0, 2}, plan);
  }

  JobEngine engine;
};

TEST_F(SnapshotJobsTest, SnapshotRestoredOnAnotherScaleComparesTheSame) {
  const sim::Scale& source = FillEveryByte(kSource);
  const SnapshotPlan plan = FullScalePlan(0, kMaxPluNr, false);
  ScaleResult read;
  const Snapshot taken = Read(kSource, plan, &read);
  // 9123 = 1001 PLU × 9 rows + 6 + 4 + 40 + 64 table records, one exchange per row read.
  EXPECT_EQ(bus->ExchangeCount(), 9123);
  EXPECT_EQ(read.read, 1001 + 6 + 4 + 40 + 64);

  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("scale.json"));
  ASSERT_TRUE(SaveSnapshot(path, taken));
  const auto loaded = LoadSnapshot(path, nullptr);
  ASSERT_TRUE(loaded);

  const sim::Scale& target = FillEveryByte(kTarget, 100);
  const auto results = Restore(*loaded, kTarget);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].outcome, ScaleOutcome::Done);
  EXPECT_EQ(results[0].verified, read.read);
  // Reading the target back with the same plan must find no difference anywhere, not only in the
  // records the restore counted.
  EXPECT_EQ(CompareSnapshots(taken, Read(kTarget, plan)), std::vector<SnapshotDifference>{});

  // In the scales' memory: every byte a read shows is the source's.
  for (const SectionInfo& info : SnapshotSections()) {
    if (!info.write) continue;
    const std::uint8_t type = ::Info(info.read).recordType;
    for (int i = 0; i < info.count; ++i)
      for (int r = 0; r < info.rows; ++r) {
        const auto a = source.Read(type, i, r), b = target.Read(type, i, r);
        for (std::size_t p = 0; p < a.size(); ++p) {
          if (Carried(type, r, static_cast<int>(p))) {
            ASSERT_EQ(a[p], b[p]) << info.name << " " << i << "/" << r << "/" << p;
          }
        }
        if (type == REC_PLU && r == 0) {
          // Only the mask's bits come across: a source byte of 0xFF leaves the target at 0xB1,
          // whatever it held before.
          ASSERT_EQ(b[31], a[31] & 0xB1) << i;
        }
      }
  }
}

TEST_F(SnapshotJobsTest, LiveCompareReadsTheRecordsOfTheFileAndNamesTheField) {
  Snapshot file = Small();
  file.sections.erase(SnapshotSection::Groups);
  // Dropping groups and all but three keys shrinks the plan built from the file. The count below
  // checks it: 3 × 9 PLU rows, 6 header lines, 4 barcodes, 3 keys and no groups.
  file.sections[SnapshotSection::Keys].resize(3);
  bus->ClearLog();
  const int before = bus->ExchangeCount();
  // Changing the first payload byte of PLU 2's row 0 changes only its first text character.
  // Exactly one field, Text0, then differs, with the live value on the right.
  std::vector<std::uint8_t> row = bus->Network().Find(0, 2)->Read(REC_PLU, 2, 0);
  row[0] = 'X';
  bus->Network().Find(0, 2)->Write(REC_PLU, 2, 0, row);

  const Snapshot live = Read({0, 2}, PlanOf(file));
  EXPECT_EQ(bus->ExchangeCount() - before, 3 * 9 + 6 + 4 + 3);
  const auto d = CompareSnapshots(file, live);
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].section, SnapshotSection::Plu);
  EXPECT_EQ(d[0].index, 2);
  EXPECT_EQ(d[0].field, QStringLiteral("Text0"));
  EXPECT_TRUE(d[0].right.startsWith(QLatin1Char('X')));
}

TEST_F(SnapshotJobsTest, ASnapshotCutShortLeavesNoFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("scale.json"));
  struct Case {
    const char* what;
    std::function<void()> arrange;
    ScaleOutcome outcome;
    SnapshotSection section;
    int record;
  };
  // The cancel comes when progress reaches 100. PLU 0 to 10 take 99 exchanges, so the 100th is the
  // first of PLU 11 and the read stops there. For the silence, 1001 × 9 PLU and 6 header exchanges
  // come first, and the offset 2 lands on barcode record 2.
  const Case cases[] = {
      {"cancelled", [&] { engine.SetProgress([&](const JobProgress& p) { if (p.done == 100) engine.Cancel(); }); },
       ScaleOutcome::Cancelled, SnapshotSection::Plu, 11},
      {"silent", [&] { SilenceFrom(bus->ExchangeCount() + 9009 + 6 + 2, 0, 2); }, ScaleOutcome::NotAnswered, SnapshotSection::Barcode, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.arrange();
    const SnapshotPlan plan = FullScalePlan(0, kMaxPluNr, false);
    engine.Begin(plan.Exchanges());
    ScaleResult result;
    {
      SnapshotWriter writer(path);
      ASSERT_TRUE(writer.begin({QDateTime::currentDateTimeUtc(), ScaleOf({0, 2}), SnapshotToolVersion()}));
      result = ReadScale(engine, {0, 2}, plan, writer);
    }
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.section, QLatin1String(Info(c.section).name));
    EXPECT_EQ(result.record, c.record);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    // Clears the cancel callback and the bus's request hook, so the next case starts with a scale
    // that answers.
    engine.SetProgress(nullptr);
    bus->onRequest = nullptr;
  }
}

TEST_F(SnapshotJobsTest, VerifyNamesTheFieldAScaleKeptWrong) {
  const Snapshot s = Small();
  // The target keeps bit 0 of the header line 4's first byte wrong.
  bus->Network().Find(0, 5)->GarbleStore(REC_HEADER, 4, 0, 0);
  // Restoring only header and keys keeps the counts small: 6 + 64 written, and one header line
  // fails its read back.
  const auto results = Restore(s, {0, 5}, {.sections = {SnapshotSection::Header, SnapshotSection::Keys}});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].outcome, ScaleOutcome::Differs);
  EXPECT_EQ(results[0].written, 6 + 64);
  EXPECT_EQ(results[0].verified, 6 + 64 - 1);
  ASSERT_EQ(results[0].differences.size(), 1u);
  EXPECT_EQ(results[0].differences[0].section, QStringLiteral("header"));
  EXPECT_EQ(results[0].differences[0].record, 4);
  EXPECT_EQ(results[0].differences[0].fields, QStringList{QStringLiteral("text")});
  // The compare's table lists it as a field of header line 4, the file's value on the left.
  const auto table = SnapshotDifferencesOf(results[0]);
  ASSERT_EQ(table.size(), 1u);
  EXPECT_EQ(table[0].section, SnapshotSection::Header);
  EXPECT_EQ(table[0].index, 4);
  EXPECT_EQ(table[0].field, QStringLiteral("text"));
  EXPECT_EQ(table[0].left, s.sections.at(SnapshotSection::Header)[4].values[0]);
  EXPECT_NE(table[0].right, table[0].left);
}

TEST_F(SnapshotJobsTest, NoVerifyOnlyWritesAndASilentScaleStopsAtItsRecord) {
  const Snapshot s = Small();
  bus->ClearLog();
  const int before = bus->ExchangeCount();
  // An empty sections list restores every restorable section. With verify off each record takes
  // one write and no read back.
  auto results = Restore(s, {0, 5}, {.sections = {}, .verify = false});
  EXPECT_EQ(results[0].outcome, ScaleOutcome::Done);
  EXPECT_EQ(bus->ExchangeCount() - before, 3 * 9 + 6 + 4 + 40 + 64);
  for (const auto& ex : bus->Log()) EXPECT_EQ(ex.request.command, CMD_WRITE);

  // Goes silent on the 2nd exchange of the 3rd header line (write, read back per line).
  SilenceFrom(bus->ExchangeCount() + 2 * 9 * 3 + 2 * 2 + 1, 0, 5);
  results = Restore(s, {0, 5});
  EXPECT_EQ(results[0].outcome, ScaleOutcome::NotAnswered);
  EXPECT_EQ(results[0].section, QStringLiteral("header"));
  EXPECT_EQ(results[0].record, 2);
  EXPECT_EQ(results[0].verified, 3 + 2);
}

// The scale's memory, as far as a restore writes it.
std::vector<std::vector<std::uint8_t>> Memory(const sim::Scale& scale, const Snapshot& s) {
  std::vector<std::vector<std::uint8_t>> out;
  for (const auto& [section, records] : s.sections)
    for (const SnapshotRecord& r : records)
      for (int row = 0; row < Info(section).rows; ++row)
        out.push_back(scale.Read(::Info(Info(section).read).recordType, r.index, row));
  return out;
}

TEST_F(SnapshotJobsTest, RestoreResumedAfterADeviceFailureEndsAsAnUninterruptedOne) {
  const Snapshot s = Small();
  // 3 PLU (18 exchanges each), then 114 entries of 2 exchanges each.
  const int total = 3 * 18 + 114 * 2;
  const int read = bus->ExchangeCount();
  Restore(s, {0, 5});
  ASSERT_EQ(bus->ExchangeCount() - read, total);
  const auto uninterrupted = Memory(*bus->Network().Find(0, 5), s);

  // Fault points sit at the very start, inside PLU 1, at the PLU borders 18 and 54, inside PLU 3,
  // just inside the tables, deep in them, and at the last exchange.
  for (int k : {0, 5, 18, 40, 54, 55, 100, total - 1}) {
    SCOPED_TRACE(k);
    // A new controller and a freshly loaded demo shop give each fault point the same starting
    // memory as the uninterrupted run.
    PlugNewController();
    sim::LoadDemoShop(bus->Network());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("restore.log"));
    JobSettings settings{"restore", "t2.json", QByteArray(64, 'a'), "plu,header,barcode,groups,keys", true, false, {}};
    {
      JobLog log;
      ASSERT_TRUE(log.Create(path, nullptr));
      // The log opens with the job's settings. ReadResumeState returns them, and ResumeRefusal
      // compares them with the resumed job's.
      log.JobLine(settings);
      bus->InjectFault(k, sim::Fault::Vanish);
      // The vanished device surfaces as a DeviceFailure exception, not as a result. The log keeps
      // what was verified before it.
      EXPECT_THROW(Restore(s, {0, 5}, {}, &log), DeviceFailure);
    }
    bus->ClearFaults();
    QString why;
    const auto points = ReadResumeState(path, &why);
    ASSERT_TRUE(points) << why.toStdString();
    EXPECT_EQ(ResumeRefusal(points->settings, settings), QString());
    const int before = bus->ExchangeCount();
    JobLog log;
    // Append adds to the log the failed run left, keeping its lines, instead of creating a new
    // one.
    ASSERT_TRUE(log.Append(path, nullptr));
    const auto results = Restore(s, {0, 5}, {}, &log, &*points);
    EXPECT_EQ(results[0].outcome, ScaleOutcome::Done);
    EXPECT_EQ(Memory(*bus->Network().Find(0, 5), s), uninterrupted);
    // What was verified before the failure is not written again.
    const int verifiedBefore = k < 54 ? k / 18 * 18 : 54 + (k - 54) / 2 * 2;
    EXPECT_EQ(bus->ExchangeCount() - before, total - verifiedBefore);
  }
}

TEST_F(SnapshotJobsTest, ResumeRefusesTheLogOfAnotherJob) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("import.log"));
  const JobSettings restore{"restore", "t2.json", QByteArray(64, 'a'), "plu", true, false, {}};
  // The copy differs only in kind and mode, and the refusal must name another job.
  JobSettings import = restore;
  import.kind = "plu-import";
  import.mode = "merge";
  {
    JobLog log;
    ASSERT_TRUE(log.Create(path, nullptr));
    log.JobLine(import);
    log.Line({0, 1}, 3, LogEvent::Verified);
  }
  QString why;
  const auto state = ReadResumeState(path, &why);
  ASSERT_TRUE(state) << why.toStdString();
  EXPECT_TRUE(ResumeRefusal(state->settings, restore).contains(QLatin1String("another job")));
}

}  // namespace
