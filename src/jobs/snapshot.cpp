/*
 * Describes the seven sections a whole-scale snapshot reads: their fields, the text form of each
 * value, and their read and write requests. Reply frames become text records, and text records
 * become write frames. kSections is the one table: Info, FindSection and FieldPosition look into
 * it. DecodeRecord turns one record's replies into values in field order, and BuildWriteRequest
 * checks every value with CheckValue before filling a frame. Digit fields stay as hex text, so a
 * value read with hex letters packs back to the same bytes. Receipts and operations have no write
 * request and are only read.
 */
#include "jobs/snapshot.h"

#include <algorithm>
#include <array>
#include <cassert>

#include "frames/text_bytes.h"
#include "plu/plu_record.h"
#include "receipts/receipt_records.h"
#include "tables/table_codec.h"

#ifndef TARVIX_VERSION
// Without a version given at build time, SnapshotToolVersion gives "tarvix unknown".
#define TARVIX_VERSION "unknown"
#endif

namespace {

// Barcode entries are read kTextChars wide, but a write keeps only their first 12 characters (see
// WrittenPart).
constexpr int kBarcodeWritten = 12;
constexpr int kReceiptCount = 1025;
constexpr int kOperationCount = 1261;
constexpr int kOperationTypeCodes = 8;  // byte 10 mod 8

// The last member is how many characters a write keeps, here the whole width.
constexpr FieldInfo Text24{"text", FieldKind::Text, kTextChars, nullptr, kTextChars};

// The order must match the kPlu* indices EncodePluRow reads and the order DecodePlu appends values
// in. A Number field's third member is the largest value CheckValue allows. In a pattern each H is
// one hex digit and any other character must appear as written, so a price looks like "0024.99".
constexpr std::array<FieldInfo, kPluValueCount> kPluFields{{
    {"Text0", FieldKind::Text, kPluTextBytes, nullptr, kPluTextBytes},
    {"Text1", FieldKind::Text, kPluTextBytes, nullptr, kPluTextBytes},
    {"Text2", FieldKind::Text, kPluTextBytes, nullptr, kPluTextBytes},
    {"Text3", FieldKind::Text, kPluTextBytes, nullptr, kPluTextBytes},
    {"Text4", FieldKind::Text, kPluTextBytes, nullptr, kPluTextBytes},
    {"Text5", FieldKind::Text, kPluTextBytes, nullptr, kPluTextBytes},
    {"Text6", FieldKind::Text, kPluTextBytes, nullptr, kPluTextBytes},
    {"Text7", FieldKind::Text, kPluTextBytes, nullptr, kPluTextBytes},
    {"Text8", FieldKind::Text, kPluTextBytes, nullptr, kPluTextBytes},
    {"Price", FieldKind::Digits, 0, "HHHH.HH"},
    {"Offer", FieldKind::Digits, 0, "HHHH.HH"},
    {"VAT", FieldKind::Number, kPluVatCount - 1},
    {"NrGrupyTowarowej", FieldKind::Group},
    {"KodZwiazany", FieldKind::Digits, 0, "HHHHHHHHHHHH"},
    {"OkresTrwalosci", FieldKind::Digits, 0, "HHHHHH"},
    {"ProductType", FieldKind::Number, kPluTypeCount - 1},
    {"Blokada", FieldKind::Number, 1},
    {"AktywnaCena", FieldKind::Number, 1},
}};
constexpr std::array<FieldInfo, 1> kTextFields{Text24};
constexpr std::array<FieldInfo, 1> kBarcodeFields{
    {{"text", FieldKind::Text, kTextChars, nullptr, kBarcodeWritten}}};
constexpr std::array<FieldInfo, 1> kKeyFields{{{"key", FieldKind::Digits, 0, "HHHH"}}};

// The receipt totals in the order of kTotalsBoxes.
constexpr std::array<const char*, kTotalsBoxCount> kTotalsPatterns{
    "HHHHHHHH", "HHHHHHHH", "HH",       "HHHH", "HHHH",  "HHHH",
    "HHHHHH",   "HHHHHHHH", "HH-HH",    "HH:HH", "HHHH", "HHHHHH"};
// Built at start-up instead of constexpr; it takes each field's name from kTotalsBoxes.
std::array<FieldInfo, kTotalsBoxCount> MakeTotalsFields() {
  std::array<FieldInfo, kTotalsBoxCount> f{};
  for (int i = 0; i < kTotalsBoxCount; ++i) f[i] = {kTotalsBoxes[i].name, FieldKind::Digits, 0, kTotalsPatterns[i]};
  return f;
}
const std::array<FieldInfo, kTotalsBoxCount> kReceiptFields = MakeTotalsFields();

constexpr std::array<FieldInfo, 6> kOperationFields{{
    {"TypOperacji", FieldKind::Number, kOperationTypeCodes - 1},
    {"OperacjaAnulowana", FieldKind::Number, 1},
    {"IloscSztuk", FieldKind::Digits, 0, "HHHHHH"},
    {"Cena", FieldKind::Digits, 0, "HHHHHH"},
    {"Naleznosc", FieldKind::Digits, 0, "HHHHHH"},
    {"NumerTowaru", FieldKind::Digits, 0, "HHHH"},
}};

// Info indexes this array by the SnapshotSection value, so the entries keep the enum's order. A
// std::nullopt write request marks a section that BuildWriteRequest refuses to write.
const std::array<SectionInfo, 7> kSections{{
    {SnapshotSection::Plu, "plu", "PluNr", kMaxPluNr + 1, Request::PluRowRead, Request::PluRowWrite, kPluRows,
     kPluFields},
    {SnapshotSection::Header, "header", "index", 6, Request::HeaderRead, Request::HeaderWrite, 1, kTextFields},
    {SnapshotSection::Barcode, "barcode", "index", 4, Request::BarcodeRead, Request::BarcodeWrite, 1,
     kBarcodeFields},
    {SnapshotSection::Groups, "groups", "index", 40, Request::GroupRead, Request::GroupWrite, 1, kTextFields},
    {SnapshotSection::Keys, "keys", "index", kKeyEntries, Request::KeyRead, Request::KeyWrite, 1, kKeyFields},
    {SnapshotSection::Receipts, "receipts", "NrRachunku", kReceiptCount, Request::ReceiptTotalsRead,
     std::nullopt, 1, kReceiptFields},
    {SnapshotSection::Operations, "operations", "OperNr", kOperationCount, Request::OperationRead,
     std::nullopt, 1, kOperationFields},
}};

bool IsHexDigit(QChar c) {
  // Only uppercase letters count, so CheckValue rejects "00a1".
  return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('F'));
}
// Expects a character that passed IsHexDigit; any other gives a meaningless value.
int HexValue(QChar c) { return c <= QLatin1Char('9') ? c.unicode() - '0' : c.unicode() - 'A' + 10; }

// The bytes of a checked digit field: the inverse of BcdText, hex letters included, so that
// what was read goes back as it was. Not the windows' rule, which takes digits only.
std::vector<std::uint8_t> PackHexDigits(const QString& value, const char* pattern) {
  QString hex;
  // The value must be at least as long as the pattern, which CheckValue ensures for every checked
  // value. "0024.99" against "HHHH.HH" keeps "002499" and packs to the bytes 0x00, 0x24, 0x99.
  for (int i = 0; pattern[i]; ++i)
    if (pattern[i] == 'H') hex += value.at(i);
  std::vector<std::uint8_t> bytes(hex.size() / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(16 * HexValue(hex.at(2 * i)) + HexValue(hex.at(2 * i + 1)));
  return bytes;
}

// Bits 5 to 0 of byte 37: tens and units of the group.
int GroupCode(const QString& value) {
  // Two characters with a letter second are taken as the hex digits read, so "3F" gives 0x3F.
  // Decimal text is split into tens and units, so "25" gives 0x25 (37).
  if (value.size() == 2 && value.at(1) >= QLatin1Char('A')) return 16 * HexValue(value.at(0)) + HexValue(value.at(1));
  const int group = value.toInt();
  return 16 * (group / 10) + group % 10;
}

QString PluGroupText(const PluRecord& record, const FrameBuffer& row0) {
  if (record.NrGrupyTowarowej != kNoChoice) return QString::number(record.NrGrupyTowarowej);
  // When decoding left the group as kNoChoice, the six raw bits of the first reply's byte 37 are
  // shown as two hex digits. CheckValue accepts this form and GroupCode packs it back unchanged.
  const std::uint8_t code = row0[37] & 0x3F;
  return BcdText(&code, 1);
}

SnapshotRecord DecodePlu(int index, std::span<const FrameBuffer> replies) {
  PluRecord plu;
  plu.PluNr = index;
  // Each reply fills its row's part of the PluRecord; the values are then appended in kPluFields
  // order.
  for (int r = 0; r < kPluRows; ++r) DecodePluRow(plu, r, replies[r]);
  SnapshotRecord record{index, {}};
  for (const QString& text : plu.Text) record.values << text;
  record.values << plu.Price << plu.Offer << QString::number(plu.VAT) << PluGroupText(plu, replies[0])
                << plu.KodZwiazany << plu.OkresTrwalosci << QString::number(plu.ProductType)
                << QString::number(plu.Blokada) << QString::number(plu.AktywnaCena);
  return record;
}

// Row payload (frame bytes 10 to 41): the checked values packed back as they were read,
// laid out by the one PLU row layout.
void EncodePluRow(const QStringList& v, int row, std::uint8_t* p) {
  PluPacked packed;
  for (int r = 0; r < kPluRows; ++r) TextToBytes(v[kPluText0 + r], kPluTextBytes, packed.text[r].data());
  auto pack = [&v](int field, std::uint8_t* out) {
    const auto bytes = PackHexDigits(v[field], kPluFields[field].pattern);
    std::copy(bytes.begin(), bytes.end(), out);
  };
  pack(kPluPrice, packed.price.data());
  pack(kPluOffer, packed.offer.data());
  pack(kPluShelf, packed.shelf.data());
  std::uint8_t code[6];
  // The 12 code digits pack to 6 bytes: the first three go to codeHigh and the last three to
  // codeLow.
  pack(kPluCode, code);
  std::copy_n(code, 3, packed.codeHigh.begin());
  std::copy_n(code + 3, 3, packed.codeLow.begin());
  // VAT sits in the top two bits and the group in the low six: VAT 2 with group "25" gives 128 +
  // 37 = 165.
  packed.vatGroup = static_cast<std::uint8_t>(64 * v[kPluVat].toInt() + GroupCode(v[kPluGroup]));
  packed.flags = PluFlagsByte(v[kPluLock].toInt(), v[kPluType].toInt(), v[kPluActive].toInt());
  const PluRowPayload payload = LayPluRows(packed)[row];
  std::copy(payload.begin(), payload.end(), p);
}

}  // namespace

std::span<const SectionInfo> SnapshotSections() { return kSections; }

const SectionInfo& Info(SnapshotSection section) { return kSections[static_cast<int>(section)]; }

// The name must match exactly, with case; an unknown name gives nullptr.
const SectionInfo* FindSection(const QString& name) {
  for (const SectionInfo& s : kSections)
    if (name == QLatin1String(s.name)) return &s;
  return nullptr;
}

// Gives the field's index in the section's field list, or -1 when no field has that name.
int FieldPosition(const SectionInfo& section, const QString& field) {
  for (std::size_t i = 0; i < section.fields.size(); ++i)
    if (field == QLatin1String(section.fields[i].name)) return static_cast<int>(i);
  return -1;
}

SnapshotScale ScaleOf(ScaleTarget target) {
  // Addresses of 128 and above are side 'S', the rest 'T', and channels count from 1: channel 0,
  // address 130 gives {1, 'S', 2}.
  return {target.channel + 1, QLatin1Char(target.address >= 128 ? 'S' : 'T'), target.address % 128};
}

ScaleTarget TargetOf(const SnapshotScale& scale) {
  // The inverse of ScaleOf: {1, 'S', 2} gives channel 0, address 130.
  return {static_cast<std::uint8_t>(scale.channel - 1),
          static_cast<std::uint8_t>(scale.number + (scale.side == QLatin1Char('S') ? 128 : 0))};
}

QString SnapshotToolVersion() { return QStringLiteral("tarvix " TARVIX_VERSION); }

// An empty result means the value is accepted; otherwise the result is the reason in English.
QString CheckValue(const FieldInfo& field, const QString& value) {
  switch (field.kind) {
    case FieldKind::Text: {
      if (value.size() > field.width) return QStringLiteral("longer than %1 characters").arg(field.width);
      const int bad = FirstUnencodable(value, field.width);
      // The position from FirstUnencodable counts from 0 and is reported counting from 1.
      if (bad >= 0) return QStringLiteral("character %1 (\"%2\") has no byte").arg(bad + 1).arg(CharacterAt(value, bad));
      return {};
    }
    case FieldKind::Digits: {
      const QString pattern = QLatin1String(field.pattern);
      // The length must match, and each H must be a hex digit while other characters match
      // exactly: "HH:HH" accepts "12:3A" and rejects "12-30".
      bool ok = value.size() == pattern.size();
      for (int i = 0; ok && i < value.size(); ++i)
        ok = pattern.at(i) == QLatin1Char('H') ? IsHexDigit(value.at(i)) : value.at(i) == pattern.at(i);
      if (!ok) return QStringLiteral("not of the form %1 (H: 0-9 or A-F)").arg(pattern);
      return {};
    }
    case FieldKind::Number: {
      bool ok = false;
      const int n = value.toInt(&ok);
      // For Number fields, width holds the largest allowed value.
      if (!ok || n < 0 || n > field.width) return QStringLiteral("not a number from 0 to %1").arg(field.width);
      return {};
    }
    case FieldKind::Group: {
      bool ok = false;
      const int n = value.toInt(&ok);
      // Only plain decimal text passes: "7" is accepted, while "07" and "+7" fail the comparison
      // with QString::number.
      if (ok && n >= 0 && n < kPluGroupCount && value == QString::number(n)) return {};
      // What a read shows of a byte whose units name no group: tens 0 to 3, units A to F.
      if (value.size() == 2 && value.at(0) >= QLatin1Char('0') && value.at(0) <= QLatin1Char('3') &&
          value.at(1) >= QLatin1Char('A') && value.at(1) <= QLatin1Char('F'))
        return {};
      return QStringLiteral("not a group from 0 to %1 nor two digits as read (0A to 3F)").arg(kPluGroupCount - 1);
    }
  }
  return {};
}

QString WrittenPart(const FieldInfo& field, const QString& value) {
  // Text is cut to what a write keeps, such as a barcode's 12 characters; other kinds are returned
  // whole.
  return field.kind == FieldKind::Text ? value.left(field.written) : value;
}

void BuildReadRequest(SnapshotSection section, int index, int row, ScaleTarget target, FrameBuffer& frame) {
  // For a PLU, row picks which of the record's rows the request reads.
  FillRequestHeader(frame, Info(section).read, target, index, row);
}

SnapshotRecord DecodeRecord(SnapshotSection section, int index, std::span<const FrameBuffer> replies) {
  // The caller passes exactly the section's row count of replies.
  assert(static_cast<int>(replies.size()) == Info(section).rows);
  const FrameBuffer& reply = replies[0];
  switch (section) {
    case SnapshotSection::Plu:
      return DecodePlu(index, replies);
    case SnapshotSection::Header:
    case SnapshotSection::Barcode:
    case SnapshotSection::Groups:
      return {index, {TextEntryFromReply(reply)}};
    case SnapshotSection::Keys:
      return {index, {KeyTextFromReply(reply)}};
    case SnapshotSection::Receipts: {
      SnapshotRecord record{index, {}};
      for (const QString& v : DecodeReceiptTotals(reply)) record.values << v;
      return record;
    }
    case SnapshotSection::Operations: {
      const ReceiptOperation op = DecodeReceiptOperation(reply);
      return {index,
              {QString::number(op.typeCode), QString::number(op.cancelled ? 1 : 0), op.iloscSztuk, op.cena,
               op.naleznosc, op.numerTowaru}};
    }
  }
  return {index, {}};
}

// Returns an empty string on success. Every check comes before FillRequestHeader, so a refused
// record leaves the frame untouched.
QString BuildWriteRequest(SnapshotSection section, const SnapshotRecord& record, int row, ScaleTarget target,
                          FrameBuffer& frame) {
  const SectionInfo& info = Info(section);
  // Receipts and operations have no write request.
  if (!info.write) return QStringLiteral("%1 are never written to a scale").arg(QLatin1String(info.name));
  if (record.values.size() != static_cast<int>(info.fields.size())) return QStringLiteral("wrong number of fields");
  for (std::size_t i = 0; i < info.fields.size(); ++i) {
    const QString why = CheckValue(info.fields[i], record.values[i]);
    if (!why.isEmpty()) return QStringLiteral("%1: %2").arg(QLatin1String(info.fields[i].name), why);
  }
  const Request request = *info.write;
  FillRequestHeader(frame, request, target, record.index, row);
  // The payload begins at kTextPayloadFirst; a PLU row fills frame bytes 10 to 41.
  std::uint8_t* payload = frame.data() + kTextPayloadFirst;
  switch (section) {
    case SnapshotSection::Plu:
      EncodePluRow(record.values, row, payload);
      break;
    case SnapshotSection::Header:
    case SnapshotSection::Barcode:
    case SnapshotSection::Groups:
      // The text is cut to the field's written length, with the last index taken from the write
      // request's Info.
      EncodeTextEntry(record.values[0], info.fields[0].written, ::Info(request).lastIndex, frame);
      break;
    case SnapshotSection::Keys: {
      // A key's four hex digits pack to two bytes.
      const auto bytes = PackHexDigits(record.values[0], kKeyFields[0].pattern);
      std::copy(bytes.begin(), bytes.end(), payload);
      break;
    }
    default:
      break;
  }
  return {};
}
