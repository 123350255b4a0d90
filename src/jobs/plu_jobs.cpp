#include "jobs/plu_jobs.h"

#include <algorithm>

namespace {

using Answer = JobEngine::Answer;

// Exchanges per record of a step that reads, writes or verifies it.
constexpr int kRowsPerRecord = kPluRows;

int ExchangesPerRecord(const ImportOptions& o) {
  if (o.dryRun) return kRowsPerRecord;
  if (o.replace) return kRowsPerRecord * (o.verify ? 2 : 1);
  return kRowsPerRecord;  // merge plans the reads; writes are added when found needed
}

// Reads the nine rows of one record into out.
Answer ReadRecord(JobEngine& engine, ScaleTarget scale, int plu, PluRecord& out, FrameBuffer& frame,
                  FrameBuffer& reply) {
  out = PluRecord{};
  out.PluNr = plu;
  for (int r = 0; r < kPluRows; ++r) {
    const Answer a = engine.Exchange(Request::PluRowRead, scale, plu, r, plu, frame, reply);
    if (a != Answer::Answered) return a;
    DecodePluRow(out, r, reply);
  }
  return Answer::Answered;
}

Answer WriteRecord(JobEngine& engine, ScaleTarget scale, const PluRows& rows, int plu, FrameBuffer& frame,
                   FrameBuffer& reply) {
  for (int r = 0; r < kPluRows; ++r) {
    std::copy(rows.rows[r].begin(), rows.rows[r].end(), frame.begin() + kPluFirstPayloadByte);
    const Answer a = engine.Exchange(Request::PluRowWrite, scale, plu, r, plu, frame, reply, r == 0);
    if (a != Answer::Answered) return a;
  }
  return Answer::Answered;
}

QString FieldOf(const PluFault& fault) {
  switch (fault.field) {
    case PluField::Text: return PriceColumnName(static_cast<PriceColumn>(static_cast<int>(PriceColumn::Text0) + fault.textRow));
    case PluField::Price: return PriceColumnName(PriceColumn::Price);
    case PluField::Offer: return PriceColumnName(PriceColumn::Offer);
    case PluField::KodZwiazany: return PriceColumnName(PriceColumn::Code);
    case PluField::OkresTrwalosci: return PriceColumnName(PriceColumn::ShelfLife);
    case PluField::VAT: return PriceColumnName(PriceColumn::Vat);
    case PluField::NrGrupyTowarowej: return PriceColumnName(PriceColumn::Group);
    case PluField::ProductType: return PriceColumnName(PriceColumn::Type);
    case PluField::Blokada: return PriceColumnName(PriceColumn::Locked);
    case PluField::AktywnaCena: return PriceColumnName(PriceColumn::ActivePrice);
  }
  return {};
}

// Where a resumed job goes on: the row after the last one the log says was done.
std::size_t ResumeIndex(const PriceList& list, ScaleTarget scale, const ResumePoints* resume) {
  if (resume == nullptr) return 0;
  const auto last = resume->LastDone(scale);
  if (!last) return 0;
  for (std::size_t i = 0; i < list.rows.size(); ++i)
    if (list.rows[i].values.PluNr == *last) return i + 1;
  return 0;
}

class ImportStep {
 public:
  ImportStep(JobEngine& engine, const ImportOptions& options, JobLog* log)
      : engine_(engine), options_(options), log_(log) {}

  // Stops early (the scale fell silent, the job was cancelled) with the outcome set.
  void Run(const PriceList& list, std::size_t from, ScaleResult& res) {
    res.resumed = static_cast<int>(from);
    for (std::size_t i = from; i < list.rows.size(); ++i) {
      const PriceRow& row = list.rows[i];
      const int plu = row.values.PluNr;
      if (!Record(row, res)) {
        if (res.outcome == ScaleOutcome::NotAnswered) {
          res.record = plu;
          Log(res.scale, plu, LogEvent::NotAnswered);
        }
        return;
      }
    }
    if (!res.differences.empty()) res.outcome = ScaleOutcome::Differs;
  }

 private:
  void Log(ScaleTarget scale, int plu, LogEvent event, const QString& detail = {}) {
    if (log_ != nullptr) log_->Line(scale, plu, event, detail);
  }

  // False when the scale's part stops; res.outcome then says why.
  bool Stop(Answer a, ScaleResult& res) {
    res.outcome = a == Answer::Cancelled ? ScaleOutcome::Cancelled : ScaleOutcome::NotAnswered;
    return false;
  }

  bool Record(const PriceRow& row, ScaleResult& res) {
    const ScaleTarget scale = res.scale;
    const int plu = row.values.PluNr;
    PluRecord target = ReplacedRecord(row);
    QStringList changed;
    if (!options_.replace || options_.dryRun) {
      PluRecord onScale;
      if (Answer a = ReadRecord(engine_, scale, plu, onScale, frame_, reply_); a != Answer::Answered)
        return Stop(a, res);
      ++res.read;
      if (!options_.replace) target = MergedRecord(onScale, row);
      changed = DifferingFields(onScale, target);
      if (changed.isEmpty()) {
        ++res.unchanged;
        Log(scale, plu, LogEvent::Unchanged);
        return true;
      }
    }
    if (options_.dryRun) {
      res.changes.push_back({plu, changed});
      Log(scale, plu, LogEvent::WouldWrite, changed.join(QLatin1Char(',')));
      return true;
    }
    const PluRows rows = EncodePluRows(target);
    if (rows.fault) {
      // Only a merge can get here: a field the file left alone is unusable on the scale.
      res.differences.push_back({plu, {FieldOf(*rows.fault)}});
      Log(scale, plu, LogEvent::Differs, FieldOf(*rows.fault) + QStringLiteral(" (not sendable as held)"));
      return true;
    }
    if (!options_.replace) engine_.AddPlanned(kRowsPerRecord * (options_.verify ? 2 : 1));
    if (Answer a = WriteRecord(engine_, scale, rows, plu, frame_, reply_); a != Answer::Answered)
      return Stop(a, res);
    ++res.written;
    Log(scale, plu, LogEvent::Written);
    if (!options_.verify) return true;

    PluRecord back;
    if (Answer a = ReadRecord(engine_, scale, plu, back, frame_, reply_); a != Answer::Answered)
      return Stop(a, res);
    const QStringList differs = DifferingFields(target, back);
    if (differs.isEmpty()) {
      ++res.verified;
      Log(scale, plu, LogEvent::Verified);
    } else {
      res.differences.push_back({plu, differs});
      Log(scale, plu, LogEvent::Differs, differs.join(QLatin1Char(',')));
    }
    return true;
  }

  JobEngine& engine_;
  const ImportOptions& options_;
  JobLog* log_;
  FrameBuffer frame_{};
  FrameBuffer reply_{};
};

}  // namespace

int PlannedImportExchanges(const PriceList& list, const ImportOptions& options, int scales) {
  return static_cast<int>(list.rows.size()) * ExchangesPerRecord(options) * scales;
}

bool ReadPluRecord(JobEngine& engine, ScaleTarget scale, int plu, PluRecord& out) {
  FrameBuffer frame{}, reply{};
  return ReadRecord(engine, scale, plu, out, frame, reply) == Answer::Answered;
}

JobResult RunPluImport(JobEngine& engine, const std::vector<ScaleTarget>& scales, const PriceList& list,
                       const ImportOptions& options, JobLog* log, const ResumePoints* resume) {
  JobResult result;
  const int before = engine.Done();
  ImportStep step(engine, options, log);
  const int perRecord = ExchangesPerRecord(options);
  for (const ScaleTarget& scale : scales) {
    ScaleResult res;
    res.scale = scale;
    if (engine.CancelRequested()) {
      res.outcome = ScaleOutcome::Cancelled;
      result.scales.push_back(res);
      continue;
    }
    const std::size_t from = ResumeIndex(list, scale, resume);
    const int rowsLeft = static_cast<int>(list.rows.size() - from);
    engine.AddPlanned(-static_cast<int>(from) * perRecord);
    const int doneAtStart = engine.Done();
    const int plannedAtStart = engine.Planned();
    step.Run(list, from, res);
    // What this scale was planned to take gives way to what it took, so that time left holds.
    const int planned = rowsLeft * perRecord + (engine.Planned() - plannedAtStart);
    engine.AddPlanned((engine.Done() - doneAtStart) - planned);
    result.scales.push_back(std::move(res));
  }
  result.cancelled = engine.CancelRequested();
  result.exchanges = engine.Done() - before;
  return result;
}

ExportResult RunPluExport(JobEngine& engine, ScaleTarget scale, int firstPlu, int lastPlu, bool skipBlank) {
  ExportResult out;
  out.scale.scale = scale;
  FrameBuffer frame{}, reply{};
  for (int plu = firstPlu; plu <= lastPlu; ++plu) {
    PluRecord record;
    const Answer a = ReadRecord(engine, scale, plu, record, frame, reply);
    if (a != Answer::Answered) {
      out.scale.outcome = a == Answer::Cancelled ? ScaleOutcome::Cancelled : ScaleOutcome::NotAnswered;
      out.scale.record = plu;
      return out;
    }
    ++out.scale.read;
    if (skipBlank && IsBlankRecord(record)) continue;
    out.records.push_back(std::move(record));
  }
  return out;
}
