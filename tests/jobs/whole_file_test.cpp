#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <vector>

#include "jobs/price_list.h"
#include "jobs/whole_file.h"
#include "support/size_limit.h"

namespace {

const QByteArray kOld = "plu;name\n1;old and good\n";

QByteArray FileBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  ASSERT_EQ(f.write(bytes), bytes.size());
}

std::vector<PluRecord> Records(int count) {
  std::vector<PluRecord> records;
  for (int plu = 0; plu < count; ++plu) records.push_back(DefaultRecord(plu));
  return records;
}

// An export over a good file that cannot be written whole fails with the system's
// reason and leaves the good file and nothing else. Under Qt's write buffer (16 KB)
// and past it; nothing written, cut short, and only the last byte missing.
TEST(WholeFile, PriceListUnderASizeLimitLeavesTheOldFile) {
  for (const int count : {10, 1001}) {
    const std::vector<PluRecord> records = Records(count);
    const rlim_t size = WritePriceList(records).size();
    ASSERT_GT(size, count == 10 ? 600u : 16384u);
    for (const rlim_t limit : {rlim_t{0}, rlim_t{600}, size - 1}) {
      SCOPED_TRACE(testing::Message() << count << " records, limit " << limit);
      QTemporaryDir dir;
      const QString path = dir.filePath(QStringLiteral("good.csv"));
      WriteFile(path, kOld);
      const LimitedWrite w =
          WriteUnderSizeLimit(limit, [&](QString* error) { return SavePriceList(path, records, error); });
      EXPECT_FALSE(w.ok);
      EXPECT_EQ(w.error, QStringLiteral("cannot write %1: File too large").arg(path));
      EXPECT_EQ(FileBytes(path), kOld);
      EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("good.csv")});
    }
  }
}

// The same limit with room for the whole file: the limit alone is not what fails.
TEST(WholeFile, PriceListThatFitsTheLimitReplacesTheOldFile) {
  const std::vector<PluRecord> records = Records(1001);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("good.csv"));
  WriteFile(path, kOld);
  const LimitedWrite w = WriteUnderSizeLimit(WritePriceList(records).size(),
                                             [&](QString* error) { return SavePriceList(path, records, error); });
  EXPECT_TRUE(w.ok) << qPrintable(w.error);
  EXPECT_EQ(FileBytes(path), WritePriceList(records));
}

// tarvix-cli as a process under `prlimit --fsize`, over a good file: exit 2 with the
// reason, the good file as it was.
TEST(WholeFile, CliUnderASizeLimitLeavesTheOldFile) {
  const QString prlimit = QStandardPaths::findExecutable(QStringLiteral("prlimit"));
  if (prlimit.isEmpty()) GTEST_SKIP() << "no prlimit";
  struct Case {
    const char* name;
    QStringList args;
  };
  const Case cases[] = {
      {"good.csv", {"plu", "export", "--demo", "--scale", "1:T2", "--plu", "0-40"}},
      {"good.json", {"snapshot", "--demo", "--scale", "1:T2", "--plu", "0-40"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(c.name));
    WriteFile(path, kOld);
    QProcess p;
    // The program ignores SIGXFSZ itself: the write past the limit fails, it is not killed.
    p.start(prlimit, QStringList{QStringLiteral("--fsize=600"), QStringLiteral(TARVIX_CLI)} + c.args +
                         QStringList{QStringLiteral("-o"), path});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 2) << qPrintable(err);
    EXPECT_TRUE(err.contains(QStringLiteral("cannot write %1: File too large").arg(path))) << qPrintable(err);
    EXPECT_EQ(FileBytes(path), kOld);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QString::fromLatin1(c.name)});
  }
}

}  // namespace
