// One scale's result as tarvix-cli, the windows and the JSON word it, for every job.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

#include "jobs/scale_result.h"

namespace {

// Every case below reports on this one target, and each expected line, Polish text and JSON prints
// it as 1:T2. A change in how targets print therefore shows in all three tests at once.
constexpr ScaleTarget kScale{0, 2};  // 1:T2

// Sets only the target, outcome and stopping place, and leaves every count at its default, which
// the expected texts show as 0 written, 0 verified, 0 read. A record of -1 means no record: the
// lines then name no place and the JSON gets no "record" key.
ScaleResult Stopped(ScaleOutcome outcome, const char* section, int record) {
  ScaleResult r;
  r.scale = kScale;
  r.outcome = outcome;
  r.section = QString::fromLatin1(section);
  r.record = record;
  return r;
}

// A restore that read two fields of header line 4 back different.
ScaleResult RestoreThatDiffers() {
  // The stop place plu/-1 only fills the fields. The cases read the Differs outcome, the counts
  // and the one difference. Written 6 against verified 5 becomes "zapisano 6, sprawdzono 5" in the
  // Polish test.
  ScaleResult r = Stopped(ScaleOutcome::Differs, "plu", -1);
  r.written = 6;
  r.verified = 5;
  RecordDifference d;
  d.section = QStringLiteral("header");
  d.record = 4;
  d.fields = {QStringLiteral("text"), QStringLiteral("style")};
  // Each triple is field, value on the scale, value in the file. The JSON test expects the third
  // on the left and the second on the right: "SKLEP A" left, "SKLEP B" right.
  d.values = {{QStringLiteral("text"), QStringLiteral("SKLEP B"), QStringLiteral("SKLEP A")},
              {QStringLiteral("style"), QStringLiteral("1"), QStringLiteral("0")}};
  r.differences.push_back(d);
  return r;
}

// QJsonObject keeps its keys sorted, so every expected JSON below lists its keys alphabetically,
// whatever order the result code sets them in.
QString Compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

TEST(ScaleResultTest, EachJobNamesWhereItStopped) {
  struct Case {
    ResultView view;
    ScaleResult result;
    const char* line;
  };
  // Only this case sets a count. The logo line reports written as rows sent, and the dry-run view
  // of the same result drops the count and reads just "answers".
  ScaleResult logoDone = Stopped(ScaleOutcome::Done, "row", -1);
  logoDone.written = 48;
  // Each line pads the scale name to eight columns ("1:T2" and four spaces) so that lines of
  // several scales align. Price lists print the section as PLU; other jobs keep the lowercase
  // name. An import's cancel says "before" the record, a snapshot's says "at" it. The counts shown
  // depend on the job, and a stopped logo shows none.
  const Case cases[] = {
      {{ResultJob::PriceListImport}, Stopped(ScaleOutcome::NotAnswered, "plu", 12),
       "1:T2    not answered at PLU 12: 0 written, 0 verified, 0 unchanged"},
      // A cancel is seen before the record is begun.
      {{ResultJob::PriceListImport}, Stopped(ScaleOutcome::Cancelled, "plu", 12),
       "1:T2    cancelled before PLU 12: 0 written, 0 verified, 0 unchanged"},
      {{ResultJob::PriceListExport}, Stopped(ScaleOutcome::NotAnswered, "plu", 7), "1:T2    not answered at PLU 7: 0 read"},
      {{ResultJob::Snapshot}, Stopped(ScaleOutcome::Cancelled, "header", 3), "1:T2    cancelled at header 3: 0 read"},
      // A scale never reached after a cancel stopped at no record.
      {{ResultJob::Restore}, Stopped(ScaleOutcome::Cancelled, "plu", -1), "1:T2    cancelled: 0 written, 0 verified"},
      {{ResultJob::Restore}, Stopped(ScaleOutcome::NotAnswered, "keys", 5),
       "1:T2    not answered at keys 5: 0 written, 0 verified"},
      {{ResultJob::Logo}, Stopped(ScaleOutcome::NotAnswered, "row", 40), "1:T2    not answered at row 40"},
      {{ResultJob::Logo}, logoDone, "1:T2    sent: 48 rows"},
      {{ResultJob::Logo, true}, logoDone, "1:T2    answers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(ScaleResultLine(c.result, c.view), QString::fromUtf8(c.line));
  }
}

TEST(ScaleResultTest, EachJobKeepsItsJsonShape) {
  // Three PLU read, split into one written, one unchanged and one not sent. The not-sent entry
  // holds PLU, field and the value on the scale, and the expected JSON adds a reason built from
  // the last two.
  ScaleResult import = Stopped(ScaleOutcome::NotSent, "plu", -1);
  import.read = 3;
  import.written = 1;
  import.verified = 1;
  import.unchanged = 1;
  import.notSent.push_back({2, QStringLiteral("group"), QStringLiteral("3F")});
  ScaleResult dryRun = Stopped(ScaleOutcome::Done, "plu", -1);
  // A change holds PLU, changed fields and per-field scale and file values. Under the dry-run view
  // it comes out as "would_change", with nothing written.
  dryRun.changes.push_back({5, {QStringLiteral("price")}, {{QStringLiteral("price"), QStringLiteral("1,00"), QStringLiteral("2,00")}}});

  struct Case {
    const char* what;
    ResultView view;
    ScaleResult result;
    const char* json;
  };
  // Key sets differ by job. Import and restore carry "differences" and "resumed_after". Export and
  // snapshot add "record" for a stop inside a record, and only the snapshot adds "section". A logo
  // reports "row" and "rows_sent", and its dry run stopped at row 0 has no "row".
  const Case cases[] = {
      {"import", {ResultJob::PriceListImport}, import,
       R"({"differences":[],"not_sent":[{"field":"group","on_scale":"3F","plu":2,"reason":"group on the scale is 3F"}],)"
       R"("outcome":"not sent","read":3,"resumed_after":0,"scale":"1:T2","unchanged":1,"verified":1,"written":1})"},
      {"dry run", {ResultJob::PriceListImport, true}, dryRun,
       R"({"differences":[],"outcome":"done","read":0,"resumed_after":0,"scale":"1:T2","unchanged":0,"verified":0,)"
       R"("would_change":[{"fields":["price"],"plu":5,"values":{"price":{"file":"2,00","scale":"1,00"}}}],"written":0})"},
      {"export stopped", {ResultJob::PriceListExport}, Stopped(ScaleOutcome::NotAnswered, "plu", 7),
       R"({"outcome":"not answered","read":0,"record":7,"scale":"1:T2"})"},
      {"snapshot stopped", {ResultJob::Snapshot}, Stopped(ScaleOutcome::NotAnswered, "groups", 9),
       R"({"outcome":"not answered","read":0,"record":9,"scale":"1:T2","section":"groups"})"},
      // The compare's form, a field a line: left is the file, right the scale.
      {"restore differs", {ResultJob::Restore}, RestoreThatDiffers(),
       R"({"differences":[{"field":"text","left":"SKLEP A","record":4,"right":"SKLEP B","section":"header"},)"
       R"({"field":"style","left":"0","record":4,"right":"1","section":"header"}],)"
       R"("outcome":"differs","resumed_after":0,"scale":"1:T2","verified":5,"written":6})"},
      {"logo stopped", {ResultJob::Logo}, Stopped(ScaleOutcome::NotAnswered, "row", 40),
       R"({"outcome":"not answered","row":40,"rows_sent":0,"scale":"1:T2"})"},
      {"logo dry run", {ResultJob::Logo, true}, Stopped(ScaleOutcome::NotAnswered, "row", 0),
       R"({"outcome":"not answered","rows_sent":0,"scale":"1:T2"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Compact(ScaleResultJson(c.result, c.view)), QString::fromUtf8(c.json));
  }
}

TEST(ScaleResultTest, WindowsSayItInPolish) {
  struct Case {
    ResultView view;
    ScaleResult result;
    const char* text;
  };
  // A stop adds its place after a dash. NotAnswered puts the silent scale first and moves the
  // counts after "wcześniej", and an import's counts include "bez zmian".
  const Case cases[] = {
      // Two fields of one record are two lines of the table.
      {{ResultJob::Restore}, RestoreThatDiffers(),
       "Waga T2 (kanał 1): zapisano 6, sprawdzono 5 – po zapisie waga różni się od pliku (2 różnice, w tabeli)."},
      {{ResultJob::Restore}, Stopped(ScaleOutcome::Cancelled, "keys", 5),
       "Waga T2 (kanał 1): zapisano 0, sprawdzono 0 – przerwano przy keys 5."},
      {{ResultJob::Restore, false, false}, Stopped(ScaleOutcome::Done, "plu", -1),
       "Waga T2 (kanał 1): zapisano 0, sprawdzono 0."},
      {{ResultJob::PriceListImport}, Stopped(ScaleOutcome::NotAnswered, "plu", 12),
       "Waga T2 (kanał 1) nie odpowiada – przy PLU 12; wcześniej zapisano 0, sprawdzono 0, bez zmian 0."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ScaleResultPolish(c.result, c.view), QString::fromUtf8(c.text));
  }
  // Without a view the section keeps the name it was given, lowercase "plu" or "barcode". The text
  // given as the second argument follows the dash, and a full stop closes it. A cancel opens with
  // "Przerwano", a silent scale with its name; record 0 is still named, unlike -1.
  EXPECT_EQ(PolishStopText(Stopped(ScaleOutcome::Cancelled, "plu", 12), QStringLiteral("pliku nie zapisano")),
            QStringLiteral("Przerwano przy plu 12 – pliku nie zapisano."));
  EXPECT_EQ(PolishStopText(Stopped(ScaleOutcome::NotAnswered, "barcode", 0), QStringLiteral("nic nie porównano")),
            QStringLiteral("Waga T2 (kanał 1) nie odpowiada – przy barcode 0; nic nie porównano."));
  // A price list names its records as its windows do; a cancel before any names none.
  const ResultView exportView{ResultJob::PriceListExport};
  // With the export view the section reads PLU, as the price-list windows write it.
  EXPECT_EQ(PolishStopText(Stopped(ScaleOutcome::Cancelled, "plu", 231), QStringLiteral("plik nie został zapisany"),
                           exportView),
            QStringLiteral("Przerwano przy PLU 231 – plik nie został zapisany."));
  // Record -1 drops the "przy" place entirely, so the dash follows "Przerwano" directly.
  EXPECT_EQ(PolishStopText(Stopped(ScaleOutcome::Cancelled, "plu", -1), QStringLiteral("plik nie został zapisany"),
                           exportView),
            QStringLiteral("Przerwano – plik nie został zapisany."));
}

}  // namespace
