#include "jobs/job_engine.h"

#include "frames/exchange.h"

bool JobResult::AllDone() const {
  for (const ScaleResult& s : scales)
    if (s.outcome != ScaleOutcome::Done) return false;
  return !cancelled && logError.isEmpty();
}

QString RecordNotSent::Reason() const { return QStringLiteral("%1 on the scale is %2").arg(field, onScale); }

QString OutcomeText(ScaleOutcome outcome) {
  switch (outcome) {
    case ScaleOutcome::Done: return QStringLiteral("done");
    case ScaleOutcome::NotAnswered: return QStringLiteral("not answered");
    case ScaleOutcome::Differs: return QStringLiteral("differs");
    case ScaleOutcome::Cancelled: return QStringLiteral("cancelled");
    case ScaleOutcome::NotSent: return QStringLiteral("not sent");
  }
  return {};
}

void JobEngine::Begin(int plannedExchanges) {
  done_ = 0;
  total_ = plannedExchanges;
  cancel_.store(false);
  clock_.start();
}

void JobEngine::AddPlanned(int exchanges) { total_ += exchanges; }

JobEngine::Answer JobEngine::Exchange(Request request, ScaleTarget scale, int index, int row, int record,
                                      FrameBuffer& frame, FrameBuffer& reply, bool mayStop) {
  if (yield_) yield_();
  if (mayStop && cancel_.load()) return Answer::Cancelled;
  FillRequestHeader(frame, request, scale, index, row);
  recordInHand_ = record;
  const bool answered = ExchangeFrame(request, frame, reply);
  ++done_;
  if (done_ > total_) total_ = done_;
  if (progress_) {
    JobProgress p;
    p.done = done_;
    p.total = total_;
    p.scale = scale;
    p.record = record;
    const double perExchange = static_cast<double>(clock_.elapsed()) / 1000.0 / done_;
    p.secondsLeft = perExchange * (total_ - done_);
    progress_(p);
  }
  return answered ? Answer::Answered : Answer::Silent;
}

JobEngine::Answer ReadRecordRows(JobEngine& engine, const RecordAt& at, RowSet want, RowSet& have,
                                 std::span<FrameBuffer> replies, bool mayStop) {
  FrameBuffer frame{};
  for (std::size_t r = 0; r < replies.size() && r < want.size(); ++r) {
    if (!want.test(r) || have.test(r)) continue;
    const JobEngine::Answer a =
        engine.Exchange(at.request, at.scale, at.index, static_cast<int>(r), at.progressRecord, frame, replies[r], mayStop);
    if (a != JobEngine::Answer::Answered) return a;
    have.set(r);
  }
  return JobEngine::Answer::Answered;
}

JobEngine::Answer WriteRecordRows(JobEngine& engine, const RecordAt& at, int rows,
                                  const std::function<void(int row, FrameBuffer& frame)>& fill,
                                  const std::function<bool()>& mark) {
  if (engine.CancelRequested()) return JobEngine::Answer::Cancelled;
  if (mark && !mark()) return JobEngine::Answer::Cancelled;
  FrameBuffer frame{}, reply{};
  for (int r = 0; r < rows; ++r) {
    fill(r, frame);
    const JobEngine::Answer a = engine.Exchange(at.request, at.scale, at.index, r, at.progressRecord, frame, reply, false);
    if (a != JobEngine::Answer::Answered) return a;
  }
  return JobEngine::Answer::Answered;
}

bool ProbeScale(JobEngine& engine, ScaleTarget scale) {
  FrameBuffer frame{}, reply{};
  return engine.Exchange(Request::CommProbe, scale, 1, 0, -1, frame, reply) == JobEngine::Answer::Answered;
}

std::vector<ScaleTarget> AnsweringScales(JobEngine& engine, const std::vector<ScaleTarget>& candidates) {
  std::vector<ScaleTarget> answering;
  for (const ScaleTarget& s : candidates) {
    if (engine.CancelRequested()) break;
    if (ProbeScale(engine, s)) answering.push_back(s);
  }
  return answering;
}
