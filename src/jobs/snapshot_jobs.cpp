/*
 * Plans, runs and records scale reads and snapshot restores through JobEngine. A SnapshotPlan
 * lists record indices per section. ReadScale reads each planned record and hands the decoded
 * record to a SnapshotSink, stopping at the first record not answered. A restore first picks the
 * writable, requested sections with RestoredSections. RunRestore then drives one RestoreStep over
 * every scale. For each record, a step skips it when the resume state says it is finished;
 * otherwise it marks it durably in the log, writes its rows, and, with verify, reads it back and
 * compares. Each scale gets one ScaleResult.
 */
#include "jobs/snapshot_jobs.h"

#include <QFileInfo>
#include <algorithm>

#include "jobs/targets.h"

namespace {

using Answer = JobEngine::Answer;

// Progress names a record by its PLU number; the other sections' entries go unnamed.
int ProgressRecord(SnapshotSection section, int index) { return section == SnapshotSection::Plu ? index : -1; }

ScaleOutcome OutcomeOf(Answer answer) {
  // Every answer that is not Answered and not a cancel counts as not answered.
  return answer == Answer::Cancelled ? ScaleOutcome::Cancelled : ScaleOutcome::NotAnswered;
}

// The read exchanges of one record; the replies hold its rows.
Answer ReadRecord(JobEngine& engine, ScaleTarget scale, SnapshotSection section, int index,
                  std::vector<FrameBuffer>& replies, bool mayStop = true) {
  const SectionInfo& info = Info(section);
  // Every row is requested, with none held yet, so the whole record is read. mayStop is false only
  // for a read back, so that it is not cut short by a cancel.
  replies.resize(info.rows);
  RowSet have;
  return ReadRecordRows(engine, {info.read, scale, index, ProgressRecord(section, index)}, RowSet().set(), have, replies,
                        mayStop);
}

Answer WriteRecord(JobEngine& engine, ScaleTarget scale, SnapshotSection section, const SnapshotRecord& record,
                   const std::function<bool()>& mark) {
  // *info.write is dereferenced unchecked: only sections kept by RestoredSections, all of which
  // have a write request, reach here. Rows are built on demand, and the reason BuildWriteRequest
  // returns is not looked at.
  const SectionInfo& info = Info(section);
  // The file was checked when it was read: every record of it can be written.
  return WriteRecordRows(
      engine, {*info.write, scale, record.index, ProgressRecord(section, record.index)}, info.rows,
      [&](int row, FrameBuffer& frame) { BuildWriteRequest(section, record, row, scale, frame); }, mark);
}

QString FieldsOf(const std::vector<SnapshotDifference>& differences) {
  // Joins the differing field names with commas, for example "a,b", for the log line.
  QStringList fields;
  for (const SnapshotDifference& d : differences) fields << d.field;
  return fields.join(QLatin1Char(','));
}


}  // namespace

int SnapshotPlan::Exchanges() const {
  int n = 0;
  // Adds up rows per record times the number of records, section by section; for example, 100
  // records of a two-row section give 200.
  for (const auto& [section, indices] : sections) n += Info(section).rows * static_cast<int>(indices.size());
  return n;
}

SnapshotPlan FullScalePlan(int firstPlu, int lastPlu, bool withReceipts) {
  SnapshotPlan plan;
  for (const SectionInfo& info : SnapshotSections()) {
    // Sections without a write request are read only with withReceipts. PLU takes firstPlu to
    // lastPlu, and every other section takes all records from 0 to count - 1; if firstPlu exceeds
    // lastPlu, the PLU list is empty.
    if (!info.write && !withReceipts) continue;
    const int first = info.section == SnapshotSection::Plu ? firstPlu : 0;
    const int last = info.section == SnapshotSection::Plu ? lastPlu : info.count - 1;
    std::vector<int> indices;
    for (int i = first; i <= last; ++i) indices.push_back(i);
    plan.sections.emplace_back(info.section, std::move(indices));
  }
  return plan;
}

// Plans exactly the records the snapshot holds, in its section and index order.
SnapshotPlan PlanOf(const Snapshot& snapshot) {
  SnapshotPlan plan;
  for (const auto& [section, records] : snapshot.sections) {
    std::vector<int> indices;
    for (const SnapshotRecord& r : records) indices.push_back(r.index);
    plan.sections.emplace_back(section, std::move(indices));
  }
  return plan;
}

ScaleResult ReadScale(JobEngine& engine, ScaleTarget scale, const SnapshotPlan& plan, SnapshotSink& sink) {
  ScaleResult result;
  result.scale = scale;
  std::vector<FrameBuffer> replies;
  for (const auto& [section, indices] : plan.sections) {
    // The sink opens every planned section, even one with no indices. The first record not
    // answered ends the read, and the result names its section and index; read counts only the
    // records that were decoded.
    sink.beginSection(section);
    for (int index : indices) {
      const Answer a = ReadRecord(engine, scale, section, index, replies);
      if (a != Answer::Answered) {
        result.outcome = OutcomeOf(a);
        result.section = QLatin1String(Info(section).name);
        result.record = index;
        return result;
      }
      sink.add(DecodeRecord(section, index, replies));
      ++result.read;
    }
  }
  return result;
}

std::vector<SnapshotDifference> SnapshotDifferencesOf(const ScaleResult& result) {
  std::vector<SnapshotDifference> out;
  for (const RecordDifference& d : result.differences) {
    const SectionInfo* section = FindSection(d.section);
    // A section name FindSection does not know is dropped.
    if (!section) continue;
    for (const FieldValues& v : d.values)
      out.push_back({SnapshotDifference::Kind::Field, section->section, d.record, v.field, v.file, v.scale});
  }
  return out;
}

std::vector<SnapshotSection> RestoredSections(const Snapshot& snapshot, const RestoreOptions& options) {
  std::vector<SnapshotSection> out;
  for (const auto& [section, records] : snapshot.sections) {
    // Keeps only sections the snapshot holds that have a write request; an empty options.sections
    // means all of them. The order follows the snapshot's map, which is SnapshotSection order.
    if (!Info(section).write) continue;
    const bool asked = options.sections.empty() ||
                       std::find(options.sections.begin(), options.sections.end(), section) != options.sections.end();
    if (asked) out.push_back(section);
  }
  return out;
}

int PlannedRestoreExchanges(const Snapshot& snapshot, const RestoreOptions& options, int scales) {
  int perScale = 0;
  for (SnapshotSection section : RestoredSections(snapshot, options))
    perScale += Info(section).rows * static_cast<int>(snapshot.sections.at(section).size());
  // Verify doubles each record's exchanges for its read back; for example, 10 one-row records with
  // verify on 3 scales give 60.
  return perScale * (options.verify ? 2 : 1) * scales;
}

JobSettings RestoreJobSettings(const QString& file, const QByteArray& sha256, const Snapshot& snapshot,
                               const RestoreOptions& options, const QString& scales) {
  QStringList sections;
  for (SnapshotSection s : RestoredSections(snapshot, options)) sections << QLatin1String(Info(s).name);
  JobSettings settings;
  settings.kind = QStringLiteral("restore");
  // Only the file's base name is kept, and the hash stands for its content; mode lists the
  // restored section names joined by commas.
  settings.file = QFileInfo(file).fileName();
  settings.sha256 = sha256;
  settings.mode = sections.join(QLatin1Char(','));
  settings.verify = options.verify;
  settings.scales = scales;
  return settings;
}

namespace {

// The restore of one scale, record by record: the durable mark, the rows, the read back.
class RestoreStep {
 public:
  // The step holds references and pointers, not copies: engine, options, log and resume state must
  // outlive it.
  RestoreStep(JobEngine& engine, const RestoreOptions& options, JobLog* log, const ResumeState* resume,
              QString* logError)
      : engine_(engine), options_(options), log_(log), resume_(resume), logError_(logError) {}

  // Stops at the first record for which Record returns false; the scale's later records and
  // sections are left untouched.
  void Run(const Snapshot& snapshot, const std::vector<SnapshotSection>& sections, ScaleResult& result) {
    for (SnapshotSection section : sections) {
      for (const SnapshotRecord& record : snapshot.sections.at(section))
        if (!Record(section, record, result)) return;
    }
  }

 private:
  void Log(ScaleTarget scale, SnapshotSection section, int index, LogEvent event, const QString& detail = {}) {
    // detail follows the section name directly, so callers begin it with a space.
    if (log_) log_->Line(scale, index, event, QLatin1String(Info(section).name) + detail);
  }

  // Always returns false so callers can return its result. Only a silent scale is logged here; a
  // cancel is not.
  bool Stop(Answer a, SnapshotSection section, int index, ScaleResult& result) {
    result.outcome = OutcomeOf(a);
    result.section = QLatin1String(Info(section).name);
    result.record = index;
    if (a == Answer::Silent) Log(result.scale, section, index, LogEvent::NotAnswered);
    return false;
  }

  // False when this scale's part stops.
  bool Record(SnapshotSection section, const SnapshotRecord& record, ScaleResult& result) {
    const QString name = QLatin1String(Info(section).name);
    const ScaleTarget scale = result.scale;
    // A record the resume state lists as finished is not sent again, and its planned exchanges
    // (rows, times two with verify) are taken off the engine's plan.
    if (resume_ && resume_->Finished(scale, name, record.index)) {
      ++result.resumed;
      engine_.AddPlanned(-Info(section).rows * (options_.verify ? 2 : 1));
      return true;
    }
    // A job whose record is not kept must not go on; the mark of a write is on the disk
    // before its first row goes out.
    auto mark = [&] {
      // With no log there is nothing to keep, and the write goes ahead. Otherwise the Writing line
      // must reach the disk first; if it cannot, the log's error is handed back, the engine is
      // cancelled and the write is refused.
      if (!log_ || (log_->Ok() && log_->DurableLine(scale, record.index, LogEvent::Writing, name))) return true;
      if (logError_) *logError_ = log_->Error();
      engine_.Cancel();
      return false;
    };
    if (const Answer a = WriteRecord(engine_, scale, section, record, mark); a != Answer::Answered)
      return Stop(a, section, record.index, result);
    ++result.written;
    Log(scale, section, record.index, LogEvent::Written);
    // Without verify, a written record is done. With verify, only a failed read back stops the
    // scale, while a difference does not.
    return !options_.verify || ReadBackAndCompare(section, record, result);
  }

  // A record once written is finished with its read back, also when the job is being cancelled.
  bool ReadBackAndCompare(SnapshotSection section, const SnapshotRecord& record, ScaleResult& result) {
    if (const Answer a = ReadRecord(engine_, result.scale, section, record.index, replies_, false);
        a != Answer::Answered)
      return Stop(a, section, record.index, result);
    // The file's record is the left side and the value read back from the scale is the right side.
    const auto differences = CompareRecord(section, record, DecodeRecord(section, record.index, replies_));
    if (differences.empty()) {
      ++result.verified;
      Log(result.scale, section, record.index, LogEvent::Verified);
    } else {
      // A difference sets the outcome, but the scale goes on with its next record.
      result.outcome = ScaleOutcome::Differs;
      RecordDifference& d = result.differences.emplace_back();
      d.section = QLatin1String(Info(section).name);
      d.record = record.index;
      for (const SnapshotDifference& f : differences) {
        d.fields << f.field;
        d.values.push_back({f.field, f.right, f.left});
      }
      Log(result.scale, section, record.index, LogEvent::Differs, QLatin1Char(' ') + FieldsOf(differences));
    }
    return true;
  }

  JobEngine& engine_;
  const RestoreOptions& options_;
  JobLog* log_;
  const ResumeState* resume_;
  QString* logError_;
  std::vector<FrameBuffer> replies_;
};

}  // namespace

std::vector<ScaleResult> RunRestore(JobEngine& engine, const std::vector<ScaleTarget>& scales,
                                            const Snapshot& snapshot, const RestoreOptions& options, JobLog* log,
                                            const ResumeState* resume, QString* logError,
                                            std::vector<ScaleResult>* live) {
  const std::vector<SnapshotSection> sections = RestoredSections(snapshot, options);
  std::vector<ScaleResult> local;
  // Results go into *live when it is given, after clearing it, and are also returned by copy.
  std::vector<ScaleResult>& results = live != nullptr ? *live : local;
  results.clear();
  // One step serves all scales, and its replies_ buffer is reused from record to record.
  RestoreStep step(engine, options, log, resume, logError);
  for (const ScaleTarget& scale : scales) {
    ScaleResult& result = results.emplace_back();
    result.scale = scale;
    // The scales not reached after a cancel are cancelled too.
    if (engine.CancelRequested()) {
      result.outcome = ScaleOutcome::Cancelled;
      continue;
    }
    step.Run(snapshot, sections, result);
  }
  return results;
}
