#pragma once
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <vector>

#include "frames/catalogue.h"

// What a job did on one scale, and the one place that words it: tarvix-cli's lines, the
// windows' Polish and the JSON object. Price lists, logos, snapshots and restores share the
// type; the counts a job does not keep stay 0.

enum class ScaleOutcome {
  Done,         // every step finished (and verified when asked)
  NotAnswered,  // the scale stopped answering at ScaleResult::record
  Differs,      // written, but what was read back differs (ScaleResult::differences)
  Cancelled,    // the job was cancelled before this scale was finished
  NotSent,      // some records could not be sent as the scale holds them (ScaleResult::notSent)
};

// One field's two values, in the forms the job's files write ("24,99").
struct FieldValues {
  QString field;  // column name
  QString scale;  // as the scale holds it
  QString file;   // as the file would make it
};

// One record whose fields differ between the scale and the file: read back after a write,
// or what a dry run would change.
struct RecordDifference {
  int record = 0;  // PLU number, or the record number in section
  QStringList fields;  // column names ("price", "name", "desc3"; a snapshot's field names)
  // Each field of fields, both sides; a price list's read back names the fields only.
  std::vector<FieldValues> values;
  QString section = QStringLiteral("plu");  // as files name it: "plu", "header", "keys"…
};

// A record left as it was because a field the file left alone cannot be sent back as the
// scale holds it (a group byte naming no group, hex letters in a digit field).
struct RecordNotSent {
  int record = 0;
  QString field;   // column name ("group", "code")
  QString onScale; // what the scale holds, as read ("3F", "12345A678901")
  // "group on the scale is 3F".
  QString Reason() const;
};

struct ScaleResult {
  ScaleTarget scale;
  ScaleOutcome outcome = ScaleOutcome::Done;
  // NotAnswered, Cancelled: the record in hand when it stopped, -1 before any; a record of
  // `section` ("plu", a snapshot's section, "row" for a logo's rows).
  QString section = QStringLiteral("plu");
  int record = -1;
  std::vector<RecordDifference> differences;  // read back different after writing
  std::vector<RecordNotSent> notSent;
  std::vector<RecordDifference> changes;      // a dry run: what would be written
  // Counts of records: read, written, verified, left as they were, skipped by a resume.
  int read = 0;
  int written = 0;
  int verified = 0;
  int unchanged = 0;
  int resumed = 0;

  bool Stopped() const { return outcome == ScaleOutcome::NotAnswered || outcome == ScaleOutcome::Cancelled; }
};

// "done", "not answered", "differs", "cancelled", "not sent": as the command line and the log name outcomes.
QString OutcomeText(ScaleOutcome outcome);

// Which job a result comes from: each words its counts its own way.
enum class ResultJob {
  PriceListImport,  // cennik PLU, tarvix-cli plu import
  PriceListExport,  // tarvix-cli plu export
  Logo,             // tarvix-cli logo send
  Snapshot,         // a whole scale read: kopia wagi, tarvix-cli snapshot and compare
  Restore,          // kopia wagi's Przywróć, tarvix-cli restore
};

struct ResultView {
  ResultJob job = ResultJob::PriceListImport;
  bool dryRun = false;
  bool verify = true;
};

// tarvix-cli: "1:T2  not answered at PLU 12: 3 written, 3 verified, 0 unchanged" and the
// records below it (a restore's differences are the compare table's, printed apart).
QString ScaleResultLine(const ScaleResult& result, ResultView view);
// "not answered at plu 12": the outcome and where it stopped.
QString StopText(const ScaleResult& result, ResultView view);
// The JSON object of one scale (docs/cli-json.md).
QJsonObject ScaleResultJson(const ScaleResult& result, ResultView view);

// The windows: one scale's outcome as the result list shows it.
QString ScaleResultPolish(const ScaleResult& result, ResultView view);
// "przy plu 12" ("przy PLU 12" in a price-list job): where a job stopped.
QString PolishStopPlace(const ScaleResult& result, ResultView view = {ResultJob::Snapshot});
// "Przerwano przy plu 12 – pliku nie zapisano." or "Waga T2 (kanał 1) nie odpowiada – przy
// plu 12; pliku nie zapisano.": a stopped read and what it left undone.
QString PolishStopText(const ScaleResult& result, const QString& consequence, ResultView view = {ResultJob::Snapshot});

// The Polish form for n: `one` for 1, `few` for 2–4, 22–24, … (not 12–14), `many` else.
QString PolishForm(long long n, const QString& one, const QString& few, const QString& many);
// "1 błąd", "2 błędy", "5 błędów": the number and its noun in agreement.
QString PolishCount(long long n, const QString& one, const QString& few, const QString& many);
// Polish name of a price-list column for messages ("price" -> "cena").
QString PolishColumnName(const QString& englishName);
