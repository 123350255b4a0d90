// tarvix-cli plu export / plu import: price lists to and from many scales.
#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>

#include "cli/cli.h"
#include "jobs/job_log.h"
#include "jobs/plu_jobs.h"
#include "jobs/price_list.h"
#include "jobs/targets.h"

namespace {

QJsonArray DifferenceList(const std::vector<RecordDifference>& list) {
  QJsonArray out;
  for (const RecordDifference& d : list)
    out.append(QJsonObject{{QStringLiteral("plu"), d.record}, {QStringLiteral("fields"), QJsonArray::fromStringList(d.fields)}});
  return out;
}

QJsonObject ScaleJson(const ScaleResult& s) {
  QJsonObject o{{QStringLiteral("scale"), TargetText(s.scale)},
                {QStringLiteral("outcome"), OutcomeText(s.outcome)},
                {QStringLiteral("read"), s.read},
                {QStringLiteral("written"), s.written},
                {QStringLiteral("verified"), s.verified},
                {QStringLiteral("unchanged"), s.unchanged},
                {QStringLiteral("resumed_after"), s.resumed},
                {QStringLiteral("differences"), DifferenceList(s.differences)}};
  if (s.outcome == ScaleOutcome::NotAnswered || s.outcome == ScaleOutcome::Cancelled)
    o.insert(QStringLiteral("record"), s.record);
  if (!s.changes.empty()) o.insert(QStringLiteral("would_change"), DifferenceList(s.changes));
  return o;
}

QString ScaleLine(const ScaleResult& s, bool dryRun) {
  QString line = QStringLiteral("%1  %2").arg(TargetText(s.scale), -6).arg(OutcomeText(s.outcome));
  if (s.outcome == ScaleOutcome::NotAnswered) line += QStringLiteral(" at PLU %1").arg(s.record);
  if (dryRun)
    line += QStringLiteral(": %1 would be written, %2 unchanged").arg(s.changes.size()).arg(s.unchanged);
  else
    line += QStringLiteral(": %1 written, %2 verified, %3 unchanged").arg(s.written).arg(s.verified).arg(s.unchanged);
  if (s.resumed > 0) line += QStringLiteral(", %1 done before").arg(s.resumed);
  for (const RecordDifference& d : s.differences)
    line += QStringLiteral("\n    PLU %1 differs after writing: %2").arg(d.record).arg(d.fields.join(QStringLiteral(", ")));
  for (const RecordDifference& d : s.changes)
    line += QStringLiteral("\n    PLU %1 would change: %2").arg(d.record).arg(d.fields.join(QStringLiteral(", ")));
  return line;
}

int ExitOf(const JobResult& result) { return result.AllDone() ? kExitDone : kExitIncomplete; }

int Export(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Reads a range of PLU records from one scale into a price-list file."));
  AddCommonOptions(parser);
  AddReadScaleOptions(parser);
  parser.addOption({QStringLiteral("skip-blank"), QStringLiteral("Leave out records that are blank.")});
  if (auto code = ParseOrExit(parser, args)) return *code;

  const auto read = ReadScaleOptions(parser);
  if (!read) return kExitBadInput;
  const auto [scale, first, last, output] = *read;
  QString why;

  CliSession session(parser);
  if (!session.Open()) return kExitController;
  session.Engine().Begin((last - first + 1) * kPluRows);
  const ExportResult result = RunPluExport(session.Engine(), scale, first, last, parser.isSet(QStringLiteral("skip-blank")));
  session.EndProgress();
  const bool complete = result.scale.outcome == ScaleOutcome::Done;
  // Only a whole range goes into the file: a part could pass for all of it.
  if (complete && !SavePriceList(output, result.records, &why)) {
    Complain(why);
    return kExitBadInput;
  }
  if (session.Json()) {
    QJsonObject o = ScaleJson(result.scale);
    o.insert(QStringLiteral("command"), QStringLiteral("plu export"));
    o.insert(QStringLiteral("file"), complete ? output : QString());
    o.insert(QStringLiteral("records"), static_cast<int>(result.records.size()));
    o.insert(QStringLiteral("exchanges"), session.Engine().Done());
    PrintJson(o);
  } else if (complete) {
    Say(QStringLiteral("%1: %2 records of PLU %3-%4 written to %5")
            .arg(TargetText(scale)).arg(result.records.size()).arg(first).arg(last).arg(output));
  } else {
    Say(QStringLiteral("%1: %2 at PLU %3; no file written")
            .arg(TargetText(scale), OutcomeText(result.scale.outcome)).arg(result.scale.record));
  }
  return complete ? kExitDone : kExitIncomplete;
}

int Import(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Sends a price-list file to scales. The whole file is checked first; with any error nothing is sent."));
  AddCommonOptions(parser);
  parser.addPositionalArgument(QStringLiteral("file"), QStringLiteral("The price-list file (CSV)."));
  parser.addOption({QStringLiteral("scales"), QStringLiteral("Targets, e.g. 1:T1-T5,2:S3, or answering."),
                    QStringLiteral("targets")});
  parser.addOption({QStringLiteral("replace"), QStringLiteral("Write the file's records, defaults for missing columns.")});
  parser.addOption({QStringLiteral("dry-run"), QStringLiteral("Read and report what would change; write nothing.")});
  AddWriteJobOptions(parser);
  if (auto code = ParseOrExit(parser, args)) return *code;

  const auto fileArgument = OneFileArgument(parser, QStringLiteral("price-list file"));
  if (!fileArgument) return kExitBadInput;
  const QString file = *fileArgument;
  QString why;
  const auto targets = ParseTargets(parser.value(QStringLiteral("scales")), &why);
  if (!parser.isSet(QStringLiteral("scales")) || !targets) {
    Complain(QStringLiteral("--scales: %1").arg(why));
    return kExitBadInput;
  }
  ImportOptions options;
  options.replace = parser.isSet(QStringLiteral("replace"));
  options.verify = !parser.isSet(QStringLiteral("no-verify"));
  options.dryRun = parser.isSet(QStringLiteral("dry-run"));

  const PriceList list = ReadPriceListFile(file);
  if (!list.Ok()) {
    QJsonArray errors;
    for (const PriceListError& e : list.errors) {
      Complain(file + QStringLiteral(": ") + ErrorText(e));
      errors.append(QJsonObject{{QStringLiteral("line"), e.line},
                                {QStringLiteral("column"), e.column},
                                {QStringLiteral("column_name"), e.columnName},
                                {QStringLiteral("reason"), e.reason}});
    }
    Complain(QStringLiteral("%1 error(s); nothing was sent").arg(list.errors.size()));
    if (parser.isSet(QStringLiteral("json")))
      PrintJson({{QStringLiteral("command"), QStringLiteral("plu import")}, {QStringLiteral("file"), file},
                 {QStringLiteral("errors"), errors}});
    return kExitBadInput;
  }

  std::optional<ResumePoints> resume;
  JobLog log;
  if (!ReadResumeOption(parser, ReadResumePoints, resume) || !OpenJobLog(parser, file, log)) return kExitBadInput;

  CliSession session(parser);
  if (!session.Open()) return kExitController;
  std::vector<ScaleTarget> scales = targets->scales;
  // "answering" names both sides: a list may name S scales.
  if (targets->answering) scales = session.Probe(true);
  if (session.Engine().CancelRequested()) {
    Complain(QStringLiteral("interrupted while probing; nothing was sent"));
    return kExitIncomplete;
  }

  log.JobLine(QStringLiteral("plu-import"),
              QStringLiteral("file=%1 mode=%2 verify=%3%4 scales=%5")
                  .arg(QFileInfo(file).fileName(), options.replace ? QStringLiteral("replace") : QStringLiteral("merge"),
                       options.verify ? QStringLiteral("on") : QStringLiteral("off"),
                       options.dryRun ? QStringLiteral(" dry-run") : QString(),
                       parser.value(QStringLiteral("scales"))));
  if (resume) log.Comment(QStringLiteral("resumed from %1").arg(parser.value(QStringLiteral("resume"))));

  JobEngine& engine = session.Engine();
  engine.Begin(PlannedImportExchanges(list, options, static_cast<int>(scales.size())));
  const JobResult result = RunPluImport(engine, scales, list, options, &log, resume ? &*resume : nullptr);
  session.EndProgress();

  if (session.Json()) {
    QJsonArray perScale;
    for (const ScaleResult& s : result.scales) perScale.append(ScaleJson(s));
    PrintJson({{QStringLiteral("command"), QStringLiteral("plu import")},
               {QStringLiteral("file"), file},
               {QStringLiteral("mode"), options.replace ? QStringLiteral("replace") : QStringLiteral("merge")},
               {QStringLiteral("verify"), options.verify},
               {QStringLiteral("dry_run"), options.dryRun},
               {QStringLiteral("log"), log.Path()},
               {QStringLiteral("exchanges"), result.exchanges},
               {QStringLiteral("cancelled"), result.cancelled},
               {QStringLiteral("scales"), perScale}});
  } else {
    for (const ScaleResult& s : result.scales) Say(ScaleLine(s, options.dryRun));
    if (scales.empty()) Say(QStringLiteral("no scale to send to"));
    Say(QStringLiteral("%1 exchanges; log: %2").arg(result.exchanges).arg(log.Path()));
  }
  return ExitOf(result);
}

}  // namespace

int RunPlu(const QStringList& args) {
  const QString action = args.value(1);
  QStringList rest = args.mid(2);
  rest.prepend(args.value(0) + QLatin1Char(' ') + action);
  if (action == QLatin1String("export")) return Export(rest);
  if (action == QLatin1String("import")) return Import(rest);
  if (action == QLatin1String("--help") || action == QLatin1String("-h")) {
    Say(QStringLiteral("Usage: tarvix-cli plu export|import [options]; tarvix-cli plu import --help tells more."));
    return kExitDone;
  }
  Complain(QStringLiteral("plu wants export or import"));
  return kExitBadInput;
}
