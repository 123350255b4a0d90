// tarvix-cli snapshot, compare and restore run as processes on the demo shop.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>

#include "jobs/snapshot_file.h"
#include "support/cli_run.h"

namespace {

// TARVIX_CLI is a string-literal macro naming the program under test. Every run goes through
// RunCli, whose result the tests read as exit code, output, error text and, with --json, the
// output parsed by Json().
CliRun Cli(const QStringList& args) { return RunCli(QStringLiteral(TARVIX_CLI), args); }

// Each test gets a fresh temporary directory that goes away with the fixture. In() names a file
// inside it, so runs never see each other's files.
class SnapshotCliTest : public ::testing::Test {
 protected:
  QString In(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  QTemporaryDir dir;
};

TEST_F(SnapshotCliTest, SnapshotCompareRestore) {
  const CliRun snap = Cli({"snapshot", "--demo", "--scale", "1:T2", "-o", In("t2.json")});
  ASSERT_EQ(snap.exitCode, 0) << qPrintable(snap.err);
  // 1115 is every record of a full scale: 1001 PLU, 6 header lines, 4 barcodes, 40 groups and 64
  // keys.
  EXPECT_EQ(snap.out, QStringLiteral("1:T2: 1115 records in %1\n").arg(In("t2.json")));
  QStringList errors;
  const auto file = LoadSnapshot(In("t2.json"), &errors);
  ASSERT_TRUE(file) << qPrintable(errors.join('\n'));
  // The file stores the scale as channel 1, side T, number 2, the form the command line writes as
  // 1:T2.
  EXPECT_EQ(file->info.scale, (SnapshotScale{1, QLatin1Char('T'), 2}));
  EXPECT_EQ(file->sections.at(SnapshotSection::Plu).size(), 1001u);
  // Receipts are read only with --with-receipts, so a plain snapshot has no such section.
  EXPECT_FALSE(file->sections.count(SnapshotSection::Receipts));

  const CliRun same = Cli({"compare", In("t2.json"), In("t2.json")});
  EXPECT_EQ(same.exitCode, 0);
  EXPECT_EQ(same.out, "No differences.\n");
  // Against the live demo scale the compare reads it afresh. Exit 0 and no differences show the
  // file matches the scale it was taken from.
  const CliRun live = Cli({"compare", In("t2.json"), "--demo", "--scale", "1:T2"});
  EXPECT_EQ(live.exitCode, 0) << qPrintable(live.err);
  EXPECT_EQ(live.out, "No differences.\n");

  // The demo's T5 differs from T2; a restore makes it the same.
  const CliRun other = Cli({"compare", In("t2.json"), "--demo", "--scale", "1:T5", "--json"});
  // Exit 3 marks differences found, and the JSON then says "same" is false.
  EXPECT_EQ(other.exitCode, 3);
  EXPECT_FALSE(other.Json().value("same").toBool());
  EXPECT_FALSE(other.Json().value("differences").toArray().isEmpty());
  const CliRun restore = Cli({"restore", In("t2.json"), "--demo", "--scale", "1:T5", "--json", "--log", In("r.log")});
  EXPECT_EQ(restore.exitCode, 0) << qPrintable(restore.err);
  const QJsonObject t5 = restore.Json().value("scales").toArray().at(0).toObject();
  EXPECT_EQ(t5.value("outcome").toString(), "done");
  EXPECT_EQ(t5.value("verified").toInt(), 1115);
  // A full read is 9123 exchanges: 1001 PLU at 9 rows each plus 114 table records. A verified
  // restore writes each row and reads it back, twice as many.
  EXPECT_EQ(restore.Json().value("exchanges").toInt(), 2 * 9123);
  EXPECT_TRUE(QFile::exists(In("r.log")));

  const CliRun some = Cli({"restore", In("t2.json"), "--demo", "--scale", "2:S3", "--sections", "header,keys", "--no-verify",
                           "--json", "--log", In("s.log")});
  EXPECT_EQ(some.exitCode, 0) << qPrintable(some.err);
  // With --no-verify each of the 6 header lines and 64 keys takes one write and no read back, 70
  // exchanges.
  EXPECT_EQ(some.Json().value("exchanges").toInt(), 6 + 64);
  EXPECT_EQ(some.Json().value("sections").toArray(), QJsonArray({"header", "keys"}));
}

// A signal during a live compare stops it as it stops every job: exit 3, an error of kind
// "cancelled", and where the read stopped.
TEST_F(SnapshotCliTest, AnInterruptedLiveCompareSaysSo) {
  ASSERT_EQ(Cli({"snapshot", "--demo", "--scale", "1:T2", "-o", In("t2.json")}).exitCode, 0);
  for (const bool json : {true, false}) {
    SCOPED_TRACE(json ? "json" : "text");
    // --demo-latency-ms 2 stretches 9123 exchanges to about 18 s, long enough for the signal at
    // 1.5 s to land mid-read.
    QStringList args{"compare", In("t2.json"), "--demo", "--demo-latency-ms", "2", "--scale", "1:T2"};
    if (json) args << "--json";
    QProcess cli;
    cli.start(QStringLiteral(TARVIX_CLI), args);
    ASSERT_TRUE(cli.waitForStarted());
    QTest::qWait(1500);  // well into the 18 s of reads
    ::kill(static_cast<pid_t>(cli.processId()), SIGINT);
    ASSERT_TRUE(cli.waitForFinished(20000));
    EXPECT_EQ(cli.exitCode(), 3);
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    if (json) {
      const QJsonObject o = QJsonDocument::fromJson(cli.readAllStandardOutput()).object();
      EXPECT_EQ(o.value("error").toObject().value("kind").toString(), "cancelled") << qPrintable(err);
      EXPECT_EQ(o.value("read").toObject().value("outcome").toString(), "cancelled");
      EXPECT_FALSE(o.value("same").toBool());
    } else {
      const QString out = QString::fromUtf8(cli.readAllStandardOutput());
      // The record reached depends on timing, so only the text around it is checked.
      EXPECT_TRUE(out.contains("1:T2: cancelled at plu ") && out.contains("; nothing compared")) << qPrintable(out);
    }
  }
}

TEST_F(SnapshotCliTest, ReceiptsOnlyWhenAskedAndNeverRestored) {
  const CliRun snap = Cli({"snapshot", "--demo", "--scale", "1:T1", "--plu", "1-3", "--with-receipts", "-o", In("r.json"), "--json"});
  ASSERT_EQ(snap.exitCode, 0) << qPrintable(snap.err);
  // Three PLU at 9 exchanges each and the 114 table records, then the two receipt sections at 1025
  // and 1261 exchanges. The second matches the 1261 Operations records checked below.
  EXPECT_EQ(snap.Json().value("exchanges").toInt(), 3 * 9 + 6 + 4 + 40 + 64 + 1025 + 1261);
  const auto file = LoadSnapshot(In("r.json"), nullptr);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->sections.at(SnapshotSection::Operations).size(), 1261u);

  const CliRun restore = Cli({"restore", In("r.json"), "--demo", "--scale", "1:T2", "--json", "--log", In("r.log")});
  EXPECT_EQ(restore.exitCode, 0) << qPrintable(restore.err);
  // The restore lists only the five sections it writes. The receipt sections in the file are
  // passed over, not refused.
  EXPECT_EQ(restore.Json().value("sections").toArray(), QJsonArray({"plu", "header", "barcode", "groups", "keys"}));
}

TEST_F(SnapshotCliTest, ExitCodes) {
  ASSERT_EQ(Cli({"snapshot", "--demo", "--scale", "1:T2", "--plu", "5", "-o", In("ok.json")}).exitCode, 0);
  QFile ok(In("ok.json"));
  ASSERT_TRUE(ok.open(QIODevice::ReadOnly));
  QFile bad(In("bad.json"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  // Puts a 9 in front of the VAT digit, giving a number past 3 that the parser refuses.
  bad.write(ok.readAll().replace("\"VAT\":", "\"VAT\":9"));
  bad.close();
  // Makes one file with no section at all and one whose PLU section exists but is empty. Restore
  // refuses both, the second even when only plu is asked.
  Snapshot empty;
  empty.info = {QDateTime(QDate(2026, 12, 13), QTime(6, 0), Qt::UTC), {1, QLatin1Char('T'), 2}, "tarvix"};
  ASSERT_TRUE(SaveSnapshot(In("empty.json"), empty));
  empty.sections[SnapshotSection::Plu] = {};
  ASSERT_TRUE(SaveSnapshot(In("empty-plu.json"), empty));
  // Each case gives a name, the arguments, the expected exit code, then one or two texts the run
  // must print. Exit 1 follows a controller failure, 2 a refused command line or file, 3 a scale
  // that does not answer. A compare stops at plu 5 because ok.json holds only PLU 5. A full
  // snapshot of the absent scale stops at plu 0, its first record.
  ExpectCliOutcomes(QStringLiteral(TARVIX_CLI), {
      {"absent scale", {"snapshot", "--demo", "--scale", "1:T30", "-o", In("cut.json")}, 3, "",
       "1:T30: not answered at plu 0; no file written"},
      {"unplugged", {"snapshot", "--demo", "--scale", "1:T2", "-o", In("cut.json"), "--demo-unplug-at", "50"}, 1,
       "controller failure"},
      {"two scales", {"snapshot", "--demo", "--scale", "1:T1-T2", "-o", In("cut.json")}, 2, "one scale"},
      {"no output", {"snapshot", "--demo", "--scale", "1:T2"}, 2, "-o FILE"},
      {"bad range", {"snapshot", "--demo", "--scale", "1:T2", "--plu", "5-1001", "-o", In("cut.json")}, 2, "--plu"},
      {"folder missing", {"snapshot", "--demo", "--scale", "1:T2", "-o", In("no/cut.json")}, 2, "cannot write"},
      {"bad file", {"compare", In("ok.json"), In("bad.json")}, 2, "field VAT: not a number from 0 to 3"},
      {"one file only", {"compare", In("ok.json")}, 2, "two snapshot files"},
      {"absent scale to compare", {"compare", In("ok.json"), "--demo", "--scale", "1:T30"}, 3, "",
       "1:T30: not answered at plu 5; nothing compared"},
      {"bad file to restore", {"restore", In("bad.json"), "--demo", "--scale", "1:T5"}, 2, "line 8: plu record 1"},
      {"receipts asked", {"restore", In("ok.json"), "--demo", "--scale", "1:T5", "--sections", "receipts"}, 2,
       "not one of plu,header,barcode,groups,keys"},
      {"not a restore log", {"restore", In("ok.json"), "--demo", "--scale", "1:T5", "--resume", In("ok.json")}, 2,
       "is not a job log line"},
      {"absent scale to restore", {"restore", In("ok.json"), "--demo", "--scale", "1:T5,1:T30", "--log", In("x.log")}, 3,
       "to go on: tarvix-cli restore", "\n1:T30   not answered at plu 5:"},
      {"to every scale that answers", {"restore", In("ok.json"), "--demo", "--scale", "answering"}, 2,
       "\"answering\" is not taken"},
      {"nothing to write", {"restore", In("empty.json"), "--demo", "--scale", "1:T5"}, 2,
       "holds no record in the sections to write"},
      {"nothing in the sections asked", {"restore", In("empty-plu.json"), "--demo", "--scale", "1:T5", "--sections", "plu"},
       2, "holds no record in the sections to write"},
  });
  // No snapshot cut short left a file, nor a temporary one.
  EXPECT_EQ(QDir(dir.path()).entryList({"*.json*"}, QDir::Files | QDir::Hidden), QStringList({"bad.json", "empty-plu.json", "empty.json", "ok.json"}));
}

TEST_F(SnapshotCliTest, RestoreResumedAfterAnUnpluggedController) {
  // Three PLU keep the restore short: 3 × 18 + 114 × 2 exchanges in all.
  ASSERT_EQ(Cli({"snapshot", "--demo", "--scale", "1:T2", "--plu", "1-3", "-o", In("s.json")}).exitCode, 0);
  // 18 exchanges per PLU: unplugged while writing PLU 3, after PLU 1 and 2 were verified.
  const CliRun cut = Cli({"restore", In("s.json"), "--demo", "--scale", "1:T5", "--log", In("r.log"), "--demo-unplug-at", "40"});
  // Exit 1 is the controller failure. The log written up to then holds PLU 1 and 2 as verified.
  EXPECT_EQ(cut.exitCode, 1);
  const CliRun resumed = Cli({"restore", In("s.json"), "--demo", "--scale", "1:T5", "--resume", In("r.log"), "--json"});
  EXPECT_EQ(resumed.exitCode, 0) << qPrintable(resumed.err);
  const QJsonObject t5 = resumed.Json().value("scales").toArray().at(0).toObject();
  // resumed_after 2 is the last verified record in the log, so only PLU 3 and the 114 table
  // records are done again. That is 115 verified, each written and read back: 2 × 123 exchanges.
  EXPECT_EQ(t5.value("resumed_after").toInt(), 2);
  EXPECT_EQ(t5.value("verified").toInt(), 1 + 6 + 4 + 40 + 64);
  EXPECT_EQ(resumed.Json().value("exchanges").toInt(), 2 * (9 + 6 + 4 + 40 + 64));
  QFile log(In("r.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QByteArray text = log.readAll();
  // Log lines are tab-separated: scale, record index, event, section. "# resumed from" marks where
  // the second run appended, and keys record 63, the last of 64, shows it reached the end.
  EXPECT_TRUE(text.contains("\t1:T5\t2\tverified\tplu\n"));
  EXPECT_TRUE(text.contains("# resumed from "));
  EXPECT_TRUE(text.contains("\t1:T5\t63\tverified\tkeys\n"));
}

}  // namespace
