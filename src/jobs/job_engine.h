#pragma once
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <atomic>
#include <bitset>
#include <functional>
#include <span>
#include <vector>

#include "frames/catalogue.h"
#include "frames/frame_buffer.h"
#include "jobs/scale_result.h"

// The job engine: exchanges over the controller link one at a time, as the windows
// make them, for one scale or many. A job is a sequence of per-scale steps; each step
// makes its exchanges through Exchange(), which counts them, reports progress, runs
// the front end's yield and looks at the cancel flag between two exchanges. A scale
// that does not answer ends that scale's step only. A controller failure ends the
// program through the link (access_io_device.h); the job log keeps what was done.

struct JobProgress {
  int done = 0;   // exchanges made
  int total = 0;  // exchanges planned, with the work found so far projected onto the rest
  ScaleTarget scale;
  int record = -1;          // record of the current exchange (PLU number), -1 for none
  double secondsLeft = -1;  // estimate from the pace so far; -1 before the first exchange
};

struct JobResult {
  std::vector<ScaleResult> scales;
  bool cancelled = false;
  // The job log could not be written (a full disk): the job stopped before the next record.
  QString logError;
  int exchanges = 0;
  // True when every scale is Done.
  bool AllDone() const;
};

class JobEngine {
 public:
  enum class Answer { Answered, Silent, Cancelled };

  using ProgressFn = std::function<void(const JobProgress&)>;
  // Reported after every exchange.
  void SetProgress(ProgressFn fn) { progress_ = std::move(fn); }
  // Run before every exchange: a window processes its events here, so that "Przerwij" is seen.
  void SetYield(std::function<void()> fn) { yield_ = std::move(fn); }

  // Asks the job to stop; looked at before each exchange. Safe from a signal handler or another thread.
  void Cancel() { cancel_.store(true); }
  bool CancelRequested() const { return cancel_.load(); }

  // Milliseconds on a steady clock; tests give their own.
  using Clock = std::function<qint64()>;
  void SetClock(Clock clock) { clock_ = std::move(clock); }

  // Starts the count for a new job of about plannedExchanges exchanges.
  void Begin(int plannedExchanges);
  // A next part of the same job (the import after its probes): the count goes on, the
  // pace is measured afresh, plannedExchanges are what is left.
  void Continue(int plannedExchanges);
  // A step found more to do (a merge that must write), or less (a scale skipped).
  void AddPlanned(int exchanges);
  // A step found work that the plan could not know (a changed record's writes), to be
  // made next, and that the rest of the job will find again at the same rate: time left
  // projects it. Negative: found work that will not be made after all.
  void AddFound(int exchanges);

  // One exchange for a step: the request header is filled here from the arguments, the
  // payload (bytes 10 on) must already be in frame. Cancelled means nothing was sent.
  // A step passes mayStop = false for the rows of a write after the first, so that a
  // cancel never leaves half a record on a scale.
  Answer Exchange(Request request, ScaleTarget scale, int index, int row, int record, FrameBuffer& frame,
                  FrameBuffer& reply, bool mayStop = true);

  int Done() const { return done_; }
  // The record of the exchange going on or last made (-1 for none): where a failure hit.
  int RecordInHand() const { return recordInHand_; }
  int Planned() const { return total_; }
  // Planned() with the work found so far projected onto what is left of the plan.
  int Projected() const;

 private:
  qint64 Now() const;
  ProgressFn progress_;
  std::function<void()> yield_;
  std::atomic<bool> cancel_{false};
  int done_ = 0;
  int total_ = 0;
  int recordInHand_ = -1;
  int foundMade_ = 0;     // exchanges made of those AddFound added
  int foundPending_ = 0;  // exchanges AddFound added that are still to be made
  int paceFrom_ = 0;      // done_ when the pace began to be measured
  qint64 paceStart_ = 0;  // Now() then
  Clock clock_;
  QElapsedTimer steady_;
};

// Where a record's rows go to and come from: the request of its rows, the scale, the
// record's number in its table, and the record progress names (-1 for none).
struct RecordAt {
  Request request;
  ScaleTarget scale;
  int index = 0;
  int progressRecord = -1;
};
// Rows of one record, by number (a PLU record has nine, a table entry one).
using RowSet = std::bitset<9>;

// The one reader of a record's rows for every job: the rows of want that have does not
// hold yet, each reply kept in replies[row] and its row added to have. Answered when all came.
// mayStop false: a cancel is not looked at (the read back of a record just written, which
// finishes that record).
JobEngine::Answer ReadRecordRows(JobEngine& engine, const RecordAt& at, RowSet want, RowSet& have,
                                 std::span<FrameBuffer> replies, bool mayStop = true);
// The one writer: rows 0 to rows - 1, fill(row, frame) putting each row's payload in.
// A cancel is looked at before the record only, never between its rows: a record is never
// left half written by it. mark, when given, runs after that look and before the first
// row (the log's durable mark); false from it stops before anything goes out (Cancelled).
JobEngine::Answer WriteRecordRows(JobEngine& engine, const RecordAt& at, int rows,
                                  const std::function<void(int row, FrameBuffer& frame)>& fill,
                                  const std::function<bool()>& mark = {});

// The probe of the communication test: the read of PLU 1, row 0. True when the scale answered;
// false also when cancelled before it went out.
bool ProbeScale(JobEngine& engine, ScaleTarget scale);
// Probes each candidate in turn; the ones that answered, in the same order.
std::vector<ScaleTarget> AnsweringScales(JobEngine& engine, const std::vector<ScaleTarget>& candidates);
