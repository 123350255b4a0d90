/*
 * Runs a job's exchanges one at a time through a single engine. The engine counts them, projects
 * the total from work found along the way, estimates the time left from the pace so far, and
 * checks for a cancel between exchanges. Begin, or Continue for a later part of the same job,
 * resets the count and the pace before a job's exchanges. Steps adjust the total with AddPlanned
 * and AddFound as they learn more. The row reader, the row writer and the probes all go through
 * Exchange.
 */
#include "jobs/job_engine.h"

#include "frames/exchange.h"

#include <algorithm>
#include <cmath>

bool JobResult::AllDone() const {
  for (const ScaleResult& s : scales)
    if (s.outcome != ScaleOutcome::Done) return false;
  // An empty scale list counts as all done when the job was not cancelled and there is no log
  // error.
  return !cancelled && logError.isEmpty();
}

qint64 JobEngine::Now() const {
  if (clock_) return clock_();
  // Before Begin or Continue starts the timer, time reads as 0.
  return steady_.isValid() ? steady_.elapsed() : 0;
}

void JobEngine::Begin(int plannedExchanges) {
  done_ = 0;
  total_ = plannedExchanges;
  foundMade_ = foundPending_ = 0;
  cancel_.store(false);
  if (!steady_.isValid()) steady_.start();
  paceFrom_ = 0;
  // The pace restarts here, so secondsLeft reflects this job alone.
  paceStart_ = Now();
}

void JobEngine::Continue(int plannedExchanges) {
  // done_ is kept, so the progress count goes on from the earlier part.
  total_ = done_ + plannedExchanges;
  foundMade_ = foundPending_ = 0;
  if (!steady_.isValid()) steady_.start();
  paceFrom_ = done_;
  paceStart_ = Now();
}

void JobEngine::AddPlanned(int exchanges) { total_ += exchanges; }

void JobEngine::AddFound(int exchanges) {
  total_ += exchanges;
  // A negative change lowers the pending count, but never below zero.
  foundPending_ = std::max(0, foundPending_ + exchanges);
}

int JobEngine::Projected() const {
  // Of the exchanges made since the pace began, foundMade_ were found on the way and the
  // rest came from the plan, which found foundMade_ + foundPending_: what is left of the
  // plan will find work at the same rate. Changes spread evenly make this exact.
  const int fromPlan = done_ - paceFrom_ - foundMade_;
  const int left = std::max(0, total_ - done_);
  const int planLeft = std::max(0, left - foundPending_);
  const int found = foundMade_ + foundPending_;  // all of it found by the plan's part made
  // When nothing has been found yet, or no planned exchange has been made, the plain remainder is
  // used.
  if (found <= 0 || fromPlan <= 0) return done_ + left;
  const double rate = static_cast<double>(found) / fromPlan;
  // Example: paceFrom_ 0, done_ 20, foundMade_ 4, foundPending_ 2, total_ 50 give fromPlan 16,
  // left 30, planLeft 28 and rate 6 / 16 = 0.375; lround(10.5) is 11, so the result is 61.
  return done_ + left + static_cast<int>(std::lround(planLeft * rate));
}

JobEngine::Answer JobEngine::Exchange(Request request, ScaleTarget scale, int index, int row, int record,
                                      FrameBuffer& frame, FrameBuffer& reply, bool mayStop) {
  // The yield runs before the cancel check, so a cancel seen while events are processed stops this
  // exchange.
  if (yield_) yield_();
  if (mayStop && cancel_.load()) return Answer::Cancelled;
  FillRequestHeader(frame, request, scale, index, row);
  recordInHand_ = record;
  const bool answered = ExchangeFrame(request, frame, reply);
  ++done_;
  // Exchanges beyond the plan raise the total, so done never exceeds it.
  if (done_ > total_) total_ = done_;
  // Found work is made right after it is found, before the plan goes on.
  if (foundPending_ > 0) {
    --foundPending_;
    ++foundMade_;
  }
  if (progress_) {
    JobProgress p;
    p.done = done_;
    p.scale = scale;
    p.record = record;
    p.total = Projected();
    const int made = done_ - paceFrom_;
    if (made > 0) {
      // Time per exchange is averaged since the pace began: 10 exchanges in 5000 ms is 0.5 s each,
      // so 40 left gives 20 s.
      const double perExchange = static_cast<double>(Now() - paceStart_) / 1000.0 / made;
      p.secondsLeft = perExchange * (p.total - done_);
    }
    progress_(p);
  }
  // Silent means reply byte 0 was REPLY_FAIL; the exchange still counts as made.
  return answered ? Answer::Answered : Answer::Silent;
}

JobEngine::Answer ReadRecordRows(JobEngine& engine, const RecordAt& at, RowSet want, RowSet& have,
                                 std::span<FrameBuffer> replies, bool mayStop) {
  FrameBuffer frame{};
  for (std::size_t r = 0; r < replies.size() && r < want.size(); ++r) {
    // Rows already held are skipped, so a call after a Silent resumes at the first missing row.
    if (!want.test(r) || have.test(r)) continue;
    const JobEngine::Answer a =
        engine.Exchange(at.request, at.scale, at.index, static_cast<int>(r), at.progressRecord, frame, replies[r], mayStop);
    // Stops at the first silent or cancelled row; have keeps the rows that arrived.
    if (a != JobEngine::Answer::Answered) return a;
    have.set(r);
  }
  return JobEngine::Answer::Answered;
}

JobEngine::Answer WriteRecordRows(JobEngine& engine, const RecordAt& at, int rows,
                                  const std::function<void(int row, FrameBuffer& frame)>& fill,
                                  const std::function<bool()>& mark) {
  // The only cancel check: the rows below pass mayStop false, so a cancel cannot fall between
  // rows.
  if (engine.CancelRequested()) return JobEngine::Answer::Cancelled;
  if (mark && !mark()) return JobEngine::Answer::Cancelled;
  FrameBuffer frame{}, reply{};
  for (int r = 0; r < rows; ++r) {
    // The same frame is reused for every row, so fill must set each payload byte the row needs.
    fill(r, frame);
    const JobEngine::Answer a = engine.Exchange(at.request, at.scale, at.index, r, at.progressRecord, frame, reply, false);
    if (a != JobEngine::Answer::Answered) return a;
  }
  return JobEngine::Answer::Answered;
}

bool ProbeScale(JobEngine& engine, ScaleTarget scale) {
  FrameBuffer frame{}, reply{};
  // The probe reads index 1, row 0, with no progress record.
  return engine.Exchange(Request::CommProbe, scale, 1, 0, -1, frame, reply) == JobEngine::Answer::Answered;
}

std::vector<ScaleTarget> AnsweringScales(JobEngine& engine, const std::vector<ScaleTarget>& candidates) {
  std::vector<ScaleTarget> answering;
  for (const ScaleTarget& s : candidates) {
    // A cancel stops the probing; the scales that answered so far are returned.
    if (engine.CancelRequested()) break;
    if (ProbeScale(engine, s)) answering.push_back(s);
  }
  return answering;
}
