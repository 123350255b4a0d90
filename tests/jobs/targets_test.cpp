/*
 * Tests parsing of scale target text into channel and address lists with an answering flag,
 * refusal of malformed text with a reason, and the listing of every scale.
 */
#include <gtest/gtest.h>

#include <QStringList>

#include "jobs/targets.h"

namespace {

QStringList Names(const std::vector<ScaleTarget>& scales) {
  QStringList names;
  for (const ScaleTarget& s : scales) names << TargetText(s);
  return names;
}

TEST(TargetsTest, ParsesListsAndRanges) {
  struct Case {
    const char* text;
    QStringList scales;
    bool answering;
  };
  // Ranges expand, a range end may drop its letter, a repeated scale appears once, lowercase s
  // becomes S, and "answering" ignores case and surrounding spaces.
  const Case cases[] = {
      {"1:T1-T3,2:S3,4:T1", {"1:T1", "1:T2", "1:T3", "2:S3", "4:T1"}, false},
      {"3:s31", {"3:S31"}, false},
      {"1:T2-4, 1:T3", {"1:T2", "1:T3", "1:T4"}, false},
      {"answering", {}, true},
      {" Answering ", {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    QString why;
    const auto list = ParseTargets(QString::fromLatin1(c.text), &why);
    ASSERT_TRUE(list.has_value()) << qPrintable(why);
    EXPECT_EQ(list->answering, c.answering);
    EXPECT_EQ(Names(list->scales), c.scales);
  }
  // Address bytes: S is the high bit.
  const auto s = ParseTargets(QStringLiteral("2:S3"));
  // Channels are stored one below their written number.
  EXPECT_EQ(s->scales[0].channel, 1);
  EXPECT_EQ(s->scales[0].address, 0x83);
}

TEST(TargetsTest, RefusesWhatIsNoScale) {
  // Channels run 1 to 4 and scale numbers 1 to 31.
  for (const char* text : {"", "5:T1", "0:T1", "1:T0", "1:T32", "1:X1", "1:T5-T2", "1:T1-S3", "1T1", "1:T1,,2:T1"}) {
    SCOPED_TRACE(text);
    QString why;
    EXPECT_FALSE(ParseTargets(QString::fromLatin1(text), &why).has_value());
    EXPECT_FALSE(why.isEmpty());
  }
}

TEST(TargetsTest, AllScalesCoverOneOrBothSides) {
  const auto t = AllScales(false);
  const auto both = AllScales(true);
  // 4 channels times 31 T scales gives 124; index 31 being 1:S1 shows channel 1's S scales follow
  // its T scales.
  ASSERT_EQ(t.size(), 124u);
  ASSERT_EQ(both.size(), 248u);
  EXPECT_EQ(TargetText(t.front()), QStringLiteral("1:T1"));
  EXPECT_EQ(TargetText(t.back()), QStringLiteral("4:T31"));
  EXPECT_EQ(TargetText(both[31]), QStringLiteral("1:S1"));
}

}  // namespace
