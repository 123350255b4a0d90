// The demo shop kept in a file: read back, journal, damage, and shared by tarvix-cli
// processes one after another, locked while one of them works.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "jobs/price_list.h"
#include "sim/demo_shop.h"
#include "sim/demo_state.h"

namespace {

using sim::DemoShopStore;

QByteArray Read(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void Write(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// The text of the fresh shop, and a line of it changed.
QByteArray FreshText() {
  sim::ScaleNetwork fresh;
  sim::LoadDemoShop(fresh);
  return sim::DemoShopText(fresh);
}

TEST(DemoShopStore, ReadsWhatItKeptAndTakesAnythingElseForAFreshShop) {
  const QByteArray fresh = FreshText();
  // A changed group name on 1:T2 appended, as the journal does.
  const int size = sim::RecordSize(2);
  QByteArray journal = fresh + "R 0 2 2 0 0 " + QByteArray(size, 'X').toHex() + "\n";
  struct Case {
    const char* name;
    QByteArray file;
    DemoShopStore::Loaded loaded;
    bool headerChanged;
  };
  const Case cases[] = {
      {"none yet", {}, DemoShopStore::Loaded::Fresh, false},
      {"as kept", fresh, DemoShopStore::Loaded::Kept, false},
      {"a journal line", journal, DemoShopStore::Loaded::Kept, true},
      {"an unfinished last line", journal + "R 0 2 2 0 1 4142", DemoShopStore::Loaded::Kept, true},
      {"another version", "tarvix-demo-shop 2\n" + fresh.mid(fresh.indexOf('\n') + 1), DemoShopStore::Loaded::Damaged,
       false},
      {"not a shop", "hello\n", DemoShopStore::Loaded::Damaged, false},
      {"a short entry", fresh + "R 0 2 2 0 0 4142\n", DemoShopStore::Loaded::Damaged, false},
      {"a scale on channel 9", fresh + "S 9 1\n", DemoShopStore::Loaded::Damaged, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath("shop");
    if (!c.file.isNull()) Write(path, c.file);
    sim::ScaleNetwork network;
    DemoShopStore store;
    DemoShopStore::Loaded loaded;
    ASSERT_TRUE(store.Attach(path, network, false, &loaded, nullptr));
    EXPECT_EQ(loaded, c.loaded) << store.Problem().toStdString();
    ASSERT_NE(network.Find(0, 2), nullptr);
    const auto header = network.Find(0, 2)->Read(2, 0, 0);
    EXPECT_EQ(header == std::vector<std::uint8_t>(size, 'X'), c.headerChanged);
    // Compacted: the file is the shop as loaded, the damaged one kept aside.
    EXPECT_EQ(Read(path), sim::DemoShopText(network));
    EXPECT_EQ(QFile::exists(path + ".damaged"), c.loaded == DemoShopStore::Loaded::Damaged);
    if (c.loaded == DemoShopStore::Loaded::Damaged) {
      EXPECT_EQ(Read(path + ".damaged"), c.file);
    }
  }
}

TEST(DemoShopStore, EveryChangeIsInTheFileBeforeTheReply) {
  QTemporaryDir dir;
  const QString path = dir.filePath("shop");
  sim::ScaleNetwork network;
  DemoShopStore store;
  ASSERT_TRUE(store.Attach(path, network, false, nullptr, nullptr));
  sim::Request write;
  write.wellFormed = true;
  write.channel = 2;
  write.address = 7;
  write.command = 76;
  write.recordType = 2;  // group name 1
  write.payload.assign(sim::RecordSize(2), 'Z');
  ASSERT_EQ(network.Answer(write).front(), sim::kStatusOk);
  sim::Request clear = write;
  clear.recordType = 30;
  clear.payload.clear();
  ASSERT_EQ(network.Answer(clear).front(), sim::kStatusOk);
  ASSERT_FALSE(network.Find(2, 7)->Has(30, 0));
  // Read by another store, as the next program would, without this one closing.
  sim::ScaleNetwork next;
  DemoShopStore other;
  DemoShopStore::Loaded loaded;
  ASSERT_TRUE(other.Attach(path, next, false, &loaded, nullptr));
  EXPECT_EQ(loaded, DemoShopStore::Loaded::Kept);
  EXPECT_EQ(next.Find(2, 7)->Read(2, 0, 0), std::vector<std::uint8_t>(sim::RecordSize(2), 'Z'));
  EXPECT_FALSE(next.Find(2, 7)->Has(30, 0));
  EXPECT_TRUE(next.Find(0, 2)->Has(30, 0));  // another scale's receipts stay
  // A reset starts afresh whatever the file holds.
  sim::ScaleNetwork reset;
  ASSERT_TRUE(other.Attach(path, reset, true, &loaded, nullptr));
  EXPECT_EQ(loaded, DemoShopStore::Loaded::Fresh);
  EXPECT_EQ(Read(path), FreshText());
}

// tarvix-cli --demo on one shop file, process after process.
class DemoShopAcrossProcesses : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    shop = dir.filePath("data/tarvix/demo-shop");
  }
  // Runs tarvix-cli on the shop; its exit code, stdout and stderr.
  int Run(QStringList args, QByteArray* out = nullptr, QByteArray* err = nullptr) {
    QProcess cli;
    args << "--demo" << "--demo-state" << shop;
    cli.start(TARVIX_CLI, args);
    EXPECT_TRUE(cli.waitForFinished(60000));
    if (out != nullptr) *out = cli.readAllStandardOutput();
    if (err != nullptr) *err = cli.readAllStandardError();
    return cli.exitCode();
  }
  QString PriceOfPlu1On(const QString& scale) {
    const QString csv = dir.filePath("out.csv");
    EXPECT_EQ(Run({"plu", "export", "--scale", scale, "--plu", "1-1", "-o", csv}), 0);
    const PriceList list = ReadPriceListFile(csv);
    return list.rows.empty() ? QString() : list.rows[0].values.Price;
  }
  QString In(const char* name) const { return dir.filePath(QLatin1String(name)); }

  QTemporaryDir dir;
  QString shop;
};

TEST_F(DemoShopAcrossProcesses, AnImportIsSeenByTheNextExportUntilAReset) {
  const QString before = PriceOfPlu1On("1:T2");
  ASSERT_FALSE(before.isEmpty());
  Write(In("ceny.csv"), "plu;cena\n1;77,70\n");
  ASSERT_EQ(Run({"plu", "import", In("ceny.csv"), "--scales", "1:T2"}), 0);
  EXPECT_EQ(PriceOfPlu1On("1:T2"), "0077.70");
  EXPECT_EQ(PriceOfPlu1On("1:T1"), before);  // another scale of the shop is untouched
  EXPECT_EQ(Run({"scan", "--demo-reset"}), 0);
  EXPECT_EQ(PriceOfPlu1On("1:T2"), before);
  // "none" is a shop of its own.
  Write(In("ceny.csv"), "plu;cena\n1;66,60\n");
  QProcess cli;
  cli.start(TARVIX_CLI, {"plu", "import", In("ceny.csv"), "--scales", "1:T2", "--demo", "--demo-state", "none"});
  ASSERT_TRUE(cli.waitForFinished(60000));
  EXPECT_EQ(PriceOfPlu1On("1:T2"), before);
}

TEST_F(DemoShopAcrossProcesses, WhatWasWrittenBeforeASuddenEndIsKept) {
  QByteArray csv = "plu;cena\n";
  for (int plu = 1; plu <= 6; ++plu) csv += QByteArray::number(plu) + ";5" + QByteArray::number(plu) + ",00\n";
  Write(In("ceny.csv"), csv);
  // A merge of price only: 1 read, then 8 reads, 9 writes, 9 verify reads a record.
  EXPECT_EQ(Run({"plu", "import", In("ceny.csv"), "--scales", "1:T2", "--demo-unplug-at", "60"}), 1);
  EXPECT_EQ(PriceOfPlu1On("1:T2"), "0051.00");
  const QString csvOut = dir.filePath("all.csv");
  ASSERT_EQ(Run({"plu", "export", "--scale", "1:T2", "--plu", "1-6", "-o", csvOut}), 0);
  const PriceList list = ReadPriceListFile(csvOut);
  ASSERT_GE(list.rows.size(), 3u);
  EXPECT_EQ(list.rows[1].values.Price, "0052.00");
  EXPECT_NE(list.rows[2].values.Price, "0053.00");  // unplugged while PLU 3 was read, before its writes
}

TEST_F(DemoShopAcrossProcesses, ASecondProgramOnTheShopIsRefusedAsOnAController) {
  ASSERT_EQ(Run({"scan"}), 0);  // the file is there
  QProcess first;
  first.start(TARVIX_CLI, {"plu", "export", "--scale", "1:T2", "-o", In("slow.csv"), "--demo", "--demo-state", shop,
                           "--demo-latency-ms", "20"});
  ASSERT_TRUE(first.waitForStarted());
  const qint64 firstPid = first.processId();
  // Until the first one holds the shop.
  QByteArray out, err;
  int code = 0;
  for (int i = 0; i < 100 && code != 1; ++i) {
    QThread::msleep(30);
    code = Run({"scan", "--json"}, &out, &err);
  }
  first.kill();
  first.waitForFinished();
  ASSERT_EQ(code, 1) << err.toStdString();
  const QJsonObject o = QJsonDocument::fromJson(out).object();
  EXPECT_EQ(o.value("error").toObject().value("message").toString(),
            QStringLiteral("the controller is in use by another copy of TARVIX (process %1); nothing was sent")
                .arg(firstPid));
  // Once it is gone, the shop is free again.
  EXPECT_EQ(Run({"scan"}), 0);
}

TEST_F(DemoShopAcrossProcesses, ADamagedFileIsToldAndAFreshShopMade) {
  QDir().mkpath(QFileInfo(shop).absolutePath());
  Write(shop, "tarvix-demo-shop 1\nS 0 2\nR 0 2 junk\n");
  QByteArray err;
  EXPECT_EQ(Run({"scan"}, nullptr, &err), 0);
  EXPECT_TRUE(err.contains("is damaged")) << err.toStdString();
  EXPECT_EQ(Read(shop), FreshText());
  EXPECT_TRUE(QFile::exists(shop + ".damaged"));
}

}  // namespace
