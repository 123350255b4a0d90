#pragma once
#include <QString>
#include <vector>

#include "jobs/snapshot.h"

// What differs between two snapshots, record by record and field by field. Only
// records are compared, never when or from which scale a snapshot was read; a text
// is compared as far as a write carries it (a barcode setting's first 12 characters).

struct SnapshotDifference {
  enum class Kind {
    Field,          // a field of a record held on both sides
    OnlyLeft,       // a record (or with index -1 a whole section) only on the left
    OnlyRight,
  };
  Kind kind = Kind::Field;
  SnapshotSection section = SnapshotSection::Plu;
  int index = -1;   // record number; -1: the whole section
  QString field;    // Kind::Field only
  QString left;     // the values side by side, as far as they are compared
  QString right;
  bool operator==(const SnapshotDifference&) const = default;
};

std::vector<SnapshotDifference> CompareSnapshots(const Snapshot& left, const Snapshot& right);
// The fields of one record that differ.
std::vector<SnapshotDifference> CompareRecord(SnapshotSection section, const SnapshotRecord& left,
                                              const SnapshotRecord& right);

// The differences as a table for a terminal, one per line, values quoted so that
// trailing spaces show; "No differences." when there are none.
QString DifferencesText(const std::vector<SnapshotDifference>& differences, const QString& leftName,
                        const QString& rightName);
