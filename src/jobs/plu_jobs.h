#pragma once
#include <QString>
#include <array>
#include <bitset>
#include <vector>

#include "jobs/job_engine.h"
#include "jobs/job_log.h"
#include "jobs/price_list.h"
#include "plu/plu_record.h"

// Price-list jobs on the PLU records of many scales, built on the job engine.

struct ImportOptions {
  bool replace = false;  // write the file's records with defaults, not merged into the scale's
  bool verify = true;    // read the nine rows back after each write and compare
  bool dryRun = false;   // read and report what would change; write nothing
};

// Rows of a PLU record, by number 0 to 8.
using PluRowSet = RowSet;
static_assert(RowSet().size() == kPluRows);
inline constexpr PluRowSet kAllPluRows{(1u << kPluRows) - 1};
// The rows that carry the given columns: row 0 the name, price, VAT, group, flags and the
// code's last six digits; row 1 the first description, offer and shelf life; row 3 the
// third description and the code's first six digits; every other row its description.
PluRowSet RowsCarrying(const PriceColumns& columns);

// The rows read of one record, kept as they came: a record is decoded from them in row
// order, so that row 3's half of the code joins the half that row 0 left.
struct PluReplies {
  std::array<FrameBuffer, kPluRows> rows{};
  PluRowSet have;
  PluRecord Decode(int plu) const;
};
// Reads the rows of want that into does not hold yet. Answered when all of them came.
JobEngine::Answer ReadPluRows(JobEngine& engine, ScaleTarget scale, int plu, PluRowSet want, PluReplies& into,
                              bool mayStop = true);
// Writes the nine rows. A cancel is looked at before the record only: a record is never
// left half written by a cancel. mark as for WriteRecordRows.
JobEngine::Answer WritePluRows(JobEngine& engine, ScaleTarget scale, int plu, const PluRows& rows,
                               const std::function<bool()>& mark = {});

// Exchanges an import plans before it knows what a merge will write: a merge reads the
// rows that carry the file's columns, a replace dry run all nine, a replace writes (9)
// and verifies (9).
int PlannedImportExchanges(const PriceList& list, const ImportOptions& options, int scales);

// The job line of an import of file (as checked into list) to scales.
JobSettings ImportJobSettings(const QString& file, const PriceList& list, const ImportOptions& options,
                              const QString& scales);

// Sends the checked list to each scale in turn. list must be Ok(). log may be null; a
// log that can no longer be written stops the job before the next record. resume may be
// null: with it, records the log finished are skipped and records whose write began are
// read whole and written again whole. live, when given, is the result as it grows: after
// every record it holds what was done so far (for a failure that ends the program).
// The result has one entry per scale, in the order given.
JobResult RunPluImport(JobEngine& engine, const std::vector<ScaleTarget>& scales, const PriceList& list,
                       const ImportOptions& options, JobLog* log, const ResumeState* resume,
                       JobResult* live = nullptr);

// Reads one record (9 rows). False when the scale did not answer or the job was cancelled.
bool ReadPluRecord(JobEngine& engine, ScaleTarget scale, int plu, PluRecord& out);

struct ExportResult {
  ScaleResult scale;                 // Done, NotAnswered (at record), Cancelled
  std::vector<PluRecord> records;    // read, in PLU order, blanks left out when asked
};
// Reads the rows that carry columns (every column by default) of each record; with
// skipBlank a record blank in those columns is left out.
ExportResult RunPluExport(JobEngine& engine, ScaleTarget scale, int firstPlu, int lastPlu, bool skipBlank,
                          const PriceColumns& columns = PriceColumns().set());
