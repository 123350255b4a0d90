/*
 * Writes and reads the snapshot JSON file. SnapshotWriter builds the text by hand through put: the
 * metadata keys come first, then each section as a list with one record per line and keys in field
 * order, so the same snapshot gives the same bytes. Reading goes through Reader. Qt parses the
 * bytes, KeysGivenTwice refuses duplicated keys, and the format name and version are checked.
 * Faults in the metadata and records are then collected together, with line numbers from
 * RecordLines, and any one of them makes the read return nothing. LoadSnapshot adds a SHA-256 of
 * the exact bytes it parsed.
 */
#include "jobs/snapshot_file.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <set>

#include "jobs/whole_file.h"

namespace {

// Record lines sit two spaces deeper than section keys; RecordLines finds them by the '{' that
// starts the trimmed line.
constexpr char kRecordIndent[] = "    ";

// One value in JSON's compact form: Qt does the escaping, we keep the order.
QByteArray Json(const QJsonValue& value) {
  // Numbers go out as the text of their integer value, so a whole number appears as 5 rather than
  // in a double notation.
  if (value.isDouble()) return QByteArray::number(value.toInteger());
  // Compact serialisation of a one-element array gives [value]; mid drops the brackets and leaves
  // the value's JSON text with Qt's escaping.
  QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return array.mid(1, array.size() - 2);
}

// Our keys are plain identifiers: nothing in them to escape.
QByteArray Key(const char* name) { return '"' + QByteArray(name) + "\":"; }

// Numbers travel as JSON numbers, everything else as text; a group the byte does
// not name stays text ("3A").
QJsonValue FieldJson(const FieldInfo& field, const QString& value) {
  // For a Group field, toInt sets number only when the whole text is decimal: "12" goes out as 12,
  // while "3A" fails and stays text.
  bool number = field.kind == FieldKind::Number;
  if (field.kind == FieldKind::Group) value.toInt(&number);
  return number ? QJsonValue(value.toInt()) : QJsonValue(value);
}

// ISODate of a UTC time gives whole seconds and a trailing Z; readInfo rebuilds this text to check
// that a read time has exactly this form.
QString TimeText(const QDateTime& t) { return t.toUTC().toString(Qt::ISODate); }

// Line numbers of the records of each section in a file laid out one record per line.
std::map<QString, std::vector<int>> RecordLines(const QByteArray& bytes) {
  // A section starts on a line holding only a quoted key and an opening bracket. Inside it, each
  // line starting with '{' counts as one record, and a line starting with ']' ends it. Only files
  // laid out as the writer lays them get full line lists; elsewhere a list may be short, and
  // where() then leaves the line out.
  static const QRegularExpression sectionStart(QStringLiteral("^\\s*\"(\\w+)\"\\s*:\\s*\\[\\s*$"));
  std::map<QString, std::vector<int>> lines;
  std::vector<int>* current = nullptr;
  int n = 0;
  for (const QByteArray& line : bytes.split('\n')) {
    ++n;
    const QString text = QString::fromUtf8(line);
    if (auto m = sectionStart.match(text); m.hasMatch())
      current = &lines[m.captured(1)];
    else if (current && text.trimmed().startsWith(QLatin1Char('{')))
      current->push_back(n);
    else if (text.trimmed().startsWith(QLatin1Char(']')))
      current = nullptr;
  }
  return lines;
}

// Qt's JSON parser keeps one value of a key given twice in an object and says
// nothing, so which one counts would be a guess. Finds such keys, with the line
// each second one stands on, in bytes Qt has already parsed (well-formed JSON).
QStringList KeysGivenTwice(const QByteArray& bytes) {
  // One entry per open object or array. keyNext marks that the next string is a key: it is set at
  // '{' and after each comma inside an object, and is never set in arrays. keys holds the keys
  // seen so far in that object.
  struct Level {
    bool object;
    bool keyNext;
    std::set<QString> keys;
  };
  std::vector<Level> levels;
  QStringList found;
  int line = 1;
  // A byte scan is enough because Qt has already accepted the JSON: braces, brackets and commas
  // outside strings are structure, and the quote case skips each string whole so its contents are
  // never read as structure.
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    switch (bytes[i]) {
      case '\n':
        ++line;
        break;
      case '{':
        levels.push_back({true, true, {}});
        break;
      case '[':
        levels.push_back({false, false, {}});
        break;
      case '}':
      case ']':
        if (!levels.empty()) levels.pop_back();
        break;
      case ',':
        if (!levels.empty()) levels.back().keyNext = levels.back().object;
        break;
      case '"': {
        const qsizetype start = i;
        bool escaped = false;
        for (++i; i < bytes.size() && bytes[i] != '"'; ++i) {
          if (bytes[i] == '\n') ++line;
          // A backslash makes the loop step over the next byte, so an escaped quote does not end
          // the string.
          if (bytes[i] == '\\') {
            escaped = true;
            ++i;  // the escaped character, a quote or backslash included
          }
        }
        // Strings that are values, or that sit in arrays, end here; in an object, only the first
        // string after '{' or a comma is a key.
        if (levels.empty() || !levels.back().keyNext) break;
        levels.back().keyNext = false;
        // quoted spans both quote marks, so it parses as the single element of a JSON array.
        const QByteArray quoted = bytes.mid(start, i + 1 - start);
        // "\u0061" and "a" are the same key: let Qt undo escapes.
        const QString key = escaped ? QJsonDocument::fromJson('[' + quoted + ']').array().at(0).toString()
                                    : QString::fromUtf8(quoted.mid(1, quoted.size() - 2));
        // insert fails for a key already seen in this object; the line given is the one where the
        // second key's string closes.
        if (!levels.back().keys.insert(key).second)
          found << QStringLiteral("line %1: \"%2\" given twice").arg(line).arg(key);
        break;
      }
      default:
        break;
    }
  }
  return found;
}

// Reader keeps a reference to the bytes, so it must not outlive them; ParseSnapshot creates and
// uses it within one expression.
class Reader {
 public:
  Reader(const QByteArray& bytes, QStringList* errors) : bytes_(bytes), errors_(errors) {}

  std::optional<Snapshot> read() {
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes_, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
      // offset counts bytes, so the newlines before it give the 1-based line of the syntax error.
      const int line = bytes_.left(parseError.offset).count('\n') + 1;
      fail(QStringLiteral("line %1: not JSON: %2").arg(line).arg(parseError.errorString()));
      return std::nullopt;
    }
    // Duplicates are reported all together, and no other check runs after them.
    if (const QStringList twice = KeysGivenTwice(bytes_); !twice.isEmpty()) {
      *errors_ << twice;
      return std::nullopt;
    }
    if (!doc.isObject()) {
      fail(QStringLiteral("not a snapshot: the file holds no JSON object"));
      return std::nullopt;
    }
    const QJsonObject root = doc.object();
    if (root.value(QLatin1String("format")).toString() != QLatin1String(kSnapshotFormatName)) {
      fail(QStringLiteral("not a snapshot: \"format\" is not \"%1\"").arg(QLatin1String(kSnapshotFormatName)));
      return std::nullopt;
    }
    const QJsonValue version = root.value(QLatin1String("version"));
    // The version must be a JSON number equal to kSnapshotFormatVersion; a version given as text,
    // such as "1", is refused too, and the message shows it in its JSON form.
    if (!version.isDouble() || version.toInt() != kSnapshotFormatVersion) {
      fail(QStringLiteral("\"version\" %1 cannot be read: this tool reads version %2")
               .arg(QString::fromUtf8(Json(version)))
               .arg(kSnapshotFormatVersion));
      return std::nullopt;
    }
    // Line numbers are gathered only once the bytes are known to be a snapshot of this version.
    lines_ = RecordLines(bytes_);
    Snapshot snapshot;
    readInfo(root, snapshot.info);
    // Every top-level key other than the five metadata keys must name a section. Faults are
    // recorded and the loop goes on, so one read reports them all. A section cannot appear twice
    // here, because duplicate keys were already refused.
    for (auto it = root.begin(); it != root.end(); ++it) {
      static const std::set<QString> kInfoKeys{"format", "version", "read", "scale", "tool"};
      if (kInfoKeys.count(it.key())) continue;
      const SectionInfo* section = FindSection(it.key());
      if (!section) {
        fail(QStringLiteral("\"%1\": no such section").arg(it.key()));
        continue;
      }
      if (!it.value().isArray()) {
        fail(QStringLiteral("%1: not a list of records").arg(it.key()));
        continue;
      }
      snapshot.sections[section->section] = readSection(*section, it.value().toArray());
    }
    // A snapshot is returned only when the error list is empty, so any fault in the metadata or in
    // any record refuses the whole file.
    if (!errors_->isEmpty()) return std::nullopt;
    return snapshot;
  }

 private:
  void fail(const QString& message) { *errors_ << message; }

  void readInfo(const QJsonObject& root, SnapshotInfo& info) {
    // Only as the writer writes it: Qt's reader also takes forms (minutes with a
    // fraction, 24:00, offsets) that would be written back as another text.
    const QString read = root.value(QLatin1String("read")).toString();
    info.readAt = QDateTime::fromString(read, Qt::ISODate);
    // Turning the parsed time back into text with TimeText and requiring the same text accepts
    // only a UTC time with whole seconds ending in Z. A time written with an offset parses, but it
    // gives a different text and is refused.
    if (!info.readAt.isValid() || TimeText(info.readAt) != read)
      fail(QStringLiteral("\"read\": not a date and time written as 2026-01-31T12:00:00Z"));
    info.tool = root.value(QLatin1String("tool")).toString();
    const QJsonObject scale = root.value(QLatin1String("scale")).toObject();
    info.scale.channel = scale.value(QLatin1String("channel")).toInt();
    const QString side = scale.value(QLatin1String("side")).toString();
    info.scale.number = scale.value(QLatin1String("number")).toInt();
    // A missing or non-number channel or number reads as 0 and fails the range check. side is
    // stored only when the whole scale passes; otherwise it keeps its default.
    if (info.scale.channel < 1 || info.scale.channel > 4 || (side != QLatin1String("T") && side != QLatin1String("S")) ||
        info.scale.number < 1 || info.scale.number > 31)
      fail(QStringLiteral("\"scale\": not a channel 1 to 4, side \"T\" or \"S\" and number 1 to 31"));
    else
      info.scale.side = side.at(0);
  }

  QString where(const SectionInfo& section, int position, std::optional<int> index) {
    QString at;
    const auto lines = lines_.find(QLatin1String(section.name));
    if (lines != lines_.end() && position < static_cast<int>(lines->second.size()))
      at = QStringLiteral("line %1: ").arg(lines->second[position]);
    at += QStringLiteral("%1 record %2").arg(QLatin1String(section.name)).arg(position + 1);
    if (index) at += QStringLiteral(" (%1 %2)").arg(QLatin1String(section.indexName)).arg(*index);
    return at;
  }

  std::vector<SnapshotRecord> readSection(const SectionInfo& section, const QJsonArray& array) {
    std::vector<SnapshotRecord> records;
    std::set<int> seen;
    for (int pos = 0; pos < array.size(); ++pos) {
      const QJsonObject object = array.at(pos).toObject();
      const QJsonValue indexValue = object.value(QLatin1String(section.indexName));
      const int index = indexValue.toInt(-1);
      // The index must be a whole JSON number from 0 to count - 1; a text index or a fraction such
      // as 2.5 is refused here.
      if (!indexValue.isDouble() || index < 0 || index >= section.count || indexValue.toDouble() != index) {
        fail(QStringLiteral("%1: \"%2\" is not a number from 0 to %3")
                 .arg(where(section, pos, std::nullopt), QLatin1String(section.indexName))
                 .arg(section.count - 1));
        continue;
      }
      // A second entry with an index already seen is refused; the first one is kept.
      if (!seen.insert(index).second) {
        fail(QStringLiteral("%1: the same record again").arg(where(section, pos, index)));
        continue;
      }
      SnapshotRecord record{index, {}};
      for (const FieldInfo& field : section.fields) {
        const QJsonValue v = object.value(QLatin1String(field.name));
        // Number fields take only JSON numbers, Text and Digits fields only strings, and Group
        // fields either one, because a group the byte does not name is written as text such as
        // "3A".
        const bool numeric = field.kind == FieldKind::Number || field.kind == FieldKind::Group;
        QString value;
        QString why;
        if (v.isUndefined())
          why = QStringLiteral("missing");
        else if (v.isDouble() && numeric)
          value = QString::number(v.toDouble());
        else if (v.isString() && field.kind != FieldKind::Number)
          value = v.toString();
        else
          why = numeric ? QStringLiteral("not a number") : QStringLiteral("not text");
        // Type faults come first; only a value of the right JSON type goes on to CheckValue for
        // the field's own rules.
        if (why.isEmpty()) why = CheckValue(field, value);
        if (!why.isEmpty())
          fail(QStringLiteral("%1, field %2: %3").arg(where(section, pos, index), QLatin1String(field.name), why));
        // A short text is what a write pads with spaces, so it reads back padded.
        if (field.kind == FieldKind::Text) value = value.leftJustified(field.width, QLatin1Char(' '));
        // A faulty field still gets a value, so positions stay in step with the section's fields;
        // the fault already refuses the snapshot.
        record.values << value;
      }
      // Any key that is neither the index nor one of the section's fields is a fault, so an
      // unknown key never passes unnoticed.
      for (auto it = object.begin(); it != object.end(); ++it)
        if (it.key() != QLatin1String(section.indexName) && FieldPosition(section, it.key()) < 0)
          fail(QStringLiteral("%1: no field \"%2\"").arg(where(section, pos, index), it.key()));
      records.push_back(std::move(record));
    }
    // Records may stand in the file in any order; sorting gives the ascending index order that
    // Snapshot and CompareSection rely on. Indices are unique by this point.
    std::sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a.index < b.index; });
    return records;
  }

  const QByteArray& bytes_;
  QStringList* errors_;
  std::map<QString, std::vector<int>> lines_;
};

}  // namespace

SnapshotWriter::SnapshotWriter(const QString& path) : file_(path) {}

// A failed write leaves its reason in file_ and stops the writes after it; commit()
// then refuses the file.
void SnapshotWriter::put(const QByteArray& bytes) { WriteWhole(file_, bytes); }

bool SnapshotWriter::begin(const SnapshotInfo& info) {
  if (!OpenWhole(file_)) return false;
  // The metadata is assembled by hand so its keys keep this order. The header is left without a
  // trailing comma, and each beginSection adds the comma before its key.
  const QByteArray scale = "{" + Key("channel") + Json(info.scale.channel) + "," + Key("side") +
                           Json(QString(info.scale.side)) + "," + Key("number") + Json(info.scale.number) + "}";
  put("{\n  " + Key("format") + " " + Json(QLatin1String(kSnapshotFormatName)) + ",\n  " + Key("version") + " " +
      Json(kSnapshotFormatVersion) + ",\n  " + Key("read") + " " + Json(TimeText(info.readAt)) + ",\n  " +
      Key("scale") + " " + scale + ",\n  " + Key("tool") + " " + Json(info.tool));
  return true;
}

void SnapshotWriter::beginSection(SnapshotSection section) {
  // The first section only opens its list; each later one first closes the previous list. An empty
  // section_ means no list is open yet.
  put(QByteArray(section_ ? "\n  ]" : "") + ",\n  " + Key(Info(section).name) + " [");
  section_ = section;
  firstRecord_ = true;
}

void SnapshotWriter::add(const SnapshotRecord& record) {
  // add requires a beginSection before it, since section_ is dereferenced unchecked.
  const SectionInfo& info = Info(*section_);
  // The first record follows the opening bracket on a new line, and later ones follow a comma.
  // Each record is one line holding the index key first, then the fields in the section's order,
  // which RecordLines and the byte-stable output depend on.
  QByteArray line = (firstRecord_ ? "\n" : ",\n") + QByteArray(kRecordIndent) + "{" + Key(info.indexName) +
                    Json(record.index);
  for (std::size_t i = 0; i < info.fields.size(); ++i)
    line += "," + Key(info.fields[i].name) + Json(FieldJson(info.fields[i], record.values.value(int(i))));
  put(line + "}");
  firstRecord_ = false;
}

bool SnapshotWriter::commit() {
  // Closes the open list, if there is one, and then the root object; a snapshot with no sections
  // becomes the metadata object alone.
  put(QByteArray(section_ ? "\n  ]" : "") + "\n}\n");
  return CommitWhole(file_, &error_);
}

// error_ holds commit's reason when it is set; otherwise the QSaveFile's own error text is given.
QString SnapshotWriter::errorString() const { return error_.isEmpty() ? file_.errorString() : error_; }

bool SaveSnapshot(const QString& path, const Snapshot& snapshot, QString* error) {
  SnapshotWriter writer(path);
  bool ok = writer.begin(snapshot.info);
  if (ok) {
    // The map goes in ascending SnapshotSection order, which is the order beginSection expects.
    for (const auto& [section, records] : snapshot.sections) {
      writer.beginSection(section);
      for (const SnapshotRecord& record : records) writer.add(record);
    }
    ok = writer.commit();
  }
  if (!ok && error) *error = writer.errorString();
  return ok;
}

std::optional<Snapshot> ParseSnapshot(const QByteArray& bytes, QStringList* errors) {
  // Reader judges success by whether its list is empty, so a caller that wants no errors still
  // gets a fresh, empty list.
  QStringList ignored;
  return Reader(bytes, errors ? errors : &ignored).read();
}

std::optional<Snapshot> LoadSnapshot(const QString& path, QStringList* errors, QByteArray* sha256) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (errors) *errors << QStringLiteral("%1: %2").arg(path, file.errorString());
    return std::nullopt;
  }
  const QByteArray bytes = file.readAll();
  // The hash covers the same bytes that are parsed, and it is set even when parsing fails.
  if (sha256) *sha256 = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
  return ParseSnapshot(bytes, errors);
}
