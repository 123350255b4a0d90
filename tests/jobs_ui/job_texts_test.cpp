// The texts of the job windows: Polish number agreement, and the English plurals of the
// command line.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "jobs_ui/job_window.h"

namespace {

TEST(PolishAgreement, NumbersMeetTheirNounsAndVerbs) {
  struct Case {
    long long n;
    const char* errors;
    const char* answering;
    const char* ofScales;
  };
  const Case cases[] = {
      {0, "0 błędów", "Odpowiada 0 wag", "z 0 wag"},
      {1, "1 błąd", "Odpowiada 1 waga", "z 1 wagi"},
      {2, "2 błędy", "Odpowiadają 2 wagi", "z 2 wag"},
      {3, "3 błędy", "Odpowiadają 3 wagi", "z 3 wag"},
      {5, "5 błędów", "Odpowiada 5 wag", "z 5 wag"},
      {12, "12 błędów", "Odpowiada 12 wag", "z 12 wag"},
      {14, "14 błędów", "Odpowiada 14 wag", "z 14 wag"},
      {22, "22 błędy", "Odpowiadają 22 wagi", "z 22 wag"},
      {112, "112 błędów", "Odpowiada 112 wag", "z 112 wag"},
      {124, "124 błędy", "Odpowiadają 124 wagi", "z 124 wag"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    EXPECT_EQ(PolishCount(c.n, "błąd", "błędy", "błędów"), QString::fromUtf8(c.errors));
    EXPECT_EQ(AnsweringText(c.n), QString::fromUtf8(c.answering));
    EXPECT_EQ(OfScalesText(c.n), QString::fromUtf8(c.ofScales));
  }
}

TEST(EnglishPlurals, TheCommandLineCountsRecords) {
  QTemporaryDir dir;
  for (const auto& [range, text] : {std::pair{"1-1", "1 record of PLU 1-1"}, std::pair{"1-2", "2 records of PLU 1-2"}}) {
    QProcess cli;
    cli.start(TARVIX_CLI, {"plu", "export", "--demo", "--demo-lock-folder", dir.path(), "--scale", "1:T2", "--plu",
                           range, "-o", dir.filePath("out.csv")});
    ASSERT_TRUE(cli.waitForFinished(20000));
    EXPECT_TRUE(cli.readAllStandardOutput().contains(text)) << text;
  }
}

}  // namespace
