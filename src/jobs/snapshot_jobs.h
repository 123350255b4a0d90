#pragma once
#include <QString>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "jobs/job_engine.h"
#include "jobs/job_log.h"
#include "jobs/snapshot.h"
#include "jobs/snapshot_compare.h"

// Snapshot, live compare and restore of whole scales on the job engine: every exchange
// is one the record's window would make, counted, cancellable between two exchanges.

// The records a job reads or writes, section by section, in file order.
struct SnapshotPlan {
  std::vector<std::pair<SnapshotSection, std::vector<int>>> sections;
  // Exchanges of one pass over the records (one per row).
  int Exchanges() const;
};

// PLU firstPlu to lastPlu and every record of the tables and keys; receipts and operations too when asked.
SnapshotPlan FullScalePlan(int firstPlu, int lastPlu, bool withReceipts);
// The records a snapshot holds: what a compare with a live scale reads.
SnapshotPlan PlanOf(const Snapshot& snapshot);

// A restore's read-back differences as the compare lists them, a field a line.
std::vector<SnapshotDifference> SnapshotDifferencesOf(const ScaleResult& result);

// Reads the plan's records from one scale into sink, in order. The engine must have begun.
ScaleResult ReadScale(JobEngine& engine, ScaleTarget scale, const SnapshotPlan& plan, SnapshotSink& sink);

struct RestoreOptions {
  std::vector<SnapshotSection> sections;  // empty: every section of the file that can be written
  bool verify = true;                     // read each record back and compare it with the file
};

// The sections a restore writes: those asked for that the file holds and a scale takes.
std::vector<SnapshotSection> RestoredSections(const Snapshot& snapshot, const RestoreOptions& options);
int PlannedRestoreExchanges(const Snapshot& snapshot, const RestoreOptions& options, int scales);

// The job line of a restore of file (its bytes hashing to sha256) to scales.
JobSettings RestoreJobSettings(const QString& file, const QByteArray& sha256, const Snapshot& snapshot,
                               const RestoreOptions& options, const QString& scales);

// Writes the snapshot's sections to each scale in turn; log and resume may be null. With
// resume, the records its log finished are skipped. A log that can no longer be written
// stops the job before the next record (*logError then says why). live, when given, holds
// the results as they grow. The engine must have begun (PlannedRestoreExchanges).
std::vector<ScaleResult> RunRestore(JobEngine& engine, const std::vector<ScaleTarget>& scales,
                                            const Snapshot& snapshot, const RestoreOptions& options, JobLog* log,
                                            const ResumeState* resume, QString* logError = nullptr,
                                            std::vector<ScaleResult>* live = nullptr);
