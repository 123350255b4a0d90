// tarvix-cli run as a process on the demo shop: each subcommand and each exit code.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include "support/cli_run.h"

namespace {

CliRun Cli(const QStringList& args) { return RunCli(QStringLiteral(TARVIX_CLI), args); }

void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

QJsonObject ScaleEntry(const QJsonObject& result, const QString& name) {
  for (const QJsonValue& v : result.value("scales").toArray())
    if (v.toObject().value("scale").toString() == name) return v.toObject();
  return {};
}

class CliTest : public ::testing::Test {
 protected:
  QString In(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
  QTemporaryDir dir;
};

TEST_F(CliTest, ScanListsTheScalesThatAnswer) {
  const CliRun t = Cli({"scan", "--demo"});
  EXPECT_EQ(t.exitCode, 0) << qPrintable(t.err);
  EXPECT_TRUE(t.out.startsWith("1:T1\n1:T2\n1:T5\n2:T1\n"));
  EXPECT_FALSE(t.out.contains(":S"));
  EXPECT_TRUE(t.out.contains("8 of 124 scales answered"));

  const CliRun both = Cli({"scan", "--demo", "--both-sides", "--json"});
  EXPECT_EQ(both.exitCode, 0);
  const QJsonArray answering = both.Json().value("answering").toArray();
  EXPECT_TRUE(answering.contains("2:S3"));
  EXPECT_TRUE(answering.contains("4:S1"));
  EXPECT_EQ(both.Json().value("probed").toInt(), 248);
}

TEST_F(CliTest, ExportThenImportWritesNothing) {
  const CliRun ex = Cli({"plu", "export", "--demo", "--scale", "1:T2", "--plu", "0-20", "--skip-blank", "-o", In("p.csv")});
  ASSERT_EQ(ex.exitCode, 0) << qPrintable(ex.err);
  QFile file(In("p.csv"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBFplu;name;desc1;"));
  EXPECT_TRUE(bytes.contains("\r\n2;Kiełbasa śląska;wędliny;\" \";"));

  const CliRun im = Cli({"plu", "import", In("p.csv"), "--demo", "--scales", "1:T2", "--json", "--log", In("p.log")});
  EXPECT_EQ(im.exitCode, 0) << qPrintable(im.err);
  const QJsonObject scale = ScaleEntry(im.Json(), "1:T2");
  EXPECT_EQ(scale.value("outcome").toString(), "done");
  EXPECT_EQ(scale.value("written").toInt(), 0);
  EXPECT_EQ(scale.value("unchanged").toInt(), 6);
  EXPECT_TRUE(QFile::exists(In("p.log")));
}

TEST_F(CliTest, ExitCodes) {
  Write(In("ok.csv"), "plu;nazwa;cena\n1;Schab;25,49\n9;Nowy towar;1\n");
  Write(In("bad.csv"), "plu;nazwa;cena\n1;Schab;25,49\n2;Kiełbasa;12,345\n");
  ExpectCliOutcomes(QStringLiteral(TARVIX_CLI), {
      {"import done", {"plu", "import", In("ok.csv"), "--demo", "--scales", "1:T1-T2"}, 0, ""},
      {"absent scale", {"plu", "import", In("ok.csv"), "--demo", "--scales", "1:T1,1:T3,1:T2"}, 3, ""},
      {"bad file", {"plu", "import", In("bad.csv"), "--demo", "--scales", "1:T1"}, 2, "line 3, column 3 (cena)"},
      {"bad targets", {"plu", "import", In("ok.csv"), "--demo", "--scales", "1:T40"}, 2, "terminal 40"},
      {"no file", {"plu", "import", In("none.csv"), "--demo", "--scales", "1:T1"}, 2, "cannot read"},
      {"export of an absent scale", {"plu", "export", "--demo", "--scale", "2:T9", "-o", In("x.csv")}, 3, ""},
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
  EXPECT_EQ(all.Json().value("scales").toArray().size(), 10);
  EXPECT_EQ(ScaleEntry(all.Json(), "4:S1").value("verified").toInt(), 1);

  Write(In("bad.csv"), "plu;kolor\n1;red\n");
  const CliRun bad = Cli({"plu", "import", In("bad.csv"), "--demo", "--scales", "1:T1", "--json"});
  EXPECT_EQ(bad.exitCode, 2);
  const QJsonArray errors = bad.Json().value("errors").toArray();
  ASSERT_EQ(errors.size(), 1);
  EXPECT_EQ(errors[0].toObject().value("column").toInt(), 2);
  EXPECT_FALSE(bad.Json().contains("exchanges"));
}

TEST_F(CliTest, DryRunAndResume) {
  Write(In("ok.csv"), "plu;cena\n1;25,49\n2;18,90\n3;1\n");
  const CliRun dry = Cli({"plu", "import", In("ok.csv"), "--demo", "--scales", "1:T1", "--dry-run"});
  EXPECT_EQ(dry.exitCode, 0);
  EXPECT_TRUE(dry.out.contains("PLU 1 would change: price"));
  EXPECT_TRUE(dry.out.contains("2 would be written, 1 unchanged"));

  // PLU 1: read 0-8, write 9-17, verify 18-26; PLU 2 unchanged: 27-35; unplugged reading PLU 3.
  const QString log = In("job.log");
  const CliRun cut = Cli({"plu", "import", In("ok.csv"), "--demo", "--scales", "1:T1", "--log", log, "--demo-unplug-at", "40"});
  EXPECT_EQ(cut.exitCode, 1);
  const CliRun resumed = Cli({"plu", "import", In("ok.csv"), "--demo", "--scales", "1:T1", "--resume", log, "--json"});
  EXPECT_EQ(resumed.exitCode, 0) << qPrintable(resumed.err);
  const QJsonObject scale = ScaleEntry(resumed.Json(), "1:T1");
  EXPECT_EQ(scale.value("resumed_after").toInt(), 2);
  EXPECT_EQ(scale.value("read").toInt(), 1);
  EXPECT_EQ(scale.value("written").toInt(), 1);
  QFile file(log);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.contains("\t1:T1\t1\tverified\n"));
  EXPECT_TRUE(text.contains("\t1:T1\t2\tunchanged\n"));
  EXPECT_TRUE(text.contains("# resumed from "));
  EXPECT_TRUE(text.contains("\t1:T1\t3\tverified\n"));
}

TEST_F(CliTest, ControllerHeldByAnotherCopy) {
  QProcess holder;
  holder.start(QStringLiteral(LINK_LOCK_HELPER), {dir.path()});
  ASSERT_TRUE(holder.waitForReadyRead(30000));
  ASSERT_TRUE(holder.readAll().startsWith("open"));
  const CliRun r = Cli({"scan", "--demo", "--demo-lock-folder", dir.path()});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_TRUE(r.err.contains("in use by another copy")) << qPrintable(r.err);
  EXPECT_TRUE(r.out.isEmpty());
  holder.closeWriteChannel();
  ASSERT_TRUE(holder.waitForFinished(30000));
  const CliRun after = Cli({"scan", "--demo", "--demo-lock-folder", dir.path()});
  EXPECT_EQ(after.exitCode, 0) << qPrintable(after.err);
}

}  // namespace
