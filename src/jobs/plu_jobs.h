#pragma once
#include <QString>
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

// Exchanges an import plans before it knows what a merge will write: merge reads
// every record (9 per record), replace writes (9) and verifies (9).
int PlannedImportExchanges(const PriceList& list, const ImportOptions& options, int scales);

// Sends the checked list to each scale in turn. list must be Ok(). log may be null;
// resume may be null. The result has one entry per scale, in the order given.
JobResult RunPluImport(JobEngine& engine, const std::vector<ScaleTarget>& scales, const PriceList& list,
                       const ImportOptions& options, JobLog* log, const ResumePoints* resume);

// Reads one record (9 rows). False when the scale did not answer or the job was cancelled.
bool ReadPluRecord(JobEngine& engine, ScaleTarget scale, int plu, PluRecord& out);

struct ExportResult {
  ScaleResult scale;                 // Done, NotAnswered (at record), Cancelled
  std::vector<PluRecord> records;    // read, in PLU order, blanks left out when asked
};
ExportResult RunPluExport(JobEngine& engine, ScaleTarget scale, int firstPlu, int lastPlu, bool skipBlank);
