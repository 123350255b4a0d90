#pragma once
#include <QSaveFile>
#include <QString>
#include <QStringList>
#include <optional>

#include "jobs/snapshot.h"

// The snapshot file (docs/snapshot.md): UTF-8 JSON, the metadata first, then one
// line per record, keys in a fixed order, so the same scale gives the same bytes.

inline constexpr int kSnapshotFormatVersion = 1;
inline constexpr char kSnapshotFormatName[] = "tarvix-snapshot";

// Writes a snapshot as it is read, section by section and record by record, into a
// temporary file that only commit() renames to the final name: a snapshot given up
// (the writer destroyed without commit) leaves no file there and an older file
// under that name unchanged, and so does one that cannot be written whole (a full
// disk, a file-size limit): commit() then fails with the reason.
class SnapshotWriter final : public SnapshotSink {
 public:
  explicit SnapshotWriter(const QString& path);
  SnapshotWriter(const SnapshotWriter&) = delete;
  SnapshotWriter& operator=(const SnapshotWriter&) = delete;

  bool begin(const SnapshotInfo& info);
  // Sections in SnapshotSection order, records in ascending index order.
  void beginSection(SnapshotSection section) override;
  void add(const SnapshotRecord& record) override;
  bool commit();
  QString errorString() const;

 private:
  void put(const QByteArray& bytes);

  QSaveFile file_;
  QString error_;  // why commit() failed: the file's own text no longer says
  std::optional<SnapshotSection> section_;
  bool firstRecord_ = true;
};

bool SaveSnapshot(const QString& path, const Snapshot& snapshot, QString* error = nullptr);

// Reads a snapshot; on failure gives nothing and every fault found, each naming its
// line where it can, its section, record and field.
std::optional<Snapshot> ParseSnapshot(const QByteArray& bytes, QStringList* errors);
// sha256, when given, gets the SHA-256 (hex) of the bytes read: a job's log names the file by it.
std::optional<Snapshot> LoadSnapshot(const QString& path, QStringList* errors, QByteArray* sha256 = nullptr);
