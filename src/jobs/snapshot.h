#pragma once
#include <QChar>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "frames/catalogue.h"

// A whole scale as records: what a snapshot file holds, what a compare looks at and
// what a restore writes. Values are kept as the windows show them (texts with the
// pictures of bytes that have no character, digit fields as BCD text with any hex
// letters read), so every byte a window can show goes back to the scale unchanged.
// Qt Core only: the same model serves the jobs, the command line and the windows.

enum class SnapshotSection { Plu, Header, Barcode, Groups, Keys, Receipts, Operations };

enum class FieldKind {
  Text,    // characters of the bus code page; `width` characters are held
  Digits,  // BCD text shaped by `pattern`: 'H' is a hexadecimal digit, anything else itself
  Number,  // 0 to `width`
  Group,   // product group: 0 to 39, or two hexadecimal digits when the byte names no group
};

struct FieldInfo {
  const char* name;
  FieldKind kind;
  int width = 0;                  // Text: characters; Number: largest value
  const char* pattern = nullptr;  // Digits
  int written = 0;                // Text: characters a write carries, the ones compared
};

struct SectionInfo {
  SnapshotSection section;
  const char* name;       // in files and in --sections
  const char* indexName;  // key of the record number in a file
  int count;              // records 0 to count - 1
  Request read;
  std::optional<Request> write;  // none: kept for the record, never written back
  int rows;                      // exchanges per record, each way
  std::span<const FieldInfo> fields;
};

std::span<const SectionInfo> SnapshotSections();
const SectionInfo& Info(SnapshotSection section);
const SectionInfo* FindSection(const QString& name);
// Position of a field in SnapshotRecord::values, or -1.
int FieldPosition(const SectionInfo& section, const QString& field);

// The PLU fields in their order in a record; the positions match PluRecord's members.
enum PluValue {
  kPluText0 = 0,  // to kPluText0 + 8
  kPluPrice = 9,
  kPluOffer,
  kPluVat,
  kPluGroup,
  kPluCode,
  kPluShelf,
  kPluType,
  kPluLock,
  kPluActive,
  kPluValueCount
};

struct SnapshotRecord {
  int index = 0;
  QStringList values;  // in the order of the section's fields
  bool operator==(const SnapshotRecord&) const = default;
};

// Where a snapshot was read, as the selector shows it: channel "1" to "4", side, terminal.
struct SnapshotScale {
  int channel = 4;
  QChar side = QLatin1Char('T');
  int number = 1;
  bool operator==(const SnapshotScale&) const = default;
};
SnapshotScale ScaleOf(ScaleTarget target);
ScaleTarget TargetOf(const SnapshotScale& scale);

struct SnapshotInfo {
  QDateTime readAt;  // UTC, whole seconds
  SnapshotScale scale;
  QString tool;      // the program and version that read it
  bool operator==(const SnapshotInfo&) const = default;
};

struct Snapshot {
  SnapshotInfo info;
  // Present sections only; records in ascending index order.
  std::map<SnapshotSection, std::vector<SnapshotRecord>> sections;
  bool operator==(const Snapshot&) const = default;
};

// Where read records go: a file being written, or a snapshot in memory.
class SnapshotSink {
 public:
  virtual ~SnapshotSink() = default;
  virtual void beginSection(SnapshotSection section) = 0;
  virtual void add(const SnapshotRecord& record) = 0;
};

class SnapshotCollector final : public SnapshotSink {
 public:
  void beginSection(SnapshotSection section) override { current_ = &snapshot.sections[section]; }
  void add(const SnapshotRecord& record) override { current_->push_back(record); }
  Snapshot snapshot;

 private:
  std::vector<SnapshotRecord>* current_ = nullptr;
};

// "tarvix 1.0.0".
QString SnapshotToolVersion();

// Empty when value may stand in the field, else why not.
QString CheckValue(const FieldInfo& field, const QString& value);
// The part of a value that a write carries: a barcode's first 12 characters.
QString WrittenPart(const FieldInfo& field, const QString& value);

// Read request of one row of a record (rows 0 to rows - 1), header and terminator;
// the codec adds the checksum.
void BuildReadRequest(SnapshotSection section, int index, int row, ScaleTarget target, FrameBuffer& frame);

// The record from the read replies of its rows, in row order (SectionInfo::rows of them).
SnapshotRecord DecodeRecord(SnapshotSection section, int index, std::span<const FrameBuffer> replies);

// Write request of one row of a record, byte for byte as the section's window sends
// it, except that hex letters of digit fields go out as the byte they were read from.
// Returns an empty text, or why the record cannot be written (frame then unusable).
QString BuildWriteRequest(SnapshotSection section, const SnapshotRecord& record, int row, ScaleTarget target,
                          FrameBuffer& frame);
