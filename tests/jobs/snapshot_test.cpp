/*
 * Tests the snapshot's pieces without a controller: decoding replies into records, building write
 * frames from records, the JSON file's fixed layout, the parser's messages, saving through
 * SnapshotWriter, and CompareSnapshots with DifferencesText. A record travels from reply frames
 * through DecodeRecord to a SnapshotRecord, then through SaveSnapshot and LoadSnapshot or
 * ParseSnapshot, and BuildWriteRequest turns it back into a frame. The every-value test runs that
 * whole chain and demands that what comes back compares equal. SmallScale supplies one small
 * snapshot with records in each restorable section, which the file, parser and compare tests edit
 * one change at a time.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <vector>

#include "frames/text_bytes.h"
#include "jobs/snapshot.h"
#include "jobs/snapshot_compare.h"
#include "jobs/snapshot_file.h"
#include "plu/plu_record.h"
#include "support/size_limit.h"
#include "tables/table_codec.h"

namespace {

constexpr ScaleTarget kTarget{1, 130};  // channel "2", "S", terminal 2

// Pads to the 24-character text width. leftJustified does not cut longer text, so a 25-character
// string stays 25.
QString T24(const char* utf8) { return QString::fromUtf8(utf8).leftJustified(24, QLatin1Char(' ')); }

QByteArray FileBytes(const QString& path) {
  // An unopenable file reads as empty, so a missing file fails the comparison with the expected
  // bytes instead of stopping the test.
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

SnapshotInfo SomeInfo() {
  return {QDateTime(QDate(2026, 12, 13), QTime(5, 30, 10), Qt::UTC), ScaleOf(kTarget),
          QStringLiteral("tarvix 1.0.0")};
}

// Bits of a reply byte that a read shows and a write carries back, per section and row.
int CarriedBits(SnapshotSection section, int row, int pos) {
  const bool text = pos >= 10 && pos <= 33;
  switch (section) {
    case SnapshotSection::Plu:
      if (text) return 0xFF;
      if (row == 0 && pos == 41) return 0xB1;  // flag bits 6 and 3 to 1 mean nothing
      if (row == 0 && pos >= 34 && pos <= 40) return 0xFF;
      if (row == 1 && ((pos >= 34 && pos <= 36) || (pos >= 38 && pos <= 40))) return 0xFF;
      if (row == 3 && pos >= 38 && pos <= 40) return 0xFF;
      return 0;
    case SnapshotSection::Header:
    case SnapshotSection::Groups:
      return text ? 0xFF : 0;
    case SnapshotSection::Barcode:
      return pos >= 10 && pos <= 21 ? 0xFF : 0;
    case SnapshotSection::Keys:
      return pos == 10 || pos == 11 ? 0xFF : 0;
    default:
      return 0;
  }
}

// Replies of one record in which byte p of row r holds (v + p + 31 r) mod 256: over
// v = 0 to 255 every reply byte takes every value.
std::vector<FrameBuffer> Replies(int rows, int v) {
  // Every frame byte is filled, the header bytes 0 to 9 included.
  std::vector<FrameBuffer> replies(rows);
  for (int r = 0; r < rows; ++r)
    for (int p = 0; p < kFrameBufferSize; ++p) replies[r][p] = static_cast<std::uint8_t>(v + p + 31 * r);
  return replies;
}

class EveryByteValue : public ::testing::TestWithParam<SnapshotSection> {};

// Read → file → read the file → write frames: every byte a read shows goes back as
// itself, and a read after that write finds the same record.
TEST_P(EveryByteValue, ComesBackThroughFileAndWrite) {
  const SectionInfo& info = Info(GetParam());
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath(QStringLiteral("scale.json"));
  // Replies v = 0 to 255, as many to a file as the section has records.
  for (int first = 0; first < 256; first += info.count) {
    const int last = std::min(256, first + info.count);
    Snapshot read;
    read.info = SomeInfo();
    auto& records = read.sections[info.section];
    // Records are numbered from 0 in each file, so indexes stay inside the section's range.
    for (int v = first; v < last; ++v) records.push_back(DecodeRecord(info.section, v - first, Replies(info.rows, v)));
    ASSERT_TRUE(SaveSnapshot(path, read));
    QStringList errors;
    const std::optional<Snapshot> loaded = LoadSnapshot(path, &errors);
    ASSERT_TRUE(loaded) << errors.join(QLatin1Char('\n')).toStdString();
    // The file must bring back every decoded value unchanged, whatever byte produced it.
    ASSERT_EQ(*loaded, read);
    // Sections without a write stop after the file round trip.
    if (!info.write) continue;

    Snapshot after = read;
    for (int v = first; v < last; ++v) {
      SCOPED_TRACE(v);
      const std::vector<FrameBuffer> replies = Replies(info.rows, v);
      std::vector<FrameBuffer> readBack = replies;
      for (int r = 0; r < info.rows; ++r) {
        FrameBuffer frame{};
        // The frame is built from the loaded record, not the decoded one, so the whole path from
        // reply through file to frame is under test.
        ASSERT_EQ(BuildWriteRequest(info.section, loaded->sections.at(info.section)[v - first], r, kTarget, frame),
                  QString());
        for (int p = 10; p <= 41; ++p) {
          const int bits = CarriedBits(info.section, r, p);
          ASSERT_EQ(frame[p] & bits, replies[r][p] & bits) << "row " << r << " byte " << p;
          // A scale keeps what a write carries.
          if (bits) readBack[r][p] = frame[p];
        }
      }
      // Decoding what the scale would then hold must give the same record. For byte 41 of PLU row
      // 0 the whole frame byte is copied, so bits outside 0xB1 may differ from the reply and must
      // not show in the decoded record.
      after.sections[info.section][v - first] = DecodeRecord(info.section, v - first, readBack);
    }
    EXPECT_TRUE(CompareSnapshots(read, after).empty());
  }
}

// Names each instance after its section's name from Info, such as plu or keys.
INSTANTIATE_TEST_SUITE_P(Sections, EveryByteValue,
                         ::testing::Values(SnapshotSection::Plu, SnapshotSection::Header, SnapshotSection::Barcode,
                                           SnapshotSection::Groups, SnapshotSection::Keys,
                                           SnapshotSection::Receipts, SnapshotSection::Operations),
                         [](const auto& p) { return std::string(Info(p.param).name); });

// Rows 1 onward get "opis" padded to 24 and then a digit, 25 characters. AsRecord's left(24) cuts
// the digit, which is why the file shows "opis" and spaces only. Row 5 is left blank.
PluRecord SomePlu(int nr, const char* name, const char* price, const char* offer, const char* code,
                  const char* shelf, int vat, int group, int type, int lock, int active) {
  PluRecord r;
  r.PluNr = nr;
  r.Text[0] = T24(name);
  for (int i = 1; i < kPluRows; ++i) r.Text[i] = T24("opis") + QString::number(i);
  r.Text[5] = T24("");
  r.Price = QLatin1String(price);
  r.Offer = QLatin1String(offer);
  r.KodZwiazany = QLatin1String(code);
  r.OkresTrwalosci = QLatin1String(shelf);
  r.VAT = vat;
  r.NrGrupyTowarowej = group;
  r.ProductType = type;
  r.Blokada = lock;
  r.AktywnaCena = active;
  return r;
}

SnapshotRecord AsRecord(const PluRecord& r) {
  SnapshotRecord out{r.PluNr, {}};
  // Values follow the record's order: the texts, then Price, Offer, VAT, NrGrupyTowarowej,
  // KodZwiazany, OkresTrwalosci, ProductType, Blokada and AktywnaCena. That is the order a file
  // line shows, and the one kPluPrice and kPluGroup index into.
  for (const QString& t : r.Text) out.values << t.left(24);
  out.values << r.Price << r.Offer << QString::number(r.VAT) << QString::number(r.NrGrupyTowarowej)
             << r.KodZwiazany << r.OkresTrwalosci << QString::number(r.ProductType) << QString::number(r.Blokada)
             << QString::number(r.AktywnaCena);
  return out;
}

// The PLU window sends what EncodePluRows gives; a restore must send the same.
TEST(SnapshotFrames, PluRowsAreTheWindowsRows) {
  // Cases cover both ends of the PLU range, 0 and 1000, and a middle one, with Polish letters,
  // zero prices, and VAT and group at their limits, 3 and 39.
  const PluRecord cases[] = {
      SomePlu(0, "Chleb żytni", "1234.56", "9999.99", "000000000123", "000007", 2, 27, 3, 1, 1),
      SomePlu(1000, "Mąka", "0012.34", "0000.00", "987654321098", "010203", 0, 0, 0, 0, 0),
      SomePlu(125, "ŁÓDŹ ŚĆŃ", "0000.00", "1234.56", "555555000000", "999999", 3, 39, 1, 0, 1),
  };
  for (const PluRecord& plu : cases) {
    SCOPED_TRACE(plu.PluNr);
    const PluRows window = EncodePluRows(plu);
    ASSERT_FALSE(window.fault);
    for (int r = 0; r < kPluRows; ++r) {
      FrameBuffer expected{};
      // The expected frame is the window's request header for this PLU and row, with the row's
      // bytes from frame byte 10 on.
      FillRequestHeader(expected, Request::PluRowWrite, kTarget, plu.PluNr, r);
      std::copy(window.rows[r].begin(), window.rows[r].end(), expected.begin() + 10);
      FrameBuffer frame{};
      ASSERT_EQ(BuildWriteRequest(SnapshotSection::Plu, AsRecord(plu), r, kTarget, frame), QString());
      EXPECT_EQ(frame, expected) << "row " << r;
    }
  }
}

TEST(SnapshotFrames, KeysAndTextsAreTheWindowsBytes) {
  struct Case {
    SnapshotSection section;
    int index;
    QString value;
    std::vector<int> payload;  // frame bytes 10 onward, as the window writes them
  };
  // "1234" goes as the bytes 0x12 0x34, two hex digits a byte, and index 63 shows that digits
  // above 9 go the same way. A header line goes as its character codes, 65, 66, 67, then 32 for
  // padding. A barcode sends only its first 12 characters.
  const Case cases[] = {
      {SnapshotSection::Keys, 0, QStringLiteral("1234"), {0x12, 0x34}},
      {SnapshotSection::Keys, 63, QStringLiteral("AB05"), {0xAB, 0x05}},  // as read from a non-BCD byte
      {SnapshotSection::Header, 5, T24("ABC"), {65, 66, 67, 32}},
      {SnapshotSection::Barcode, 3, T24("123456789012ZZZ"), {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2'}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.toStdString());
    const Request request = *Info(c.section).write;
    FrameBuffer frame;
    // Filled with 0xEE so any byte the builder does not set stays visible. The expected header is
    // built over the same fill.
    frame.fill(0xEE);
    ASSERT_EQ(BuildWriteRequest(c.section, {c.index, {c.value}}, 0, kTarget, frame), QString());
    FrameBuffer header;
    header.fill(0xEE);
    FillRequestHeader(header, request, kTarget, c.index);
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 10, header.begin()));
    // The end marker must sit at the request's last index, wherever that lies for the section.
    EXPECT_EQ(frame[Info(request).lastIndex], FRAME_END);
    for (std::size_t i = 0; i < c.payload.size(); ++i) EXPECT_EQ(frame[10 + i], c.payload[i]) << i;
    // Header lines and group names travel with bytes 34 to 41 zero.
    if (c.section == SnapshotSection::Header) {
      for (int p = 34; p <= 41; ++p) EXPECT_EQ(frame[p], 0) << p;
    }
  }
}

TEST(SnapshotFrames, RecordsThatCannotBeWrittenAreRefused) {
  SnapshotRecord plu = AsRecord(SomePlu(7, "x", "0001.00", "0001.00", "000000000000", "000000", 0, 0, 0, 0, 0));
  // "1.5" is not of the HHHH.HH form. The refusal names the Price field instead of giving a frame.
  plu.values[kPluPrice] = QStringLiteral("1.5");
  FrameBuffer frame{};
  EXPECT_TRUE(BuildWriteRequest(SnapshotSection::Plu, plu, 0, kTarget, frame).contains(QLatin1String("Price")));
  // Receipts have no write request, so any record there is refused.
  EXPECT_FALSE(BuildWriteRequest(SnapshotSection::Receipts, {0, {}}, 0, kTarget, frame).isEmpty());
}

// A small scale with a record in every restorable section.
Snapshot SmallScale() {
  Snapshot s;
  s.info = SomeInfo();
  s.sections[SnapshotSection::Plu] = {
      AsRecord(SomePlu(12, "Chleb \"wiejski\"", "0004.99", "0003.99", "000000000123", "000007", 1, 5, 1, 0, 1))};
  // Two header lines, at indexes 0 and 5, the first and last of the 6.
  s.sections[SnapshotSection::Header] = {{0, {T24("Sklep Żabka")}}, {5, {T24("\xE2\x90\x81")}}};
  s.sections[SnapshotSection::Barcode] = {{0, {T24("20ABCDEFGHIJ0123")}}};
  // Group 39 is the highest; the parser refuses 40.
  s.sections[SnapshotSection::Groups] = {{39, {T24("Pieczywo")}}};
  // Key "1A00" holds a hex digit above 9, as a non-BCD byte reads.
  s.sections[SnapshotSection::Keys] = {{0, {QStringLiteral("0012")}}, {1, {QStringLiteral("1A00")}}};
  return s;
}

TEST(SnapshotFile, HasAFixedLayout) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a.json"));
  Snapshot s = SmallScale();
  // Erasing PLU and adding it back empty shows sections come out in a fixed order, plu first,
  // whatever order they were inserted. An empty section still prints an opening and a closing
  // line.
  s.sections.erase(SnapshotSection::Plu);
  // With one key left, the last record of the last section shows no trailing comma.
  s.sections[SnapshotSection::Keys].pop_back();
  s.sections[SnapshotSection::Plu] = {};
  ASSERT_TRUE(SaveSnapshot(path, s));
  // Two-space indent, one record a line, the top keys in this order, and the read time in whole
  // seconds ending in Z.
  const QByteArray expected =
      "{\n"
      "  \"format\": \"tarvix-snapshot\",\n"
      "  \"version\": 1,\n"
      "  \"read\": \"2026-12-13T05:30:10Z\",\n"
      "  \"scale\": {\"channel\":2,\"side\":\"S\",\"number\":2},\n"
      "  \"tool\": \"tarvix 1.0.0\",\n"
      "  \"plu\": [\n"
      "  ],\n"
      "  \"header\": [\n"
      "    {\"index\":0,\"text\":\"Sklep \xC5\xBB" "abka             \"},\n"
      "    {\"index\":5,\"text\":\"\xE2\x90\x81                       \"}\n"
      "  ],\n"
      "  \"barcode\": [\n"
      "    {\"index\":0,\"text\":\"20ABCDEFGHIJ0123        \"}\n"
      "  ],\n"
      "  \"groups\": [\n"
      "    {\"index\":39,\"text\":\"Pieczywo                \"}\n"
      "  ],\n"
      "  \"keys\": [\n"
      "    {\"index\":0,\"key\":\"0012\"}\n"
      "  ]\n"
      "}\n";
  EXPECT_EQ(FileBytes(path), expected);
}

TEST(SnapshotFile, SameSnapshotSameBytes) {
  QTemporaryDir dir;
  const Snapshot s = SmallScale();
  const QString a = dir.filePath(QStringLiteral("a.json"));
  const QString b = dir.filePath(QStringLiteral("b.json"));
  ASSERT_TRUE(SaveSnapshot(a, s));
  QStringList errors;
  const auto loaded = LoadSnapshot(a, &errors);
  ASSERT_TRUE(loaded) << errors.join(QLatin1Char('\n')).toStdString();
  EXPECT_EQ(*loaded, s);
  ASSERT_TRUE(SaveSnapshot(b, *loaded));
  // Saving what was loaded gives the same bytes, so a file can be read and written again with no
  // change.
  EXPECT_EQ(FileBytes(a), FileBytes(b));
  // A PLU line carries its fields in the order the record holds them.
  EXPECT_TRUE(FileBytes(a).contains(
      "{\"PluNr\":12,\"Text0\":\"Chleb \\\"wiejski\\\"         \",\"Text1\":\"opis                    \""));
  // VAT, NrGrupyTowarowej, ProductType, Blokada and AktywnaCena are written as JSON numbers.
  // Price, Offer, KodZwiazany and OkresTrwalosci are written as strings.
  EXPECT_TRUE(FileBytes(a).contains(
      "\"Price\":\"0004.99\",\"Offer\":\"0003.99\",\"VAT\":1,\"NrGrupyTowarowej\":5,\"KodZwiazany\":\"000000000123\","
      "\"OkresTrwalosci\":\"000007\",\"ProductType\":1,\"Blokada\":0,\"AktywnaCena\":1}"));
}

TEST(SnapshotFile, ReaderNamesEveryFault) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a.json"));
  ASSERT_TRUE(SaveSnapshot(path, SmallScale()));
  const QByteArray good = FileBytes(path);
  // The PLU record stands on line 8, the second key on line 22.
  struct Case {
    const char* from;
    const char* to;
    const char* error;
  };
  const Case cases[] = {
      {"\"Price\":\"0004.99\"", "\"Price\":\"4.99\"", "line 8: plu record 1 (PluNr 12), field Price: not of the form HHHH.HH"},
      {"\"VAT\":1", "\"VAT\":4", "field VAT: not a number from 0 to 3"},
      {"\"VAT\":1", "\"VAT\":\"1\"", "field VAT: not a number"},
      {"\"NrGrupyTowarowej\":5", "\"NrGrupyTowarowej\":40", "field NrGrupyTowarowej: not a group"},
      {"\"NrGrupyTowarowej\":5", "\"NrGrupyTowarowej\":\"4A\"", "field NrGrupyTowarowej: not a group"},
      {"\"Text0\":\"Chleb", "\"Text0\":\"\xE4\xB8\xAD", "field Text0: character 1 (\"\xE4\xB8\xAD\") has no byte"},
      {"\"text\":\"Pieczywo", "\"text\":\"Pieczywo Pieczywo Pieczywo", "field text: longer than 24 characters"},
      {",\"AktywnaCena\":1", "", "field AktywnaCena: missing"},
      {"\"AktywnaCena\":1", "\"AktywnaCena\":1,\"Kolor\":2", "no field \"Kolor\""},
      {"{\"index\":1,\"key\":\"1A00\"}", "{\"index\":64,\"key\":\"1A00\"}", "line 22: keys record 2: \"index\" is not a number from 0 to 63"},
      {"{\"index\":1,\"key\":\"1A00\"}", "{\"index\":0,\"key\":\"1A00\"}", "keys record 2 (index 0): the same record again"},
      {"\"key\":\"1A00\"", "\"key\":\"1a00\"", "field key: not of the form HHHH"},
      {"\"groups\"", "\"grupy\"", "\"grupy\": no such section"},
      {"\"version\": 1", "\"version\": 2", "\"version\" 2 cannot be read"},
      {"tarvix-snapshot", "price-list", "not a snapshot"},
      {"\"channel\":2", "\"channel\":5", "\"scale\": not a channel 1 to 4"},
      {"2026-12-13T05:30:10Z", "yesterday", "\"read\": not a date and time"},
      // Qt's reader takes these; written back, each would be another text or another time.
      {"2026-12-13T05:30:10Z", "2026-12-13T05:30.10", "\"read\": not a date and time written as 2026-01-31T12:00:00Z"},
      {"2026-12-13T05:30:10Z", "2026-12-13T05:30:10.500Z", "\"read\": not a date and time"},
      {"2026-12-13T05:30:10Z", "2026-12-13T05:30:10", "\"read\": not a date and time"},
      {"2026-12-13T05:30:10Z", "2026-12-13T06:30:10+01:00", "\"read\": not a date and time"},
      {"2026-12-13T05:30:10Z", "2026-12-12T24:00:00Z", "\"read\": not a date and time"},
      {"2026-12-13T05:30:10Z", "2026-12-13 05:30:10Z", "\"read\": not a date and time"},
      // A key given twice: Qt keeps one of the two without a word.
      {"\"VAT\":1", "\"VAT\":1,\"VAT\":2", "line 8: \"VAT\" given twice"},
      {"\"VAT\":1", "\"VAT\":1,\"V\\u0041T\":1", "line 8: \"VAT\" given twice"},
      {"\"text\":\"Pieczywo                \"", "\"text\":\"Pieczywo\\\\\",\"text\":\"P\"", "line 18: \"text\" given twice"},
      {"\"number\":2}", "\"number\":2,\"channel\":2}", "line 5: \"channel\" given twice"},
      {"\"tool\": \"tarvix 1.0.0\"", "\"tool\": \"tarvix 1.0.0\", \"version\": 1", "line 6: \"version\" given twice"},
      {"\"groups\"", "\"keys\"", "line 20: \"keys\" given twice"},
      {"\"number\":2},", "\"number\":2}", "line 6: not JSON"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    QByteArray bytes = good;
    ASSERT_TRUE(bytes.contains(c.from));
    // replace changes every occurrence of from, and in the good file each from here occurs once.
    bytes.replace(c.from, c.to);
    QStringList errors;
    EXPECT_FALSE(ParseSnapshot(bytes, &errors));
    EXPECT_TRUE(errors.join(QLatin1Char('\n')).contains(QString::fromUtf8(c.error)))
        << errors.join(QLatin1Char('\n')).toStdString();
  }
}

// The example in the documentation is a file this tool writes, byte for byte.
TEST(SnapshotFile, DocumentedExampleIsWhatTheToolWrites) {
  const QByteArray doc = FileBytes(QStringLiteral(SNAPSHOT_DOC));
  // 8 is the length of "```json\n". A missing block makes indexOf return -1 and from 7, which the
  // next line rejects.
  const qsizetype from = doc.indexOf("```json\n") + 8;
  ASSERT_GT(from, 8);
  const QByteArray example = doc.mid(from, doc.indexOf("```", from) - from);
  QStringList errors;
  const auto parsed = ParseSnapshot(example, &errors);
  ASSERT_TRUE(parsed) << errors.join(QLatin1Char('\n')).toStdString();
  // The example's second PLU must come through with group "3A" as written.
  EXPECT_EQ(parsed->sections.at(SnapshotSection::Plu)[1].values[kPluGroup], QStringLiteral("3A"));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("example.json"));
  ASSERT_TRUE(SaveSnapshot(path, *parsed));
  // Writing the parsed example must give its exact bytes, so the documentation cannot drift from
  // the format.
  EXPECT_EQ(FileBytes(path).toStdString(), example.toStdString());
}

TEST(SnapshotFile, ShortTextsReadBackPaddedAsTheyAreWritten) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("a.json"));
  ASSERT_TRUE(SaveSnapshot(path, SmallScale()));
  QByteArray bytes = FileBytes(path);
  // Drops the group name's padding. The parser must pad it back to 24 so that the result equals
  // SmallScale.
  bytes.replace("\"Pieczywo                \"", "\"Pieczywo\"");
  const auto loaded = ParseSnapshot(bytes, nullptr);
  ASSERT_TRUE(loaded);
  EXPECT_EQ(*loaded, SmallScale());
}

TEST(SnapshotFile, OnlyACommittedSnapshotAppearsUnderItsName) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("scale.json"));
  {
    // Destroying a writer before commit leaves nothing under the name, not even a hidden or
    // temporary file.
    SnapshotWriter cut(path);
    ASSERT_TRUE(cut.begin(SomeInfo()));
    cut.beginSection(SnapshotSection::Header);
    cut.add({0, {T24("half")}});
  }  // given up before commit
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());

  ASSERT_TRUE(SaveSnapshot(path, SmallScale()));
  const QByteArray before = FileBytes(path);
  {
    // Over an existing file, a writer given up keeps the old bytes and leaves no other file.
    SnapshotWriter cut(path);
    ASSERT_TRUE(cut.begin(SomeInfo()));
    cut.beginSection(SnapshotSection::Keys);
  }
  EXPECT_EQ(FileBytes(path), before);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("scale.json")});

  QString error;
  // A missing folder makes the save fail and fills the error text.
  EXPECT_FALSE(SaveSnapshot(dir.filePath(QStringLiteral("no/such/folder/scale.json")), SmallScale(), &error));
  EXPECT_FALSE(error.isEmpty());
}

// A snapshot over a good file that cannot be written whole fails with the system's
// reason and leaves the good file and nothing else: nothing written, cut short, only
// the last byte missing; a file under Qt's write buffer (16 KB) and one past it; by
// SaveSnapshot and record by record, as a job writes.
TEST(SnapshotFile, UnderASizeLimitTheOldFileStays) {
  Snapshot large = SmallScale();
  for (int plu = 100; plu < 300; ++plu)
    large.sections[SnapshotSection::Plu].push_back(
        AsRecord(SomePlu(plu, "Bułka", "0000.99", "0000.89", "000000000123", "000002", 1, 2, 0, 0, 0)));
  QTemporaryDir sizes;
  const QString probe = sizes.filePath(QStringLiteral("probe.json"));
  for (const Snapshot& snapshot : {SmallScale(), large}) {
    ASSERT_TRUE(SaveSnapshot(probe, snapshot));
    // Each snapshot's full size is measured first, so the limits can be set around it: nothing,
    // 600 bytes, one byte short, and exactly enough.
    const rlim_t size = FileBytes(probe).size();
    // Over 600, so that 600 cuts mid-file. The large snapshot's extra 200 PLU are there to take it
    // past the write buffer named above.
    ASSERT_GT(size, 600u);
    for (const rlim_t limit : {rlim_t{0}, rlim_t{600}, size - 1, size}) {
      for (const bool stepwise : {false, true}) {
        SCOPED_TRACE(testing::Message() << size << " bytes, limit " << limit << (stepwise ? ", stepwise" : ""));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("good.json"));
        const QByteArray old = "{\"old\": \"and good\"}\n";
        {
          QFile f(path);
          ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write(old) == old.size());
        }
        // stepwise writes section by section and record by record, as a job does, and takes the
        // writer's error text after commit.
        const LimitedWrite w = WriteUnderSizeLimit(limit, [&](QString* error) {
          if (!stepwise) return SaveSnapshot(path, snapshot, error);
          SnapshotWriter writer(path);
          if (!writer.begin(snapshot.info)) return false;
          for (const auto& [section, records] : snapshot.sections) {
            writer.beginSection(section);
            for (const SnapshotRecord& record : records) writer.add(record);
          }
          const bool ok = writer.commit();
          *error = writer.errorString();
          return ok;
        });
        const QStringList left = QDir(dir.path()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(left, QStringList{QStringLiteral("good.json")});
        if (limit == size) {  // room for all of it: the limit alone is not what fails
          EXPECT_TRUE(w.ok) << qPrintable(w.error);
          EXPECT_EQ(FileBytes(path), FileBytes(probe));
          continue;
        }
        EXPECT_FALSE(w.ok);
        // "File too large" is the system's message for EFBIG.
        EXPECT_EQ(w.error, QStringLiteral("File too large"));
        // In every failing case the good file keeps its old bytes, the limit of 0 included.
        EXPECT_EQ(FileBytes(path), old);
      }
    }
  }
}

// Each kind of difference, one change at a time.
TEST(SnapshotCompare, FindsEachKindOfDifference) {
  using Kind = SnapshotDifference::Kind;
  struct Case {
    const char* what;
    std::function<void(Snapshot&)> change;
    std::vector<SnapshotDifference> expected;
  };
  const QString bread = T24("Chleb \"wiejski\"");
  // Read time, scale and tool are not compared, so changing all three finds nothing. Barcodes are
  // compared on their first 12 characters and shown cut to them, so characters past those change
  // nothing. A whole section missing has index -1.
  const Case cases[] = {
      {"nothing", [](Snapshot&) {}, {}},
      {"when and where it was read",
       [](Snapshot& s) {
         s.info.readAt = s.info.readAt.addDays(3);
         s.info.scale = {1, QLatin1Char('T'), 5};
         s.info.tool = QStringLiteral("tarvix 9");
       },
       {}},
      {"a price", [](Snapshot& s) { s.sections[SnapshotSection::Plu][0].values[kPluPrice] = QStringLiteral("0005.99"); },
       {{Kind::Field, SnapshotSection::Plu, 12, QStringLiteral("Price"), QStringLiteral("0004.99"),
         QStringLiteral("0005.99")}}},
      {"a name and a group",
       [](Snapshot& s) {
         s.sections[SnapshotSection::Plu][0].values[kPluText0] = T24("Chleb");
         s.sections[SnapshotSection::Plu][0].values[kPluGroup] = QStringLiteral("3A");
       },
       {{Kind::Field, SnapshotSection::Plu, 12, QStringLiteral("Text0"), bread, T24("Chleb")},
        {Kind::Field, SnapshotSection::Plu, 12, QStringLiteral("NrGrupyTowarowej"), QStringLiteral("5"),
         QStringLiteral("3A")}}},
      {"a header line", [](Snapshot& s) { s.sections[SnapshotSection::Header][1].values[0] = T24("Dziękujemy"); },
       {{Kind::Field, SnapshotSection::Header, 5, QStringLiteral("text"), T24("\xE2\x90\x81"), T24("Dziękujemy")}}},
      {"a barcode within its 12 characters",
       [](Snapshot& s) { s.sections[SnapshotSection::Barcode][0].values[0] = T24("21ABCDEFGHIJ0123"); },
       {{Kind::Field, SnapshotSection::Barcode, 0, QStringLiteral("text"), QStringLiteral("20ABCDEFGHIJ"),
         QStringLiteral("21ABCDEFGHIJ")}}},
      {"a barcode past its 12 characters",
       [](Snapshot& s) { s.sections[SnapshotSection::Barcode][0].values[0] = T24("20ABCDEFGHIJxyz"); }, {}},
      {"a group name", [](Snapshot& s) { s.sections[SnapshotSection::Groups][0].values[0] = T24("Nabiał"); },
       {{Kind::Field, SnapshotSection::Groups, 39, QStringLiteral("text"), T24("Pieczywo"), T24("Nabiał")}}},
      {"a key", [](Snapshot& s) { s.sections[SnapshotSection::Keys][1].values[0] = QStringLiteral("1B00"); },
       {{Kind::Field, SnapshotSection::Keys, 1, QStringLiteral("key"), QStringLiteral("1A00"),
         QStringLiteral("1B00")}}},
      {"a record only on the left", [](Snapshot& s) { s.sections[SnapshotSection::Header].pop_back(); },
       {{Kind::OnlyLeft, SnapshotSection::Header, 5, {}, {}, {}}}},
      {"a record only on the right",
       [](Snapshot& s) {
         auto& groups = s.sections[SnapshotSection::Groups];
         // Inserted at the front to keep the groups in index order, 3 before 39.
         groups.insert(groups.begin(), {3, {T24("Napoje")}});
       },
       {{Kind::OnlyRight, SnapshotSection::Groups, 3, {}, {}, {}}}},
      {"a section only on the left", [](Snapshot& s) { s.sections.erase(SnapshotSection::Keys); },
       {{Kind::OnlyLeft, SnapshotSection::Keys, -1, {}, {}, {}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Snapshot right = SmallScale();
    c.change(right);
    // The unchanged SmallScale is always the left side, so each expected difference has the old
    // value on the left and the changed one on the right.
    EXPECT_EQ(CompareSnapshots(SmallScale(), right), c.expected);
  }
}

TEST(SnapshotCompare, TextShowsValuesSideBySide) {
  EXPECT_EQ(DifferencesText({}, QStringLiteral("a.json"), QStringLiteral("b.json")), QStringLiteral("No differences.\n"));
  using Kind = SnapshotDifference::Kind;
  const std::vector<SnapshotDifference> d{
      {Kind::Field, SnapshotSection::Header, 0, QStringLiteral("text"), QStringLiteral("Ala "), QStringLiteral("Ola")},
      {Kind::OnlyRight, SnapshotSection::Plu, 1000, {}, {}, {}},
  };
  // Each column but the last is as wide as its longest entry plus two: "section" 7 + 2 = 9,
  // "(absent)" 8 + 2 = 10. Values are quoted, so the trailing space of "Ala " shows. A record on
  // one side only reads (absent) and (present), with "-" for its field.
  EXPECT_EQ(DifferencesText(d, QStringLiteral("a.json"), QStringLiteral("scale")).toStdString(),
            QStringLiteral("section  record  field  a.json    scale\n"
                           "header   0       text   \"Ala \"    \"Ola\"\n"
                           "plu      1000    -      (absent)  (present)\n").toStdString());
}

}  // namespace
