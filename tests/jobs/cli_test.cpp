// tarvix-cli run as a process on the demo shop: each subcommand and each exit code.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/stat.h>

#include "support/cli_run.h"

namespace {

// Runs the tool at the TARVIX_CLI path as a child process. The result holds its exit code, output,
// error text and parsed JSON.
CliRun Cli(const QStringList& args) { return RunCli(QStringLiteral(TARVIX_CLI), args); }

// A failed ASSERT here returns from this helper only; the calling test is marked failed but goes
// on.
void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// An absent scale gives an empty object, so the lookups that follow read 0 or an empty string and
// fail as expectations rather than crashing.
QJsonObject ScaleEntry(const QJsonObject& result, const QString& name) {
  for (const QJsonValue& v : result.value("scales").toArray())
    if (v.toObject().value("scale").toString() == name) return v.toObject();
  return {};
}

// Declared here for the tests above its definition further down.
QByteArray ReadAll(const QString& path);

class CliTest : public ::testing::Test {
 protected:
  // Each test gets its own temporary folder, which is removed with the fixture.
  QString In(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  QTemporaryDir dir;
};

TEST_F(CliTest, ScanListsTheScalesThatAnswer) {
  const CliRun t = Cli({"scan", "--demo"});
  EXPECT_EQ(t.exitCode, 0) << qPrintable(t.err);
  // A plain scan lists T terminals only, in channel order, and counts all 124 of them.
  EXPECT_TRUE(t.out.startsWith("1:T1\n1:T2\n1:T5\n2:T1\n"));
  EXPECT_FALSE(t.out.contains(":S"));
  EXPECT_TRUE(t.out.contains("8 of 124 scales answered"));

  const CliRun both = Cli({"scan", "--demo", "--both-sides", "--json"});
  EXPECT_EQ(both.exitCode, 0);
  const QJsonArray answering = both.Json().value("answering").toArray();
  EXPECT_TRUE(answering.contains("2:S3"));
  EXPECT_TRUE(answering.contains("4:S1"));
  // --both-sides probes the S side as well: 2 × 124 = 248.
  EXPECT_EQ(both.Json().value("probed").toInt(), 248);
}

TEST_F(CliTest, ExportThenImportWritesNothing) {
  const CliRun ex = Cli({"plu", "export", "--demo", "--scale", "1:T2", "--plu", "0-20", "--skip-blank", "-o", In("p.csv")});
  ASSERT_EQ(ex.exitCode, 0) << qPrintable(ex.err);
  QFile file(In("p.csv"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  // The export starts with a UTF-8 byte order mark, separates fields by semicolons, ends lines
  // with CR LF and writes a blank field as a quoted space.
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBFplu;name;desc1;"));
  EXPECT_TRUE(bytes.contains("\r\n2;Kiełbasa śląska;wędliny;\" \";"));

  const CliRun im = Cli({"plu", "import", In("p.csv"), "--demo", "--scales", "1:T2", "--json", "--log", In("p.log")});
  EXPECT_EQ(im.exitCode, 0) << qPrintable(im.err);
  const QJsonObject scale = ScaleEntry(im.Json(), "1:T2");
  // Importing the file just exported changes nothing: all 6 records read as unchanged and none are
  // written.
  EXPECT_EQ(scale.value("outcome").toString(), "done");
  EXPECT_EQ(scale.value("written").toInt(), 0);
  EXPECT_EQ(scale.value("unchanged").toInt(), 6);
  EXPECT_TRUE(QFile::exists(In("p.log")));
}

TEST_F(CliTest, ExportOfChosenColumns) {
  // Column names match regardless of case, and nazwa is taken for name, so the header comes out as
  // plu;name;price.
  const CliRun two = Cli({"plu", "export", "--demo", "--scale", "1:T2", "--columns", "plu,nazwa,Price", "-o", In("c.csv"),
                          "--json"});
  ASSERT_EQ(two.exitCode, 0) << qPrintable(two.err);
  EXPECT_EQ(two.Json().value("exchanges").toInt(), 1001);  // row 0 of PLU 0 to 1000
  EXPECT_TRUE(ReadAll(In("c.csv")).startsWith("\xEF\xBB\xBFplu;name;price\r\n0;\" \";0,00\r\n"));
  const CliRun offer = Cli({"plu", "export", "--demo", "--scale", "1:T2", "--columns", "name,offer", "-o", In("o.csv"),
                            "--json"});
  // The offer column needs a second row per PLU, so each of the 1001 PLUs costs two exchanges.
  EXPECT_EQ(offer.Json().value("exchanges").toInt(), 2002);
  const CliRun bad = Cli({"plu", "export", "--demo", "--scale", "1:T2", "--columns", "name,kolor", "-o", In("b.csv")});
  EXPECT_EQ(bad.exitCode, 2);
  // An unknown column ends with exit 2 before any file is made.
  EXPECT_TRUE(bad.err.contains("\"kolor\" is not a column")) << qPrintable(bad.err);
  EXPECT_FALSE(QFile::exists(In("b.csv")));
}

TEST_F(CliTest, ExitCodes) {
  Write(In("ok.csv"), "plu;nazwa;cena\n1;Schab;25,49\n9;Nowy towar;1\n");
  Write(In("bad.csv"), "plu;nazwa;cena\n1;Schab;25,49\n2;Kiełbasa;12,345\n");
  // Here exit 0 is a finished job, 1 a controller failure, 2 a bad file, target or option, and 3 a
  // scale that did not answer.
  ExpectCliOutcomes(QStringLiteral(TARVIX_CLI), {
      {"import done", {"plu", "import", In("ok.csv"), "--demo", "--scales", "1:T1-T2"}, 0, ""},
      {"absent scale", {"plu", "import", In("ok.csv"), "--demo", "--scales", "1:T1,1:T3,1:T2"}, 3,
       "to go on: tarvix-cli plu import", "\n1:T3    not answered at PLU 1:"},
      {"bad file", {"plu", "import", In("bad.csv"), "--demo", "--scales", "1:T1"}, 2, "line 3, column 3 (cena)"},
      {"bad targets", {"plu", "import", In("ok.csv"), "--demo", "--scales", "1:T40"}, 2, "terminal 40"},
      {"no file", {"plu", "import", In("none.csv"), "--demo", "--scales", "1:T1"}, 2, "cannot read"},
      {"export of an absent scale", {"plu", "export", "--demo", "--scale", "2:T9", "-o", In("x.csv")}, 3, "",
       "2:T9: not answered at PLU 0; no file written"},
      {"export without a file", {"plu", "export", "--demo", "--scale", "2:T1"}, 2, "-o FILE"},
      {"unknown option", {"scan", "--demo", "--fast"}, 2, "fast"},
      {"unknown subcommand", {"weigh"}, 2, "unknown subcommand"},
      {"controller unplugged", {"plu", "import", In("ok.csv"), "--demo", "--scales", "1:T1", "--demo-unplug-at", "5"},
       1, "controller failure: "},
  });
  EXPECT_FALSE(QFile::exists(In("x.csv")));
}

TEST_F(CliTest, ImportReportsEachScaleAndABadFileSendsNothing) {
  Write(In("ok.csv"), "plu;nazwa;cena\n1;Schab;25,49\n");
  const CliRun r = Cli({"plu", "import", In("ok.csv"), "--demo", "--scales", "1:T1,1:T3,1:T2", "--replace", "--json"});
  // One silent scale makes the whole run exit 3 even though the other two finished.
  EXPECT_EQ(r.exitCode, 3);
  const QJsonObject result = r.Json();
  EXPECT_EQ(ScaleEntry(result, "1:T1").value("verified").toInt(), 1);
  EXPECT_EQ(ScaleEntry(result, "1:T3").value("outcome").toString(), "not answered");
  EXPECT_EQ(ScaleEntry(result, "1:T3").value("record").toInt(), 1);
  EXPECT_EQ(ScaleEntry(result, "1:T2").value("outcome").toString(), "done");
  // 18 for each answering scale, 1 for the silent one.
  EXPECT_EQ(result.value("exchanges").toInt(), 37);

  const CliRun all = Cli({"plu", "import", In("ok.csv"), "--demo", "--scales", "answering", "--json"});
  EXPECT_EQ(all.exitCode, 0);
  // answering takes the 10 scales that answer, both sides included, as 4:S1 shows.
  EXPECT_EQ(all.Json().value("scales").toArray().size(), 10);
  EXPECT_EQ(ScaleEntry(all.Json(), "4:S1").value("verified").toInt(), 1);

  Write(In("bad.csv"), "plu;kolor\n1;red\n");
  const CliRun bad = Cli({"plu", "import", In("bad.csv"), "--demo", "--scales", "1:T1", "--json"});
  EXPECT_EQ(bad.exitCode, 2);
  const QJsonArray errors = bad.Json().value("errors").toArray();
  ASSERT_EQ(errors.size(), 1);
  // Only the kolor column is faulted, and the missing exchanges key shows nothing went out.
  EXPECT_EQ(errors[0].toObject().value("column").toInt(), 2);
  EXPECT_FALSE(bad.Json().contains("exchanges"));
}

TEST_F(CliTest, DryRunAndResume) {
  Write(In("ok.csv"), "plu;cena\n1;25,49\n2;18,90\n3;1\n");
  const CliRun dry = Cli({"plu", "import", In("ok.csv"), "--demo", "--scales", "1:T1", "--dry-run"});
  EXPECT_EQ(dry.exitCode, 0);
  EXPECT_TRUE(dry.out.contains("PLU 1 would change: price"));
  // PLU 1 and PLU 3 differ from the demo, while PLU 2 already holds 18,90.
  EXPECT_TRUE(dry.out.contains("2 would be written, 1 unchanged"));

  // PLU 1: read 0-8, write 9-17, verify 18-26; PLU 2 unchanged: 27-35; unplugged reading PLU 3.
  const QString log = In("job.log");
  const CliRun cut = Cli({"plu", "import", In("ok.csv"), "--demo", "--scales", "1:T1", "--log", log, "--demo-unplug-at", "40"});
  EXPECT_EQ(cut.exitCode, 1);
  const CliRun resumed = Cli({"plu", "import", In("ok.csv"), "--demo", "--scales", "1:T1", "--resume", log, "--json"});
  EXPECT_EQ(resumed.exitCode, 0) << qPrintable(resumed.err);
  const QJsonObject scale = ScaleEntry(resumed.Json(), "1:T1");
  // The log's last finished record is PLU 2, so on resuming only PLU 3 is read and written.
  EXPECT_EQ(scale.value("resumed_after").toInt(), 2);
  EXPECT_EQ(scale.value("read").toInt(), 1);
  EXPECT_EQ(scale.value("written").toInt(), 1);
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  // Log lines are tab-separated: a timestamp, the scale, the record and its state.
  EXPECT_TRUE(text.contains("\t1:T1\t1\tverified\n"));
  EXPECT_TRUE(text.contains("\t1:T1\t2\tunchanged\n"));
  EXPECT_TRUE(text.contains("# resumed from "));
  EXPECT_TRUE(text.contains("\t1:T1\t3\tverified\n"));
}


QByteArray ReadAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// What a log says of each record, in order: "1:T1 2 writing".
QStringList RecordEvents(const QString& log) {
  QStringList events;
  for (const QByteArray& line : ReadAll(log).split('\n')) {
    const QList<QByteArray> f = line.split('\t');
    if (line.startsWith('#') || f.size() < 4) continue;
    events << QString::fromUtf8(f[1] + ' ' + f[2] + ' ' + f[3]);
  }
  return events;
}

// Each case is a resume or log the tool must refuse with exit 2 before it sends anything.
TEST_F(CliTest, AResumeIsRefusedWhenItsLogIsOfAnotherJobAndNothingIsSent) {
  Write(In("p.csv"), "plu;cena\n1;25,49\n2;18,90\n3;1\n");
  Write(In("t.json"), "");
  ASSERT_EQ(Cli({"plu", "import", In("p.csv"), "--demo", "--scales", "1:T1", "--dry-run", "--log", In("dry.log")}).exitCode, 0);
  ASSERT_EQ(Cli({"plu", "import", In("p.csv"), "--demo", "--scales", "1:T1", "--log", In("cut.log"), "--demo-unplug-at",
                 "30"}).exitCode, 1);
  ASSERT_EQ(Cli({"snapshot", "--demo", "--scale", "1:T2", "--plu", "1-3", "-o", In("t.json")}).exitCode, 0);
  ASSERT_EQ(Cli({"restore", In("t.json"), "--demo", "--scale", "1:T1", "--sections", "header", "--log", In("restore.log"),
                 "--demo-unplug-at", "3"}).exitCode, 1);
  // This job line has no sha256 field, unlike the one written in a later test, and it is refused
  // as a log from an older version.
  Write(In("old.log"), "# job plu-import file=p.csv mode=merge verify=on scales=1:T1 started 2026-12-01T10:00:00\n"
                       "2026-12-01T10:00:01\t1:T1\t1\tverified\n");
  // The same records in another order: the bytes differ, so the file counts as changed.
  Write(In("edited.csv"), "plu;cena\n3;1\n2;18,90\n1;25,49\n");
  const QString import = "plu import";
  struct Case {
    const char* name;
    QStringList args;
    const char* reason;
  };
  const Case cases[] = {
      {"a dry run's log", {In("p.csv"), "--resume", In("dry.log")}, "dry run"},
      {"dry run resumed", {In("p.csv"), "--resume", In("cut.log"), "--dry-run"}, "--dry-run"},
      {"the file edited since", {In("edited.csv"), "--resume", In("cut.log")}, "changed since"},
      {"a restore's log", {In("p.csv"), "--resume", In("restore.log")}, "another job"},
      {"another mode", {In("p.csv"), "--resume", In("cut.log"), "--replace"}, "mode"},
      {"another verify", {In("p.csv"), "--resume", In("cut.log"), "--no-verify"}, "verify"},
      {"a log of an older version", {In("p.csv"), "--resume", In("old.log")}, "log from an older version"},
      {"--log that exists", {In("p.csv"), "--log", In("dry.log")}, "exists already"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // cut.log must come out of each refused run byte for byte as it went in.
    const QByteArray cutBefore = ReadAll(In("cut.log"));
    // Each case's arguments go first and the shared ones after, so the case decides where --resume
    // and the file stand.
    const CliRun r = Cli(QStringList{"plu", "import"} + c.args + QStringList{"--demo", "--scales", "1:T1", "--json"});
    EXPECT_EQ(r.exitCode, 2) << qPrintable(r.err);
    EXPECT_TRUE(r.err.contains(c.reason)) << qPrintable(r.err);
    const QJsonObject error = r.Json().value("error").toObject();
    EXPECT_TRUE(error.value("message").toString().contains(c.reason));
    EXPECT_FALSE(r.Json().contains("exchanges"));  // nothing went out
    EXPECT_EQ(ReadAll(In("cut.log")), cutBefore);
  }
  // The log that fits is taken.
  const CliRun ok = Cli({"plu", "import", In("p.csv"), "--resume", In("cut.log"), "--demo", "--scales", "1:T1"});
  EXPECT_EQ(ok.exitCode, 0) << qPrintable(ok.err);
}

TEST_F(CliTest, AnUnplugOrASignalLeavesALogToGoOnFromAndSaysHow) {
  Write(In("my prices.csv"), "plu;cena\n1;25,49\n2;18,90\n3;1\n4;2\n5;3\n");
  // Unplugged while writing PLU 3's rows (PLU 1: 1 + 8 + 9 + 9; PLU 2 holds 18,90: 1; PLU 3: 1 + 8 + 3 of 9 rows).
  const QString log = In("job.log");
  // The file name has a space, which the printed command puts in single quotes.
  const CliRun cut = Cli({"plu", "import", In("my prices.csv"), "--demo", "--scales", "1:T1", "--log", log, "--json",
                          "--demo-unplug-at", "39"});
  EXPECT_EQ(cut.exitCode, 1);
  EXPECT_TRUE(cut.err.contains("controller failure: ")) << qPrintable(cut.err);
  // The exact command that goes on, quoted for the shell.
  EXPECT_TRUE(cut.err.contains(QStringLiteral("tarvix-cli plu import '%1' --demo --scales 1:T1 --json --resume %2")
                                   .arg(In("my prices.csv"), log)))
      << qPrintable(cut.err);
  const QJsonObject failed = cut.Json();
  EXPECT_EQ(failed.value("error").toObject().value("kind").toString(), "controller");
  EXPECT_EQ(failed.value("exit_code").toInt(), 1);
  EXPECT_EQ(ScaleEntry(failed, "1:T1").value("verified").toInt(), 1);
  // The scale in hand did not finish: it says so, and where.
  EXPECT_EQ(ScaleEntry(failed, "1:T1").value("outcome").toString(), "controller failed");
  // Record 3 is the one cut, and its last log event is writing with no written after it.
  EXPECT_EQ(ScaleEntry(failed, "1:T1").value("record").toInt(), 3);
  EXPECT_EQ(RecordEvents(log).last(), "1:T1 3 writing");

  // A cut record is written again whole, from a log whose last line a second cut left half written.
  QFile f(log);
  ASSERT_TRUE(f.open(QIODevice::Append));
  // Appended without a newline, as a second cut in the middle of a line would leave it.
  f.write("2026-12-13T05:00:00\t1:T1\t3\twrit");
  f.close();
  const CliRun resumed = Cli({"plu", "import", In("my prices.csv"), "--demo", "--scales", "1:T1", "--resume", log, "--json"});
  EXPECT_EQ(resumed.exitCode, 0) << qPrintable(resumed.err);
  EXPECT_EQ(ScaleEntry(resumed.Json(), "1:T1").value("resumed_after").toInt(), 2);
  // The resumed run ends the broken line before writing its own job line, and still treats PLU 3
  // as unfinished.
  EXPECT_TRUE(ReadAll(log).contains("\twrit\n# job plu-import"));
  EXPECT_TRUE(ReadAll(log).endsWith("# end done\n"));

  // SIGTERM during a slow job: it stops between two records, says how to go on, exit 3.
  QProcess slow;
  // 20 ms per exchange over two scales makes the job long enough for the 700 ms wait to land in
  // the middle of it.
  slow.start(QStringLiteral(TARVIX_CLI), {"plu", "import", In("my prices.csv"), "--demo", "--scales", "1:T1-T2",
                                          "--replace", "--demo-latency-ms", "20", "--log", In("slow.log")});
  ASSERT_TRUE(slow.waitForStarted());
  QTest::qWait(700);
  ::kill(static_cast<pid_t>(slow.processId()), SIGTERM);
  ASSERT_TRUE(slow.waitForFinished(30000));
  // A normal exit with code 3 means the tool caught SIGTERM and ended on its own.
  EXPECT_EQ(slow.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(slow.exitCode(), 3);
  EXPECT_TRUE(QString::fromUtf8(slow.readAllStandardError()).contains("--resume " + In("slow.log")));
  const QStringList events = RecordEvents(In("slow.log"));
  ASSERT_FALSE(events.isEmpty());
  // Each writing must be followed straight away by written, so the stop never falls inside a
  // record.
  for (int i = 0; i < events.size(); ++i)
    if (events[i].endsWith(" writing")) {
      EXPECT_TRUE(i + 1 < events.size() && events[i + 1].endsWith(" written"));
    }
  EXPECT_TRUE(ReadAll(In("slow.log")).endsWith("# end cancelled\n"));
}

TEST_F(CliTest, APlainRunAfterAnUnfinishedOneSaysSoAndWritesTheCutRecordWhole) {
  // The demo holds 18,90 for PLU 2 already: only a record cut mid-write gets written.
  const QByteArray csv = "plu;cena\n1;25,49\n2;18,90\n";
  Write(In("ceny.csv"), csv);
  const QByteArray sha = QCryptographicHash::hash(csv, QCryptographicHash::Sha256).toHex();
  // The job line carries the file's sha256 and ends with record 2 left in writing.
  const QString cut = In("ceny-20261201-100000.log");
  Write(cut, "# job plu-import sha256=" + sha + " mode=merge verify=on scales=1:T1 file=ceny.csv started "
             "2026-12-01T10:00:00\n2026-12-01T10:00:01\t1:T1\t2\twriting\n");
  const CliRun again = Cli({"plu", "import", In("ceny.csv"), "--demo", "--scales", "1:T1", "--json"});
  EXPECT_EQ(again.exitCode, 0) << qPrintable(again.err);
  EXPECT_TRUE(again.err.contains("did not finish")) << qPrintable(again.err);
  EXPECT_TRUE(again.err.contains("--resume " + cut)) << qPrintable(again.err);
  // Nothing skipped; PLU 1 changed (1 + 8 + 9 + 9); PLU 2 read whole and written (9 + 9 + 9).
  const QJsonObject t1 = ScaleEntry(again.Json(), "1:T1");
  // A plain run skips nothing: resumed_after stays 0 although the log showed PLU 2 as started.
  EXPECT_EQ(t1.value("resumed_after").toInt(), 0);
  EXPECT_EQ(t1.value("written").toInt(), 2);
  EXPECT_EQ(again.Json().value("exchanges").toInt(), 27 + 27);
  // Once a run ended "done", the next one is quiet and PLU 2 costs one read.
  const CliRun third = Cli({"plu", "import", In("ceny.csv"), "--demo", "--scales", "1:T1", "--json"});
  EXPECT_EQ(third.exitCode, 0);
  EXPECT_TRUE(third.err.isEmpty()) << qPrintable(third.err);
  EXPECT_EQ(third.Json().value("exchanges").toInt(), 27 + 1);
}


TEST_F(CliTest, BeforeTheJobNothingWaitsAndNothingHangs) {
  Write(In("p.csv"), "plu;cena\n1;25,49\n");
  // --help-all is a question: nothing runs, no log is made.
  const CliRun help = Cli({"plu", "import", In("p.csv"), "--demo", "--scales", "1:T1", "--help-all"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_TRUE(help.out.contains("--resume")) << qPrintable(help.out);
  EXPECT_TRUE(QDir(dir.path()).entryList({"*.log"}).isEmpty());

  // A FIFO given as the log to resume is refused, not waited on.
  ASSERT_EQ(::mkfifo(QFile::encodeName(In("fifo.log")).constData(), 0600), 0);
  // A FIFO would block an open or read until a writer came, so the tool refuses it with exit 2.
  const CliRun fifoLog = Cli({"plu", "import", In("p.csv"), "--demo", "--scales", "1:T1", "--resume", In("fifo.log")});
  EXPECT_EQ(fifoLog.exitCode, 2);
  EXPECT_TRUE(fifoLog.err.contains("not a regular file")) << qPrintable(fifoLog.err);

  // A signal while the input is still being read ends the program at once: nothing was sent.
  ASSERT_EQ(::mkfifo(QFile::encodeName(In("in.csv")).constData(), 0600), 0);
  QProcess waiting;
  // in.csv is a FIFO with no writer, so the tool is still waiting on its input when SIGTERM
  // arrives 300 ms later.
  waiting.start(QStringLiteral(TARVIX_CLI), {"plu", "import", In("in.csv"), "--demo", "--scales", "1:T1", "--json"});
  ASSERT_TRUE(waiting.waitForStarted());
  QTest::qWait(300);
  ::kill(static_cast<pid_t>(waiting.processId()), SIGTERM);
  ASSERT_TRUE(waiting.waitForFinished(10000));
  EXPECT_EQ(waiting.exitCode(), 3);
  const QJsonObject o = QJsonDocument::fromJson(waiting.readAllStandardOutput()).object();
  // Even then stdout holds a JSON object naming the error kind cancelled.
  EXPECT_EQ(o.value("error").toObject().value("kind").toString(), "cancelled");

  // A log that cannot hold even its job line is taken away: nothing was sent.
  const QString prlimit = QStandardPaths::findExecutable("prlimit");
  // Without prlimit the rest is skipped; the checks above have already run by then.
  if (prlimit.isEmpty()) GTEST_SKIP() << "no prlimit";
  QProcess tiny;
  // --fsize=60 caps the size of files the tool writes at 60 bytes.
  tiny.start(prlimit, {"--fsize=60", TARVIX_CLI, "plu", "import", In("p.csv"), "--demo", "--scales", "1:T1", "--json",
                       "--log", In("tiny.log")});
  ASSERT_TRUE(tiny.waitForFinished(30000));
  EXPECT_EQ(tiny.exitCode(), 2);
  const QJsonObject t = QJsonDocument::fromJson(tiny.readAllStandardOutput()).object();
  EXPECT_EQ(t.value("error").toObject().value("kind").toString(), "log");
  EXPECT_FALSE(t.contains("exchanges"));
  EXPECT_FALSE(QFile::exists(In("tiny.log")));
}

TEST_F(CliTest, TheCommandThatGoesOnIsOneTheToolTakes) {
  // A file name after "--" and with a tab: the printed command must name the same file.
  const QString name = In("-tab\there.csv");
  Write(name, "plu;cena\n1;25,49\n3;1\n");
  const CliRun cut = Cli({"plu", "import", "--demo", "--scales", "1:T1", "--log", In("t.log"), "--demo-unplug-at", "20",
                          "--", name});
  EXPECT_EQ(cut.exitCode, 1);
  // Options come first, then --resume, then -- and the name in $'...' quotes with its tab written
  // as \t.
  const QString expected = QStringLiteral("tarvix-cli plu import --demo --scales 1:T1 --resume %1 -- $'%2'")
                               .arg(In("t.log"), QString(name).replace('\t', "\\t"));
  EXPECT_TRUE(cut.err.contains(expected)) << qPrintable(cut.err) << "\n" << qPrintable(expected);
  // Run as printed (less the program's name), it goes on.
  const CliRun resumed = Cli({"plu", "import", "--demo", "--scales", "1:T1", "--resume", In("t.log"), "--", name});
  EXPECT_EQ(resumed.exitCode, 0) << qPrintable(resumed.err);

  // A dry run cut short has nothing to go on with.
  const CliRun dry = Cli({"plu", "import", name, "--demo", "--scales", "1:T1", "--dry-run", "--demo-unplug-at", "1"});
  EXPECT_EQ(dry.exitCode, 1);
  EXPECT_FALSE(dry.err.contains("--resume")) << qPrintable(dry.err);
}

TEST_F(CliTest, ALogThatCannotBeWrittenStopsTheJob) {
  const QString prlimit = QStandardPaths::findExecutable("prlimit");
  if (prlimit.isEmpty()) GTEST_SKIP() << "no prlimit";
  Write(In("p.csv"), "plu;nazwa\n1;A\n2;B\n3;C\n4;D\n5;E\n6;F\n");
  QProcess p;
  // A 450-byte limit lets the log take a few records before a write fails with File too large.
  p.start(prlimit, {"--fsize=450", TARVIX_CLI, "plu", "import", In("p.csv"), "--demo", "--scales", "1:T1", "--replace",
                    "--json", "--log", In("full.log")});
  ASSERT_TRUE(p.waitForFinished(60000));
  const QJsonObject r = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
  EXPECT_EQ(p.exitCode(), 3);
  EXPECT_EQ(r.value("error").toObject().value("kind").toString(), "log");
  EXPECT_TRUE(r.value("error").toObject().value("message").toString().contains("File too large"));
  const int written = ScaleEntry(r, "1:T1").value("written").toInt();
  EXPECT_GT(written, 0);
  EXPECT_LT(written, 6);
  // Every record written is in the log.
  EXPECT_GE(RecordEvents(In("full.log")).filter(" written").size() + 1, written);
}

TEST_F(CliTest, JsonOnEveryPath) {
  Write(In("header.csv"), "plu;cena\n");
  struct Case {
    const char* name;
    QStringList args;
    int exitCode;
    const char* kind;
  };
  // On every path, option errors included, stdout holds one JSON object with exit_code and the
  // error kind.
  const Case cases[] = {
      {"unknown option", {"plu", "import", "--json", "--fast"}, 2, "options"},
      {"unknown subcommand", {"weigh", "--json"}, 2, "options"},
      {"no such file", {"plu", "import", In("none.csv"), "--demo", "--scales", "1:T1", "--json"}, 2, "file"},
      {"export to a folder that is not there",
       {"plu", "export", "--demo", "--scale", "1:T1", "--plu", "1", "-o", In("no/x.csv"), "--json"}, 2, "output"},
      {"held controller", {"scan", "--demo", "--json", "--demo-lock-folder", In("locks")}, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun r = Cli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << qPrintable(r.err);
    QJsonParseError e;
    const QJsonDocument doc = QJsonDocument::fromJson(r.out.toUtf8(), &e);
    ASSERT_EQ(e.error, QJsonParseError::NoError) << qPrintable(r.out);
    EXPECT_EQ(doc.object().value("exit_code").toInt(), c.exitCode);
    // A missing error object reads as an empty kind, which is what the case ending with exit 0
    // expects.
    EXPECT_EQ(doc.object().value("error").toObject().value("kind").toString(), QString::fromUtf8(c.kind));
  }
}

TEST_F(CliTest, ControllerHeldByAnotherCopy) {
  QProcess holder;
  // The helper takes the controller lock in this folder and prints open once it holds it.
  holder.start(QStringLiteral(LINK_LOCK_HELPER), {dir.path()});
  ASSERT_TRUE(holder.waitForReadyRead(30000));
  ASSERT_TRUE(holder.readAll().startsWith("open"));
  const CliRun r = Cli({"scan", "--demo", "--demo-lock-folder", dir.path()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("in use by another copy")) << qPrintable(r.err);
  EXPECT_TRUE(r.out.isEmpty());
  // Closing the helper's input is what lets it end, as the wait below relies on.
  holder.closeWriteChannel();
  ASSERT_TRUE(holder.waitForFinished(30000));
  // With the lock released, the same scan succeeds.
  const CliRun after = Cli({"scan", "--demo", "--demo-lock-folder", dir.path()});
  EXPECT_EQ(after.exitCode, 0) << qPrintable(after.err);
}

}  // namespace
