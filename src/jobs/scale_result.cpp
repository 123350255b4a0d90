/*
 * Words one scale's ScaleResult three ways: lines for tarvix-cli, Polish text for the windows'
 * result list, and a JSON object, each shaped by the ResultView's job and its dry-run and verify
 * flags. ScaleResultLine, ScaleResultJson and ScaleResultPolish switch on the job and hand
 * price-list imports and restores to their own helpers. Outcome, Place and StopText give the line
 * and JSON forms the same outcome words and stop position. Price-list jobs name a record "PLU n",
 * other jobs by section and number. Polish nouns agree with their counts through PolishForm.
 */
#include "jobs/scale_result.h"

#include <QHash>
#include <QJsonArray>

#include "frames/exchange.h"
#include "jobs/targets.h"

// The same text appears in the import line's "not sent" rows and as the JSON "reason" key.
QString RecordNotSent::Reason() const { return QStringLiteral("%1 on the scale is %2").arg(field, onScale); }

QString OutcomeText(ScaleOutcome outcome) {
  switch (outcome) {
    case ScaleOutcome::Done: return QStringLiteral("done");
    case ScaleOutcome::NotAnswered: return QStringLiteral("not answered");
    case ScaleOutcome::Differs: return QStringLiteral("differs");
    case ScaleOutcome::Cancelled: return QStringLiteral("cancelled");
    case ScaleOutcome::NotSent: return QStringLiteral("not sent");
  }
  // Reached only for a value outside the enum, which gives an empty string.
  return {};
}

namespace {

// True for both price-list jobs; these name records by PLU number alone and leave the section out.
bool PriceList(ResultView view) {
  return view.job == ResultJob::PriceListImport || view.job == ResultJob::PriceListExport;
}

// A logo that went out is "sent"; its dry run only asks whether the scale answers.
QString Outcome(const ScaleResult& r, ResultView view) {
  if (view.job == ResultJob::Logo && r.outcome == ScaleOutcome::Done)
    return view.dryRun ? QStringLiteral("answers") : QStringLiteral("sent");
  return OutcomeText(r.outcome);
}

// "PLU 12", "header 3", "row 40": a record as tarvix-cli names it.
QString Place(const ScaleResult& r, ResultView view) {
  // A price list's record 12 gives "PLU 12"; a snapshot's record 3 of section "header" gives
  // "header 3".
  if (PriceList(view)) return QStringLiteral("PLU %1").arg(r.record);
  return QStringLiteral("%1 %2").arg(r.section).arg(r.record);
}

// The -6 field width pads the target text with spaces on the right to at least six characters, so
// the words after it line up across scales.
QString Target(const ScaleResult& r) { return QStringLiteral("%1").arg(TargetText(r.scale), -6); }

// The price list's form: {"plu": 12, "fields": [...], "values": {"price": {"scale", "file"}}}.
QJsonArray PriceListRecords(const std::vector<RecordDifference>& list) {
  QJsonArray out;
  for (const RecordDifference& d : list) {
    QJsonObject o{{QStringLiteral("plu"), d.record}, {QStringLiteral("fields"), QJsonArray::fromStringList(d.fields)}};
    QJsonObject values;
    for (const FieldValues& v : d.values)
      values.insert(v.field, QJsonObject{{QStringLiteral("scale"), v.scale}, {QStringLiteral("file"), v.file}});
    // The "values" key appears only when both sides were kept; a price list's read back names its
    // fields only, so its objects carry just "plu" and "fields".
    if (!d.values.empty()) o.insert(QStringLiteral("values"), values);
    out.append(o);
  }
  return out;
}

// The compare's form, a field a line: {"section", "record", "field", "left": file, "right": scale}.
QJsonArray SectionFields(const std::vector<RecordDifference>& list) {
  QJsonArray out;
  // One object per field value, so a record whose values are empty adds nothing; "left" is the
  // file's value and "right" the scale's.
  for (const RecordDifference& d : list)
    for (const FieldValues& v : d.values)
      out.append(QJsonObject{{QStringLiteral("section"), d.section},
                             {QStringLiteral("record"), d.record},
                             {QStringLiteral("field"), v.field},
                             {QStringLiteral("left"), v.file},
                             {QStringLiteral("right"), v.scale}});
  return out;
}

QJsonArray NotSentList(const std::vector<RecordNotSent>& list) {
  QJsonArray out;
  for (const RecordNotSent& n : list)
    out.append(QJsonObject{{QStringLiteral("plu"), n.record},
                           {QStringLiteral("field"), n.field},
                           {QStringLiteral("on_scale"), n.onScale},
                           {QStringLiteral("reason"), n.Reason()}});
  return out;
}

// Builds the heading line, then adds one indented line for each difference, each record not sent
// and each change a dry run would make.
QString ImportLine(const ScaleResult& s, ResultView view) {
  QString line = QStringLiteral("%1  %2").arg(Target(s), OutcomeText(s.outcome));
  if (s.outcome == ScaleOutcome::NotAnswered) line += QStringLiteral(" at PLU %1").arg(s.record);
  // A record of -1 means the cancel came before any record, so no PLU is named.
  if (s.outcome == ScaleOutcome::Cancelled && s.record >= 0) line += QStringLiteral(" before PLU %1").arg(s.record);
  // A dry run writes nothing, so it counts the records in changes instead of written and verified.
  if (view.dryRun)
    line += QStringLiteral(": %1 would be written, %2 unchanged").arg(s.changes.size()).arg(s.unchanged);
  else
    line += QStringLiteral(": %1 written, %2 verified, %3 unchanged").arg(s.written).arg(s.verified).arg(s.unchanged);
  if (s.resumed > 0) line += QStringLiteral(", %1 done before").arg(s.resumed);
  for (const RecordDifference& d : s.differences)
    line += QStringLiteral("\n    PLU %1 differs after writing: %2").arg(d.record).arg(d.fields.join(QStringLiteral(", ")));
  for (const RecordNotSent& n : s.notSent)
    line += QStringLiteral("\n    PLU %1 not sent: %2").arg(n.record).arg(n.Reason());
  for (const RecordDifference& d : s.changes) {
    QStringList changes;
    for (const FieldValues& v : d.values) changes << QStringLiteral("%1 \"%2\" -> \"%3\"").arg(v.field, v.scale, v.file);
    line += QStringLiteral("\n    PLU %1 would change: %2")
                .arg(d.record)
                .arg(changes.isEmpty() ? d.fields.join(QStringLiteral(", ")) : changes.join(QStringLiteral(", ")));
  }
  return line;
}

QString ImportPolish(const ScaleResult& r, bool dryRun) {
  const QString name = ScaleName(r.scale);
  const QString counts =
      dryRun ? QStringLiteral("do zapisania %1, bez zmian %2").arg(r.changes.size()).arg(r.unchanged)
             : QStringLiteral("zapisano %1, sprawdzono %2, bez zmian %3").arg(r.written).arg(r.verified).arg(r.unchanged);
  switch (r.outcome) {
    case ScaleOutcome::Done: {
      // A real send, or a dry run with nothing to change, reports only the counts.
      if (!dryRun || r.changes.empty()) return QStringLiteral("%1: gotowe – %2.").arg(name, counts);
      // What a send would change, old → new, as export writes the values.
      QStringList records;
      for (const RecordDifference& d : r.changes) {
        QStringList fields;
        for (const FieldValues& v : d.values)
          fields << QStringLiteral("%1 „%2” → „%3”").arg(PolishColumnName(v.field), v.scale, v.file);
        records << QStringLiteral("PLU %1: %2").arg(d.record).arg(fields.join(QStringLiteral(", ")));
      }
      return QStringLiteral("%1: gotowe – %2; %3.").arg(name, counts, records.join(QStringLiteral("; ")));
    }
    case ScaleOutcome::NotAnswered:
      // The record is where the scale stopped answering; the counts cover what was done before it.
      return QStringLiteral("%1 nie odpowiada – przy PLU %2; wcześniej %3.").arg(name).arg(r.record).arg(counts);
    case ScaleOutcome::Differs: {
      QStringList records;
      for (const RecordDifference& d : r.differences) {
        QStringList fields;
        for (const QString& f : d.fields) fields << PolishColumnName(f);
        records << QStringLiteral("PLU %1 (%2)").arg(d.record).arg(fields.join(QStringLiteral(", ")));
      }
      return QStringLiteral("%1: po zapisie odczytano co innego – %2; %3.")
          .arg(name, records.join(QStringLiteral(", ")), counts);
    }
    case ScaleOutcome::Cancelled:
      return QStringLiteral("%1: przerwano – %2.").arg(name, counts);
    case ScaleOutcome::NotSent: {
      QStringList records;
      for (const RecordNotSent& n : r.notSent)
        records << QStringLiteral("PLU %1 (%2 na wadze: %3)").arg(n.record).arg(PolishColumnName(n.field), n.onScale);
      return QStringLiteral("%1: nie wysłano – pola, których plik nie zmienia, waga trzyma w postaci, której nie "
                            "można odesłać: %2; %3.")
          .arg(name, records.join(QStringLiteral(", ")), counts);
    }
  }
  return name;
}

// Counts fields, not records: two records with 3 and 1 differing fields give 4.
long long FieldCount(const std::vector<RecordDifference>& list) {
  long long n = 0;
  for (const RecordDifference& d : list) n += d.fields.size();
  return n;
}

// With verify set, a Done or NotSent restore ends by saying everything matches the file; without
// it the text just ends with a full stop.
QString RestorePolish(const ScaleResult& r, bool verify) {
  const QString text = QStringLiteral("%1: zapisano %2, sprawdzono %3").arg(ScaleName(r.scale)).arg(r.written).arg(r.verified);
  switch (r.outcome) {
    case ScaleOutcome::Differs:
      // The count uses FieldCount, so 4 differing fields read "4 różnice".
      return text + QStringLiteral(" – po zapisie waga różni się od pliku (%1, w tabeli).")
                        .arg(PolishCount(FieldCount(r.differences), QStringLiteral("różnica"), QStringLiteral("różnice"),
                                         QStringLiteral("różnic")));
    case ScaleOutcome::NotAnswered:
      // PolishStopPlace falls back to its snapshot view here, so the place uses the record's
      // section, e.g. "przy plu 12".
      return text + QStringLiteral(" – waga nie odpowiada, przerwano %1.").arg(PolishStopPlace(r));
    case ScaleOutcome::Cancelled: return text + QStringLiteral(" – przerwano %1.").arg(PolishStopPlace(r));
    case ScaleOutcome::Done:
    case ScaleOutcome::NotSent: break;
  }
  return text + (verify ? QStringLiteral(" – wszystko zgodne z plikiem.") : QStringLiteral("."));
}

}  // namespace

// Only a stopped result with a record of 0 or more gets a place. A restore that stopped answering
// at header record 3 gives "not answered at header 3".
QString StopText(const ScaleResult& r, ResultView view) {
  QString text = Outcome(r, view);
  if (r.Stopped() && r.record >= 0) {
    // Only a cancelled price-list import says "before"; every other stop says "at".
    const bool before = view.job == ResultJob::PriceListImport && r.outcome == ScaleOutcome::Cancelled;
    text += (before ? QStringLiteral(" before ") : QStringLiteral(" at ")) + Place(r, view);
  }
  return text;
}

QString ScaleResultLine(const ScaleResult& r, ResultView view) {
  switch (view.job) {
    case ResultJob::PriceListImport: return ImportLine(r, view);
    case ResultJob::Restore: {
      QString line = QStringLiteral("%1  %2: %3 written, %4 verified").arg(Target(r), StopText(r, view)).arg(r.written).arg(r.verified);
      if (r.resumed > 0) line += QStringLiteral(", %1 done before").arg(r.resumed);
      return line;
    }
    case ResultJob::Logo: {
      QString line = QStringLiteral("%1  %2").arg(Target(r), Outcome(r, view));
      // A logo's dry run sends no rows, so it names no row and gives no count.
      if (!view.dryRun && r.outcome == ScaleOutcome::NotAnswered) line += QStringLiteral(" at row %1").arg(r.record);
      if (!view.dryRun && r.outcome == ScaleOutcome::Done) line += QStringLiteral(": %1 rows").arg(r.written);
      return line;
    }
    case ResultJob::PriceListExport:
    case ResultJob::Snapshot:
      // Export and snapshot only read, so the line gives the count of records read.
      return QStringLiteral("%1  %2: %3 read").arg(Target(r), StopText(r, view)).arg(r.read);
  }
  return {};
}

QJsonObject ScaleResultJson(const ScaleResult& r, ResultView view) {
  QJsonObject o{{QStringLiteral("scale"), TargetText(r.scale)}, {QStringLiteral("outcome"), Outcome(r, view)}};
  if (view.job == ResultJob::Logo) {
    // A logo's object holds only the scale, the outcome, rows_sent, and "row" when a real send
    // stopped being answered.
    o.insert(QStringLiteral("rows_sent"), r.written);
    if (r.outcome == ScaleOutcome::NotAnswered && !view.dryRun) o.insert(QStringLiteral("row"), r.record);
    return o;
  }
  // A scale never reached after a cancel stopped at no record.
  if (r.Stopped() && r.record >= 0) {
    // Price-list jobs name records by PLU alone, so the section is left out.
    if (!PriceList(view)) o.insert(QStringLiteral("section"), r.section);
    o.insert(QStringLiteral("record"), r.record);
  }
  // A restore reads only to verify: its reads are `verified`.
  if (view.job != ResultJob::Restore) o.insert(QStringLiteral("read"), r.read);
  // Read-only jobs end here, without write counts.
  if (view.job == ResultJob::PriceListExport || view.job == ResultJob::Snapshot) return o;
  o.insert(QStringLiteral("written"), r.written);
  o.insert(QStringLiteral("verified"), r.verified);
  o.insert(QStringLiteral("resumed_after"), r.resumed);
  if (view.job == ResultJob::Restore) {
    // A restore lists its differences flat, one object per field; an import groups them by PLU
    // below.
    o.insert(QStringLiteral("differences"), SectionFields(r.differences));
    return o;
  }
  o.insert(QStringLiteral("unchanged"), r.unchanged);
  o.insert(QStringLiteral("differences"), PriceListRecords(r.differences));
  // The would_change and not_sent keys are present only when their lists are not empty.
  if (!r.changes.empty()) o.insert(QStringLiteral("would_change"), PriceListRecords(r.changes));
  if (!r.notSent.empty()) o.insert(QStringLiteral("not_sent"), NotSentList(r.notSent));
  return o;
}

QString ScaleResultPolish(const ScaleResult& r, ResultView view) {
  switch (view.job) {
    case ResultJob::PriceListImport: return ImportPolish(r, view.dryRun);
    case ResultJob::Restore: return RestorePolish(r, view.verify);
    case ResultJob::PriceListExport:
    case ResultJob::Snapshot:
    // Export, snapshot and logo share the generic text: a stopped one says nothing was written,
    // any other says "gotowe".
    case ResultJob::Logo: break;
  }
  // No view is passed, so the stop place uses the record's section.
  if (r.Stopped()) return PolishStopText(r, QStringLiteral("nic nie zapisano"));
  return QStringLiteral("%1: gotowe.").arg(ScaleName(r.scale));
}

QString PolishStopPlace(const ScaleResult& r, ResultView view) {
  // In a price-list view the word "PLU" replaces the section: record 12 gives "przy PLU 12", or
  // "przy header 3" for a snapshot's header record.
  return QStringLiteral("przy %1 %2").arg(PriceList(view) ? QStringLiteral("PLU") : r.section).arg(r.record);
}

QString PolishStopText(const ScaleResult& r, const QString& consequence, ResultView view) {
  if (r.outcome == ScaleOutcome::Cancelled)
    return r.record < 0 ? QStringLiteral("Przerwano – %1.").arg(consequence)
                        : QStringLiteral("Przerwano %1 – %2.").arg(PolishStopPlace(r, view), consequence);
  // Every result that is not cancelled is worded as a scale that stopped answering.
  return QStringLiteral("%1 nie odpowiada – %2; %3.").arg(ScaleName(r.scale), PolishStopPlace(r, view), consequence);
}

QString PolishForm(long long n, const QString& one, const QString& few, const QString& many) {
  // A negative count takes the form of its absolute value.
  const long long a = n < 0 ? -n : n;
  if (a == 1) return one;
  const long long ones = a % 10, tens = a % 100;
  // For example, 1 takes `one`; 3, 23 and 104 take `few`; 0, 5, 12 to 14, 21 and 25 take `many`.
  return ones >= 2 && ones <= 4 && (tens < 12 || tens > 14) ? few : many;
}

QString PolishCount(long long n, const QString& one, const QString& few, const QString& many) {
  return QString::number(n) + QLatin1Char(' ') + PolishForm(n, one, few, many);
}

QString PolishColumnName(const QString& english) {
  // Built once, on the first call; keys are the English column names records use.
  static const QHash<QString, QString> names = {
      {QStringLiteral("plu"), QStringLiteral("plu")},
      {QStringLiteral("name"), QStringLiteral("nazwa")},
      {QStringLiteral("price"), QStringLiteral("cena")},
      {QStringLiteral("offer"), QStringLiteral("cena_oferta")},
      {QStringLiteral("vat"), QStringLiteral("vat")},
      {QStringLiteral("group"), QStringLiteral("grupa")},
      {QStringLiteral("code"), QStringLiteral("kod")},
      {QStringLiteral("shelf_life"), QStringLiteral("okres")},
      {QStringLiteral("type"), QStringLiteral("rodzaj")},
      {QStringLiteral("locked"), QStringLiteral("blokada")},
      {QStringLiteral("active_price"), QStringLiteral("aktywna_cena")},
  };
  // Description columns keep their suffix and skip the table: "desc3" becomes "opis3".
  if (english.startsWith(QLatin1String("desc"))) return QStringLiteral("opis") + english.mid(4);
  // Any name missing from the table is returned unchanged.
  return names.value(english, english);
}
