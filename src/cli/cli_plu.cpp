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

// Reads PLU first..last of one scale into a price-list file. Options and --columns are checked
// before the controller is opened, and the output file is opened before the first exchange. The
// file is committed only when the whole range was read. Option and output problems give the
// bad-input code, a controller that will not open gives the controller code, and any stop short of
// Done gives the incomplete code.
int Export(const QStringList& args) {
  CliReport report(QStringLiteral("plu export"), args);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Reads a range of PLU records from one scale into a price-list file."));
  AddCommonOptions(parser);
  AddReadScaleOptions(parser);
  parser.addOption({QStringLiteral("skip-blank"), QStringLiteral("Leave out records that are blank (in the columns asked).")});
  parser.addOption({QStringLiteral("columns"),
                    QStringLiteral("Only these columns, e.g. plu,name,price (Polish names too: nazwa,cena); only the "
                                   "rows that carry them are read."),
                    QStringLiteral("list")});
  if (auto code = ParseOrExit(parser, args)) return *code;

  const auto read = ReadScaleOptions(parser);
  if (!read) return report.Record(kExitBadInput, QStringLiteral("options"), QStringLiteral("bad options"));
  const auto [scale, first, last, output] = *read;
  QString why;
  PriceColumns columns;
  // With --columns the PLU column is always kept, so each row has its key: --columns name,price
  // reads plu, name and price. Empty parts such as a trailing comma are skipped, and any unknown
  // name fails the command before the controller is opened.
  if (parser.isSet(QStringLiteral("columns"))) {
    columns.set(static_cast<int>(PriceColumn::Plu));
    for (const QString& name : parser.value(QStringLiteral("columns")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      const auto column = PriceColumnNamed(name);
      if (!column)
        return report.Fail(kExitBadInput, QStringLiteral("options"),
                           QStringLiteral("--columns: \"%1\" is not a column of a price list").arg(name.trimmed()));
      columns.set(static_cast<int>(*column));
    }
  } else {
    // Without --columns every bit is set, so all columns are read.
    columns.set();
  }

  CliSession session(parser);
  if (!session.Open(&why)) return report.Fail(kExitController, QStringLiteral("controller"), why);
  // The output is opened before the first exchange: a file that cannot be written is
  // told at once, not after the reads.
  PriceListOutput file(output);
  if (!file.Open(&why)) return report.Fail(kExitBadInput, QStringLiteral("output"), why);
  // The bar's total is one exchange per PLU for each row the chosen columns need: PLU 1-100 with
  // columns spread over two rows plans 200 exchanges.
  session.Engine().Begin((last - first + 1) * static_cast<int>(RowsCarrying(columns).count()));

  // The callback reads the engine's Done count whenever the report asks for it, so the figure is
  // the number of exchanges made up to that moment.
  report.SetRunning([&session](QJsonObject& o) { o.insert(QStringLiteral("exchanges"), session.Engine().Done()); });
  const ExportResult result =
      RunPluExport(session.Engine(), scale, first, last, parser.isSet(QStringLiteral("skip-blank")), columns);
  session.EndProgress();
  const bool complete = result.scale.outcome == ScaleOutcome::Done;
  const ResultView view{ResultJob::PriceListExport};
  const QJsonObject o = ScaleResultJson(result.scale, view);
  for (auto it = o.begin(); it != o.end(); ++it) report.Set(it.key(), it.value());
  // "file" starts empty and gets the path only after Commit succeeds, so a partial or failed run
  // reports no file.
  report.Set(QStringLiteral("file"), QString());
  report.Set(QStringLiteral("records"), static_cast<int>(result.records.size()));
  // Only a whole range goes into the file: a part could pass for all of it.
  if (complete && !file.Commit(result.records, &why, columns))
    return report.Fail(kExitBadInput, QStringLiteral("output"), why);
  if (complete) {
    report.Set(QStringLiteral("file"), output);
    if (!report.Json())
      Say(QStringLiteral("%1: %2 of PLU %3-%4 written to %5")
              .arg(TargetText(scale), EnglishCount(static_cast<long long>(result.records.size()), QStringLiteral("record")))
              .arg(first).arg(last).arg(output));
    return report.Exit(kExitDone);
  }
  if (!report.Json())
    Say(QStringLiteral("%1: %2; no file written").arg(TargetText(scale), StopText(result.scale, view)));
  // A cancel gets its own reason. Other stops leave their outcome in the copied scale result and
  // only set the incomplete code.
  if (result.scale.outcome == ScaleOutcome::Cancelled)
    return report.Record(kExitIncomplete, QStringLiteral("cancelled"), QStringLiteral("interrupted; no file written"));
  return report.Exit(kExitIncomplete);
}

// Reports every error of a price list that failed to read. Each error goes to stderr and into a
// JSON entry; then come the count of errors not listed, the total, and the first error's place as
// the report's main error. Nothing reaches the controller. list.errors must not be empty, since
// front() is read.
int FileErrors(CliReport& report, const QString& file, const PriceList& list) {
  QJsonArray errors;
  for (const PriceListError& e : list.errors) {
    // A fault of the whole file names the file itself ("cannot read prices.csv: ...").
    const QString text = ErrorText(e);
    // Any other message gets the bare file name, without its directory, in front.
    Complain(text.contains(QFileInfo(file).fileName()) ? text : QFileInfo(file).fileName() + QStringLiteral(": ") + text);
    QJsonObject o = ErrorJson(QStringLiteral("file"), ErrorText(e), e.line, e.column);
    // Line and column are inserted again next to the column's name and reason, so every entry
    // carries all four.
    o.insert(QStringLiteral("line"), e.line);
    o.insert(QStringLiteral("column"), e.column);
    o.insert(QStringLiteral("column_name"), e.columnName);
    o.insert(QStringLiteral("reason"), e.reason);
    errors.append(o);
  }
  report.Set(QStringLiteral("errors"), errors);
  // Errors beyond those listed are only counted, and that count is shown only when there are some.
  if (list.moreErrors > 0) {
    Complain(MoreErrorsText(list));
    report.Set(QStringLiteral("more_errors"), list.moreErrors);
  }
  Complain(QStringLiteral("%1; nothing was sent").arg(EnglishCount(list.ErrorCount(), QStringLiteral("error"))));
  // The first error's place, as the first line of the list on stderr gives it.
  const PriceListError& first = list.errors.front();
  report.Set(QStringLiteral("error"),
             ErrorJson(QStringLiteral("file"),
                       QStringLiteral("%1, the first: %2; nothing was sent").arg(EnglishCount(list.ErrorCount(), QStringLiteral("error")), ErrorText(first)),
                       first.line, first.column));
  return report.Exit(kExitBadInput);
}

// Sends a price-list file to the named scales, or to those that answer a probe. Options, targets,
// the whole file and the resume choice are all checked before the controller is opened, so an
// error there leaves every scale untouched. The log is opened only after the controller and any
// probe, and its last line says done, cancelled or incomplete.
int Import(const QStringList& args) {
  CliReport report(QStringLiteral("plu import"), args);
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
  if (!fileArgument)
    return report.Record(kExitBadInput, QStringLiteral("options"), QStringLiteral("give exactly one price-list file"));
  const QString file = *fileArgument;
  report.Set(QStringLiteral("file"), file);
  QString why;
  const auto targets = ParseTargets(parser.value(QStringLiteral("scales")), &why);
  // --scales is required: a missing option and one that ParseTargets rejects both end here, before
  // the file is read.
  if (!parser.isSet(QStringLiteral("scales")) || !targets)
    return report.Fail(kExitBadInput, QStringLiteral("options"), QStringLiteral("--scales: %1").arg(why));
  ImportOptions options;
  options.replace = parser.isSet(QStringLiteral("replace"));
  // Verification stays on unless --no-verify is given; without --replace the import merges.
  options.verify = !parser.isSet(QStringLiteral("no-verify"));
  options.dryRun = parser.isSet(QStringLiteral("dry-run"));
  report.Set(QStringLiteral("mode"), options.replace ? QStringLiteral("replace") : QStringLiteral("merge"));
  report.Set(QStringLiteral("verify"), options.verify);
  report.Set(QStringLiteral("dry_run"), options.dryRun);

  const PriceList list = ReadPriceListFile(file);
  // This is set before the Ok check, so the detected encoding is reported even for a file with
  // errors.
  if (!list.encoding.isEmpty()) report.Set(QStringLiteral("encoding"), list.encoding);
  if (!list.Ok()) return FileErrors(report, file, list);

  const JobSettings settings = ImportJobSettings(file, list, options, parser.value(QStringLiteral("scales")));
  // ChooseResume weighs the settings built from the file, the list, the options and the --scales
  // text; a refusal from it counts as bad input.
  const auto resume = ChooseResume(parser, file, settings, &why);
  if (!resume) return report.Fail(kExitBadInput, QStringLiteral("resume"), why);
  SayUnfinished(*resume);

  CliSession session(parser);
  if (!session.Open(&why)) return report.Fail(kExitController, QStringLiteral("controller"), why);
  std::vector<ScaleTarget> scales = targets->scales;
  // "answering" names both sides: a list may name S scales.
  if (targets->answering) {
    // true probes the S side as well, as scan --both-sides does.
    scales = session.Probe(true);
    report.Set(QStringLiteral("probed"), session.Engine().Done());
    // A cancel during probing ends the command before any log is made or any record is sent.
    if (session.Engine().CancelRequested())
      return report.Fail(kExitIncomplete, QStringLiteral("cancelled"),
                         QStringLiteral("interrupted while probing; nothing was sent"));
    if (scales.empty()) return report.Fail(kExitIncomplete, QStringLiteral("no-answer"), QStringLiteral("no scale answered"));
  }
  // Made only once the controller is ours: a refused second copy leaves no empty log.
  JobLog log;
  if (const auto failed = OpenJobLog(parser, file, log, report)) return *failed;
  if (const auto failed = StartJobLog(parser, log, settings, *resume, report)) return *failed;

  JobEngine& engine = session.Engine();
  // probes is kept so that result.exchanges can add it after the import, and the summary then
  // counts every exchange, probes included.
  const int probes = engine.Done();
  // After probing, the bar and the count go on from the probes.
  const int planned = PlannedImportExchanges(list, options, static_cast<int>(scales.size()));
  if (targets->answering)
    engine.Continue(planned);
  else
    engine.Begin(planned);
  JobResult result;
  const ResultView view{ResultJob::PriceListImport, options.dryRun, options.verify};
  // result is captured by reference, so the callback shows whatever RunPluImport has put into it
  // at the moment the report asks.
  report.SetRunning([&result, &engine, view](QJsonObject& o) {
    QJsonArray perScale;
    for (const ScaleResult& s : result.scales) perScale.append(ScaleResultJson(s, view));
    o.insert(QStringLiteral("exchanges"), engine.Done());  // the probes among them
    o.insert(QStringLiteral("cancelled"), result.cancelled);
    o.insert(QStringLiteral("scales"), perScale);
  });
  const QString logPath = log.Path();
  // A dry run wrote nothing: there is nothing to go on with.
  if (!options.dryRun)
    report.SetFailureNote([logPath] {
      return QStringLiteral("log: %1; to go on: %2").arg(logPath, ResumeCommand(logPath));
    });
  RunPluImport(engine, scales, list, options, &log, resume->state ? &*resume->state : nullptr, &result);
  session.EndProgress();
  result.exchanges += probes;

  const bool done = result.AllDone();
  // A log that has failed is not written again. Otherwise its last line is done, cancelled or
  // incomplete, in that order of precedence.
  if (result.logError.isEmpty())
    log.EndLine(done ? QStringLiteral("done") : result.cancelled ? QStringLiteral("cancelled") : QStringLiteral("incomplete"));
  if (!report.Json()) {
    for (const ScaleResult& s : result.scales) Say(ScaleResultLine(s, view));
    if (scales.empty()) Say(QStringLiteral("no scale to send to"));
    Say(QStringLiteral("%1; file read as %2; log: %3")
            .arg(EnglishCount(result.exchanges, QStringLiteral("exchange")), list.encoding, log.Path()));
  }
  // A log error wins over every scale outcome: even a finished import exits incomplete, with the
  // log's error as the reason.
  if (!result.logError.isEmpty())
    return report.Fail(kExitIncomplete, QStringLiteral("log"),
                       QStringLiteral("%1; the job stopped before the next record").arg(result.logError));
  // The resume hint is printed only when something is left to do and the run was not a dry run.
  if (!done && !options.dryRun)
    Complain(QStringLiteral("to go on: %1").arg(ResumeCommand(log.Path())));
  if (result.cancelled) report.Set(QStringLiteral("error"), ErrorJson(QStringLiteral("cancelled"), QStringLiteral("interrupted")));
  return report.Exit(done ? kExitDone : kExitIncomplete);
}

}  // namespace

// Splits off the action and rebuilds the program name so that export and import parse their own
// options: ["tarvix-cli plu", "import", "prices.csv"] becomes ["tarvix-cli plu import",
// "prices.csv"]. A missing or unknown action is bad input.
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
  CliReport report(QStringLiteral("plu"), args);
  return report.Fail(kExitBadInput, QStringLiteral("options"), QStringLiteral("plu wants export or import"));
}
