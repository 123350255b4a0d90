/*
 * Compares two snapshots and turns the result into a text table. CompareSnapshots goes through the
 * sections in SnapshotSections order. A section held on one side only becomes one difference with
 * index -1. For a section held on both sides, the two index-sorted record lists are merged, and
 * records present on both sides go to CompareFields. CompareFields compares only the part of each
 * value that a write carries, as WrittenPart gives it. CompareRecord offers that field comparison
 * for a single record, and DifferencesText lays the collected differences out in padded columns
 * with quoted values.
 */
#include "jobs/snapshot_compare.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace {

using Kind = SnapshotDifference::Kind;

// QStringList::value gives an empty text for a missing position, so a record holding fewer values
// than the section has fields compares those fields as empty. Each difference carries a's index.
void CompareFields(SnapshotSection section, const SnapshotRecord& a, const SnapshotRecord& b,
                   std::vector<SnapshotDifference>& out) {
  const SectionInfo& info = Info(section);
  for (std::size_t i = 0; i < info.fields.size(); ++i) {
    const QString left = WrittenPart(info.fields[i], a.values.value(int(i)));
    const QString right = WrittenPart(info.fields[i], b.values.value(int(i)));
    if (left != right) out.push_back({Kind::Field, section, a.index, QLatin1String(info.fields[i].name), left, right});
  }
}

void CompareSection(SnapshotSection section, const std::vector<SnapshotRecord>& a,
                    const std::vector<SnapshotRecord>& b, std::vector<SnapshotDifference>& out) {
  // Both lists are in ascending index order: walk them side by side.
  auto ia = a.begin();
  auto ib = b.begin();
  while (ia != a.end() || ib != b.end()) {
    // Merge step: the smaller index is reported on its own side, and once one list is used up, the
    // rest of the other is reported as only on its side. Example: left 1,2,4 and right 2,3 give
    // OnlyLeft 1, the fields of 2, OnlyRight 3, OnlyLeft 4.
    if (ib == b.end() || (ia != a.end() && ia->index < ib->index)) {
      out.push_back({Kind::OnlyLeft, section, (ia++)->index, {}, {}, {}});
    } else if (ia == a.end() || ib->index < ia->index) {
      out.push_back({Kind::OnlyRight, section, (ib++)->index, {}, {}, {}});
    } else {
      CompareFields(section, *ia++, *ib++, out);
    }
  }
}

// A value as JSON text: quoted, with escapes, so that spaces at the end show.
QString Quoted(const QString& value) {
  // A one-element array lets Qt quote and escape the text; mid then strips the brackets, so ["ab
  // "] becomes "ab " with its trailing space visible.
  const QByteArray array = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(array.mid(1, array.size() - 2));
}

}  // namespace

std::vector<SnapshotDifference> CompareSnapshots(const Snapshot& left, const Snapshot& right) {
  std::vector<SnapshotDifference> out;
  for (const SectionInfo& info : SnapshotSections()) {
    const auto a = left.sections.find(info.section);
    const auto b = right.sections.find(info.section);
    const bool inLeft = a != left.sections.end();
    const bool inRight = b != right.sections.end();
    // A section present on one side only is reported once as a whole, not record by record.
    if (inLeft && inRight)
      CompareSection(info.section, a->second, b->second, out);
    else if (inLeft || inRight)
      out.push_back({inLeft ? Kind::OnlyLeft : Kind::OnlyRight, info.section, -1, {}, {}, {}});
  }
  return out;
}

std::vector<SnapshotDifference> CompareRecord(SnapshotSection section, const SnapshotRecord& left,
                                              const SnapshotRecord& right) {
  std::vector<SnapshotDifference> out;
  CompareFields(section, left, right, out);
  return out;
}

QString DifferencesText(const std::vector<SnapshotDifference>& differences, const QString& leftName,
                        const QString& rightName) {
  if (differences.empty()) return QStringLiteral("No differences.\n");
  // The header is the first row, so the column widths also fit the titles and the two side names.
  std::vector<QStringList> rows{{QStringLiteral("section"), QStringLiteral("record"), QStringLiteral("field"),
                                 leftName, rightName}};
  for (const SnapshotDifference& d : differences) {
    const QString record = d.index < 0 ? QStringLiteral("all") : QString::number(d.index);
    const QString field = d.kind == Kind::Field ? d.field : QStringLiteral("-");
    QString left = Quoted(d.left);
    QString right = Quoted(d.right);
    // Presence differences carry no values: their cells show which side holds the record or
    // section.
    if (d.kind != Kind::Field) {
      left = d.kind == Kind::OnlyLeft ? QStringLiteral("(present)") : QStringLiteral("(absent)");
      right = d.kind == Kind::OnlyRight ? QStringLiteral("(present)") : QStringLiteral("(absent)");
    }
    rows.push_back({QLatin1String(Info(d.section).name), record, field, left, right});
  }
  std::vector<int> widths(rows.front().size(), 0);
  for (const QStringList& row : rows)
    for (int c = 0; c < row.size(); ++c) widths[c] = std::max<int>(widths[c], row[c].size());
  QString text;
  for (const QStringList& row : rows) {
    QString line;
    // Each column but the last is padded to its widest cell plus two spaces; leftJustified(0)
    // leaves the last cell as it is, so lines carry no trailing padding.
    for (int c = 0; c < row.size(); ++c) line += row[c].leftJustified(c + 1 < row.size() ? widths[c] + 2 : 0);
    text += line + QLatin1Char('\n');
  }
  return text;
}
