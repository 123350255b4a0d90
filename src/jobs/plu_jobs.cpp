#include "jobs/plu_jobs.h"

#include <QFileInfo>
#include <algorithm>

namespace {

using Answer = JobEngine::Answer;

const QString kPluSection = QStringLiteral("plu");
// Frame byte of row 0 that holds VAT and group.
constexpr int kVatGroupByte = 37;

int Index(PriceColumn c) { return static_cast<int>(c); }

QString FieldOf(const PluFault& fault) {
  switch (fault.field) {
    case PluField::Text: return PriceColumnName(static_cast<PriceColumn>(Index(PriceColumn::Text0) + fault.textRow));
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

// What the scale holds in the field that cannot be sent back, as read.
QString HeldValue(const PluFault& fault, const PluRecord& onScale, const PluReplies& replies) {
  switch (fault.field) {
    case PluField::Text: return onScale.Text[fault.textRow].trimmed();
    case PluField::Price: return onScale.Price;
    case PluField::Offer: return onScale.Offer;
    case PluField::KodZwiazany: return onScale.KodZwiazany;
    case PluField::OkresTrwalosci: return onScale.OkresTrwalosci;
    case PluField::NrGrupyTowarowej:
      return QStringLiteral("%1").arg(replies.rows[0][kVatGroupByte] & 0x3F, 2, 16, QLatin1Char('0')).toUpper();
    default: return {};
  }
}

// A merge's reads per record before it knows whether the record changes.
int ReadsPlanned(const PriceList& list, const ImportOptions& o) {
  if (o.replace) return o.dryRun ? kPluRows : 0;
  return static_cast<int>(RowsCarrying(list.columns).count());
}

int ExchangesPerRecord(const PriceList& list, const ImportOptions& o) {
  if (o.replace && !o.dryRun) return kPluRows * (o.verify ? 2 : 1);
  return ReadsPlanned(list, o);  // writes are added when found needed
}

class ImportStep {
 public:
  ImportStep(JobEngine& engine, const PriceList& list, const ImportOptions& options, JobLog* log,
             const ResumeState* resume)
      : engine_(engine), list_(list), options_(options), log_(log), resume_(resume),
        merged_(RowsCarrying(list.columns)) {}

  // Stops early (the scale fell silent, the job was cancelled, the log failed) with the outcome set.
  void Run(ScaleResult& res, QString& logError) {
    for (const PriceRow& row : list_.rows) {
      const int plu = row.values.PluNr;
      if (resume_ != nullptr && resume_->Finished(res.scale, kPluSection, plu)) {
        ++res.resumed;
        engine_.AddPlanned(-ExchangesPerRecord(list_, options_));
        continue;
      }
      if (log_ != nullptr && !log_->Ok()) {
        logError = log_->Error();
        engine_.Cancel();
        res.outcome = ScaleOutcome::Cancelled;
        res.record = plu;
        return;
      }
      if (!Record(row, res)) {
        res.record = plu;
        if (res.outcome == ScaleOutcome::NotAnswered) Log(res.scale, plu, LogEvent::NotAnswered);
        if (log_ != nullptr && !log_->Ok()) logError = log_->Error();
        return;
      }
    }
    if (!res.differences.empty())
      res.outcome = ScaleOutcome::Differs;
    else if (!res.notSent.empty())
      res.outcome = ScaleOutcome::NotSent;
  }

 private:
  void Log(ScaleTarget scale, int plu, LogEvent event, const QString& detail = {}) {
    if (log_ != nullptr) log_->Line(scale, plu, event, detail);
  }

  // False when the scale's part stops; res.outcome then says why.
  static bool Stop(Answer a, ScaleResult& res) {
    res.outcome = a == Answer::Cancelled ? ScaleOutcome::Cancelled : ScaleOutcome::NotAnswered;
    return false;
  }

  // One record in hand: what the scale holds of it, as far as read, and what it is to become.
  struct Work {
    const PriceRow& row;
    int plu;
    // A record whose write began and was cut is read and written again whole: its rows may
    // be half old, half new, and the rows the file's columns need may look finished.
    bool whole;
    PluReplies replies;
    PluRecord onScale;
    PluRecord target;
  };
  enum class Next { Write, Done, Stop };

  bool Record(const PriceRow& row, ScaleResult& res) {
    const int plu = row.values.PluNr;
    // A merge makes its target from what the scale holds, once that is read.
    Work w{row, plu, resume_ != nullptr && resume_->WriteStarted(res.scale, kPluSection, plu), {}, {},
           options_.replace ? ReplacedRecord(row) : PluRecord{}};
    if (!options_.replace || options_.dryRun) {
      const Next next = CompareWithScale(w, res);
      if (next != Next::Write) return next == Next::Done;
    }
    const int writeAndVerify = kPluRows * (options_.verify ? 2 : 1);
    if (!options_.replace) {
      engine_.AddFound(kPluRows - static_cast<int>(w.replies.have.count()) + writeAndVerify);
      if (!ReadTheRest(w, res)) return false;
    }
    const PluRows rows = EncodePluRows(w.target);
    if (rows.fault) {
      // Only a merge can get here: a field the file left alone is unusable on the scale.
      LeaveUnsent(w, *rows.fault, res);
      engine_.AddFound(-writeAndVerify);
      return true;
    }
    if (!WriteWhole(w, rows, res)) return false;
    return !options_.verify || ReadBackAndCompare(w, res);
  }

  // Reads the rows that carry the file's columns (all nine for a replace dry run or a cut
  // record) and decides: unchanged and dry-run records are done here.
  Next CompareWithScale(Work& w, ScaleResult& res) {
    const PluRowSet want = options_.replace || w.whole ? kAllPluRows : merged_;
    if (const Answer a = ReadPluRows(engine_, res.scale, w.plu, want, w.replies); a != Answer::Answered) {
      Stop(a, res);
      return Next::Stop;
    }
    ++res.read;
    w.onScale = w.replies.Decode(w.plu);
    if (!options_.replace) w.target = MergedRecord(w.onScale, w.row);
    const QStringList changed = DifferingFields(w.onScale, w.target);
    if (changed.isEmpty() && !w.whole) {
      ++res.unchanged;
      Log(res.scale, w.plu, LogEvent::Unchanged);
      return Next::Done;
    }
    if (options_.dryRun) {
      RecordDifference change{w.plu, changed, {}};
      for (const QString& f : changed)
        change.values.push_back({f, ExportValue(w.onScale, f), ExportValue(w.target, f)});
      res.changes.push_back(std::move(change));
      Log(res.scale, w.plu, LogEvent::WouldWrite, changed.join(QLatin1Char(',')));
      return Next::Done;
    }
    return Next::Write;
  }

  // The rows not read yet, so that all nine go out as the scale holds them but for the file's fields.
  bool ReadTheRest(Work& w, ScaleResult& res) {
    if (const Answer a = ReadPluRows(engine_, res.scale, w.plu, kAllPluRows, w.replies); a != Answer::Answered)
      return Stop(a, res);
    w.onScale = w.replies.Decode(w.plu);
    w.target = MergedRecord(w.onScale, w.row);
    return true;
  }

  void LeaveUnsent(const Work& w, const PluFault& fault, ScaleResult& res) {
    RecordNotSent notSent{w.plu, FieldOf(fault), HeldValue(fault, w.onScale, w.replies)};
    Log(res.scale, w.plu, LogEvent::NotSent, notSent.Reason());
    res.notSent.push_back(std::move(notSent));
  }

  // The durable mark first, then the nine rows. A log that cannot keep the mark stops the job.
  bool WriteWhole(const Work& w, const PluRows& rows, ScaleResult& res) {
    auto mark = [&] {
      if (log_ == nullptr || log_->DurableLine(res.scale, w.plu, LogEvent::Writing)) return true;
      engine_.Cancel();
      return false;
    };
    if (const Answer a = WritePluRows(engine_, res.scale, w.plu, rows, mark); a != Answer::Answered) return Stop(a, res);
    ++res.written;
    Log(res.scale, w.plu, LogEvent::Written);
    return true;
  }

  // A record once written is finished with its read back, also when the job is being cancelled.
  bool ReadBackAndCompare(const Work& w, ScaleResult& res) {
    PluReplies back;
    if (const Answer a = ReadPluRows(engine_, res.scale, w.plu, kAllPluRows, back, false); a != Answer::Answered)
      return Stop(a, res);
    const QStringList differs = DifferingFields(w.target, back.Decode(w.plu));
    if (differs.isEmpty()) {
      ++res.verified;
      Log(res.scale, w.plu, LogEvent::Verified);
    } else {
      res.differences.push_back({w.plu, differs, {}});
      Log(res.scale, w.plu, LogEvent::Differs, differs.join(QLatin1Char(',')));
    }
    return true;
  }

  JobEngine& engine_;
  const PriceList& list_;
  const ImportOptions& options_;
  JobLog* log_;
  const ResumeState* resume_;
  const PluRowSet merged_;
};

}  // namespace

PluRowSet RowsCarrying(const PriceColumns& columns) {
  PluRowSet rows;
  auto has = [&columns](PriceColumn c) { return columns.test(Index(c)); };
  for (int t = 0; t < kPluRows; ++t)
    if (has(static_cast<PriceColumn>(Index(PriceColumn::Text0) + t))) rows.set(t);
  for (PriceColumn c : {PriceColumn::Price, PriceColumn::Vat, PriceColumn::Group, PriceColumn::Type,
                        PriceColumn::Locked, PriceColumn::ActivePrice})
    if (has(c)) rows.set(0);
  if (has(PriceColumn::Offer) || has(PriceColumn::ShelfLife)) rows.set(1);
  if (has(PriceColumn::Code)) rows.set(0).set(3);
  return rows;
}

PluRecord PluReplies::Decode(int plu) const {
  PluRecord record;
  record.PluNr = plu;
  for (int r = 0; r < kPluRows; ++r)
    if (have.test(r)) DecodePluRow(record, r, rows[r]);
  return record;
}

JobEngine::Answer ReadPluRows(JobEngine& engine, ScaleTarget scale, int plu, PluRowSet want, PluReplies& into,
                              bool mayStop) {
  return ReadRecordRows(engine, {Request::PluRowRead, scale, plu, plu}, want, into.have, into.rows, mayStop);
}

JobEngine::Answer WritePluRows(JobEngine& engine, ScaleTarget scale, int plu, const PluRows& rows,
                               const std::function<bool()>& mark) {
  return WriteRecordRows(
      engine, {Request::PluRowWrite, scale, plu, plu}, kPluRows,
      [&rows](int r, FrameBuffer& frame) {
        std::copy(rows.rows[r].begin(), rows.rows[r].end(), frame.begin() + kPluFirstPayloadByte);
      },
      mark);
}

JobSettings ImportJobSettings(const QString& file, const PriceList& list, const ImportOptions& options,
                              const QString& scales) {
  JobSettings s;
  s.kind = QStringLiteral("plu-import");
  s.file = QFileInfo(file).fileName();
  s.sha256 = list.sha256;
  s.mode = options.replace ? QStringLiteral("replace") : QStringLiteral("merge");
  s.verify = options.verify;
  s.dryRun = options.dryRun;
  s.scales = scales;
  return s;
}

int PlannedImportExchanges(const PriceList& list, const ImportOptions& options, int scales) {
  return static_cast<int>(list.rows.size()) * ExchangesPerRecord(list, options) * scales;
}

bool ReadPluRecord(JobEngine& engine, ScaleTarget scale, int plu, PluRecord& out) {
  PluReplies replies;
  if (ReadPluRows(engine, scale, plu, kAllPluRows, replies) != Answer::Answered) return false;
  out = replies.Decode(plu);
  return true;
}

JobResult RunPluImport(JobEngine& engine, const std::vector<ScaleTarget>& scales, const PriceList& list,
                       const ImportOptions& options, JobLog* log, const ResumeState* resume, JobResult* live) {
  JobResult local;
  JobResult& result = live != nullptr ? *live : local;
  result = JobResult{};
  const int before = engine.Done();
  ImportStep step(engine, list, options, log, resume);
  const int perRecord = ExchangesPerRecord(list, options);
  for (const ScaleTarget& scale : scales) {
    ScaleResult& res = result.scales.emplace_back();
    res.scale = scale;
    if (engine.CancelRequested()) {
      res.outcome = ScaleOutcome::Cancelled;
      continue;
    }
    const int doneAtStart = engine.Done();
    const int plannedAtStart = engine.Planned();
    step.Run(res, result.logError);
    // What this scale was planned to take gives way to what it took, so that time left holds.
    const int planned = static_cast<int>(list.rows.size()) * perRecord + (engine.Planned() - plannedAtStart);
    engine.AddPlanned((engine.Done() - doneAtStart) - planned);
    result.exchanges = engine.Done() - before;
  }
  result.cancelled = engine.CancelRequested() && result.logError.isEmpty();
  result.exchanges = engine.Done() - before;
  return live != nullptr ? *live : local;
}

ExportResult RunPluExport(JobEngine& engine, ScaleTarget scale, int firstPlu, int lastPlu, bool skipBlank,
                          const PriceColumns& columns) {
  const PluRowSet rows = RowsCarrying(columns);
  ExportResult out;
  out.scale.scale = scale;
  for (int plu = firstPlu; plu <= lastPlu; ++plu) {
    PluReplies replies;
    const Answer a = ReadPluRows(engine, scale, plu, rows, replies);
    if (a != Answer::Answered) {
      out.scale.outcome = a == Answer::Cancelled ? ScaleOutcome::Cancelled : ScaleOutcome::NotAnswered;
      out.scale.record = plu;
      return out;
    }
    ++out.scale.read;
    PluRecord record = replies.Decode(plu);
    // Blank in the columns asked: a row read for one column carries others too.
    if (skipBlank && IsBlankRecord(MergedRecord(DefaultRecord(plu), PriceRow{0, record, columns}))) continue;
    out.records.push_back(std::move(record));
  }
  return out;
}
