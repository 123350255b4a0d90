// A logo's rows to many scales on the simulated controller: what goes on the wire, what
// the scales hold, and where a silent scale or a cancel ends it.
#include "frames/catalogue.h"
#include "jobs/logo_jobs.h"
#include "support/sim_fixture.h"

namespace {

std::vector<LogoRowBytes> NumberedRows(int rows) {
  std::vector<LogoRowBytes> out(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r)
    for (int j = 0; j < 24; ++j) out[r][j] = static_cast<std::uint8_t>(r * 5 + j * 29 + (r >> 4));
  return out;
}

class LogoJobsTest : public SimTest {
 protected:
  // The scale holds exactly these rows of the logo.
  void ExpectHeld(std::uint8_t address, std::uint8_t recordType, const std::vector<LogoRowBytes>& rows) {
    const sim::Scale* scale = bus->Network().Find(0, address);
    ASSERT_NE(scale, nullptr);
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      const auto held = scale->Read(recordType, r, 0);
      ASSERT_EQ(held, std::vector<std::uint8_t>(rows[r].begin(), rows[r].end())) << "row " << r;
    }
  }
  JobEngine engine;
};

TEST_F(LogoJobsTest, EachScaleGetsEveryRowInOrder) {
  const struct {
    Request request;
    std::uint8_t recordType;
    int rows;
  } cases[] = {{Request::SmallLogoWrite, REC_LOGO_SMALL, 48}, {Request::LargeLogoWrite, REC_LOGO_LARGE, 256}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    bus->ClearLog();
    AddScale(0, 1);
    AddScale(0, 2);
    const auto rows = NumberedRows(c.rows);
    engine.Begin(2 * c.rows);
    const JobResult result = RunLogoSend(engine, {{0, 1}, {0, 2}}, c.request, rows);
    EXPECT_TRUE(result.AllDone());
    EXPECT_EQ(result.exchanges, 2 * c.rows);
    ASSERT_EQ(result.scales.size(), 2u);
    for (const ScaleResult& s : result.scales) EXPECT_EQ(s.written, c.rows);
    // The frames: row r of the first scale, then of the second, the row in byte 7 alone.
    const auto& log = bus->Log();
    ASSERT_EQ(static_cast<int>(log.size()), 2 * c.rows);
    for (int i = 0; i < 2 * c.rows; ++i) {
      const sim::Request& q = log[i].request;
      const int r = i % c.rows;
      ASSERT_EQ(q.address, i < c.rows ? 1 : 2);
      ASSERT_EQ(q.command, CMD_WRITE);
      ASSERT_EQ(q.recordType, c.recordType);
      ASSERT_EQ(q.frame.size(), 36u);
      ASSERT_EQ(q.frame[7], r);
      ASSERT_EQ(q.frame[8], 0);
      ASSERT_EQ(q.frame[9], 0);
      ASSERT_EQ(std::vector<std::uint8_t>(q.payload), std::vector<std::uint8_t>(rows[r].begin(), rows[r].end()));
    }
    ExpectHeld(1, c.recordType, rows);
    ExpectHeld(2, c.recordType, rows);
  }
}

TEST_F(LogoJobsTest, SilentScaleGetsNoMoreRowsAndTheNextOneAll) {
  const auto rows = NumberedRows(48);
  const struct {
    const char* name;
    int silentFrom;  // exchange of the middle scale's logo from which it no longer answers; -1 absent
    int sent;        // frames on the wire
    int answered;    // rows the middle scale answered
  } cases[] = {
      {"absent", -1, 48 + 1 + 48, 0},
      {"goes away at row 20", 20, 48 + 21 + 48, 20},
      {"goes away at the last row", 47, 48 + 48 + 48, 47},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bus->ClearLog();
    for (std::uint8_t a : {1, 2, 3}) bus->Network().Remove(0, a);
    AddScale(0, 1);
    AddScale(0, 3);
    if (c.silentFrom >= 0) {
      AddScale(0, 2);
      // Taken away once the row before is answered.
      int exchange = 0;
      bus->onRequest = [this, &c, exchange](int, const sim::Request&) mutable {
        if (exchange++ == 48 + c.silentFrom - 1) bus->Network().Remove(0, 2);
      };
    }
    engine.Begin(3 * 48);
    const JobResult result = RunLogoSend(engine, {{0, 1}, {0, 2}, {0, 3}}, Request::SmallLogoWrite, rows);
    bus->onRequest = nullptr;
    EXPECT_FALSE(result.AllDone());
    EXPECT_EQ(result.exchanges, c.sent);
    EXPECT_EQ(static_cast<int>(bus->Log().size()), c.sent);
    ASSERT_EQ(result.scales.size(), 3u);
    EXPECT_EQ(result.scales[0].outcome, ScaleOutcome::Done);
    EXPECT_EQ(result.scales[1].outcome, ScaleOutcome::NotAnswered);
    EXPECT_EQ(result.scales[1].record, c.answered);
    EXPECT_EQ(result.scales[1].written, c.answered);
    EXPECT_EQ(result.scales[2].outcome, ScaleOutcome::Done);
    EXPECT_EQ(result.scales[2].written, 48);
    EXPECT_EQ(engine.Planned(), engine.Done());
    ExpectHeld(3, REC_LOGO_SMALL, rows);
  }
}

TEST_F(LogoJobsTest, CancelWaitsForTheWholeLogo) {
  for (std::uint8_t a : {1, 2, 3}) AddScale(0, a);
  const auto rows = NumberedRows(48);
  // Asked during the first scale's sixth row: that logo is finished, no other begun.
  bus->onRequest = [&](int n, const sim::Request&) {
    if (n == 5) engine.Cancel();
  };
  engine.Begin(3 * 48);
  const JobResult result = RunLogoSend(engine, {{0, 1}, {0, 2}, {0, 3}}, Request::SmallLogoWrite, rows);
  bus->onRequest = nullptr;
  EXPECT_TRUE(result.cancelled);
  EXPECT_EQ(result.exchanges, 48);
  ASSERT_EQ(result.scales.size(), 3u);
  EXPECT_EQ(result.scales[0].outcome, ScaleOutcome::Done);
  EXPECT_EQ(result.scales[1].outcome, ScaleOutcome::Cancelled);
  EXPECT_EQ(result.scales[2].outcome, ScaleOutcome::Cancelled);
  ExpectHeld(1, REC_LOGO_SMALL, rows);
  EXPECT_FALSE(bus->Network().Find(0, 2)->Has(REC_LOGO_SMALL, 0));
}

}  // namespace
