// tarvix-cli snapshot / compare / restore: a whole scale to a file and back.
#include "cli/cli_snapshot.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QRegularExpression>
#include <variant>

#include "cli/cli.h"
#include "jobs/snapshot_file.h"
#include "jobs/snapshot_jobs.h"
#include "jobs/targets.h"

namespace {

// The option name shared by compare (one live scale) and restore (the target list).
const QString kScale = QStringLiteral("scale");

// Loads a snapshot and prints each of its errors on stderr with the path in front, adding one JSON
// entry per error to errorsJson, which must not be null. The snapshot, or nothing, is passed back
// unchanged; sha256 is handed through to LoadSnapshot.
std::optional<Snapshot> LoadOrComplain(const QString& path, QJsonArray* errorsJson, QByteArray* sha256 = nullptr) {
  QStringList errors;
  auto snapshot = LoadSnapshot(path, &errors, sha256);
  for (const QString& e : errors) {
    // A file that cannot be opened is named in its error already.
    const QString message = e.startsWith(path + QLatin1Char(':')) ? e : path + QStringLiteral(": ") + e;
    Complain(message);
    // "line 17: …" gives the place.
    static const QRegularExpression place(QStringLiteral("^line (\\d+):"));
    errorsJson->append(ErrorJson(QStringLiteral("file"), message, place.match(e).captured(1).toInt()));
  }
  return snapshot;
}

// The result view for a scale read, shared by snapshot and by compare against a live scale.
const ResultView kRead{ResultJob::Snapshot};

// Builds one JSON object per difference: the section's name, the record index unless it is
// negative, and then either the field with both sides' values or the side that alone holds the
// record.
QJsonArray DifferencesJson(const std::vector<SnapshotDifference>& differences) {
  QJsonArray out;
  for (const SnapshotDifference& d : differences) {
    QJsonObject o{{QStringLiteral("section"), QLatin1String(Info(d.section).name)}};
    if (d.index >= 0) o.insert(QStringLiteral("record"), d.index);
    if (d.kind == SnapshotDifference::Kind::Field) {
      o.insert(QStringLiteral("field"), d.field);
      o.insert(QStringLiteral("left"), d.left);
      o.insert(QStringLiteral("right"), d.right);
    } else {
      o.insert(QStringLiteral("only"), d.kind == SnapshotDifference::Kind::OnlyLeft ? QStringLiteral("left")
                                                                                     : QStringLiteral("right"));
    }
    out.append(o);
  }
  return out;
}

}  // namespace

// Reads one scale into a snapshot file. The writer begins before the controller is opened, so an
// unwritable output fails without touching a scale. The file is committed only after a Done read,
// so a snapshot cut short leaves no file. A commit that fails turns the run into an output error
// even though the read was whole.
int RunSnapshotCommand(const QStringList& args) {
  CliReport report(QStringLiteral("snapshot"), args);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Reads a whole scale into a snapshot file: products, header lines, barcode settings, group names and keys. "
      "A snapshot cut short leaves no file."));
  AddCommonOptions(parser);
  AddReadScaleOptions(parser);
  parser.addOption({QStringLiteral("with-receipts"),
                    QStringLiteral("Also read the stored receipts and operations (kept for the record, never restored).")});
  if (auto code = ParseOrExit(parser, args)) return *code;

  const auto read = ReadScaleOptions(parser);
  if (!read) return report.Record(kExitBadInput, QStringLiteral("options"), QStringLiteral("bad options"));
  const ScaleTarget scale = read->scale;
  const QString output = read->output;

  const QDateTime now = QDateTime::currentDateTimeUtc();
  SnapshotWriter writer(output);
  // The header stamps the UTC time with its milliseconds cut: 12:00:03.457 becomes 12:00:03.000.
  if (!writer.begin({now.addMSecs(-now.time().msec()), ScaleOf(scale), SnapshotToolVersion()}))
    return report.Fail(kExitBadInput, QStringLiteral("output"),
                       QStringLiteral("cannot write %1: %2").arg(output, writer.errorString()));
  CliSession session(parser);
  QString why;
  if (!session.Open(&why)) return report.Fail(kExitController, QStringLiteral("controller"), why);
  // The plan covers the PLU range and, with --with-receipts, the receipts too; its exchange count
  // sets the bar's total.
  const SnapshotPlan plan = FullScalePlan(read->firstPlu, read->lastPlu, parser.isSet(QStringLiteral("with-receipts")));
  session.Engine().Begin(plan.Exchanges());
  report.SetRunning([&session](QJsonObject& o) { o.insert(QStringLiteral("exchanges"), session.Engine().Done()); });
  const ScaleResult result = ReadScale(session.Engine(), scale, plan, writer);
  session.EndProgress();
  bool complete = result.outcome == ScaleOutcome::Done;
  QString failure;
  if (complete && !writer.commit()) {
    complete = false;
    failure = writer.errorString();
  }
  const QJsonObject o = ScaleResultJson(result, kRead);
  for (auto it = o.begin(); it != o.end(); ++it) report.Set(it.key(), it.value());
  // The path is reported only for a committed file.
  report.Set(QStringLiteral("file"), complete ? output : QString());
  report.Set(QStringLiteral("records"), result.read);
  if (!failure.isEmpty())
    return report.Fail(kExitBadInput, QStringLiteral("output"), QStringLiteral("cannot write %1: %2").arg(output, failure));
  if (!report.Json()) {
    if (complete)
      Say(QStringLiteral("%1: %2 in %3").arg(TargetText(scale), EnglishCount(result.read, QStringLiteral("record")), output));
    else
      Say(QStringLiteral("%1: %2; no file written").arg(TargetText(scale), StopText(result, kRead)));
  }
  // A cancel gets its own reason; other stops only set the incomplete code.
  if (result.outcome == ScaleOutcome::Cancelled)
    return report.Record(kExitIncomplete, QStringLiteral("cancelled"), QStringLiteral("interrupted; no file written"));
  return report.Exit(complete ? kExitDone : kExitIncomplete);
}

// Compares two snapshot files, or one file with a live scale read for exactly the records that
// file holds. Every file is loaded, and every error printed, before any failure is reported; the
// controller is opened only for a live compare. The done code needs a whole read and no
// differences. Differences, a partial read or a cancel give the incomplete code.
int RunCompareCommand(const QStringList& args) {
  CliReport report(QStringLiteral("compare"), args);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Compares a snapshot with another one, or with a live scale read for the records the snapshot holds. "
      "Exit code 0: no differences; 3: differences (or the scale did not answer)."));
  AddCommonOptions(parser);
  parser.addPositionalArgument(QStringLiteral("snapshot"), QStringLiteral("The snapshot file."));
  parser.addPositionalArgument(QStringLiteral("other"), QStringLiteral("A second snapshot file, or --scale."),
                               QStringLiteral("[other]"));
  parser.addOption({kScale, QStringLiteral("Compare with this live scale, e.g. 1:T2."), QStringLiteral("scale")});
  if (auto code = ParseOrExit(parser, args)) return *code;

  const QStringList files = parser.positionalArguments();
  const bool live = parser.isSet(kScale);
  // A live compare takes exactly one file, otherwise two are needed: a pair of files given
  // together with --scale is refused.
  if (files.size() != (live ? 1 : 2))
    return report.Fail(kExitBadInput, QStringLiteral("options"), QStringLiteral("give two snapshot files, or one and --scale"));
  QJsonArray errors;
  const auto left = LoadOrComplain(files[0], &errors);
  std::optional<Snapshot> right;
  // Both files are loaded even when the first one fails, so every file's errors are printed in one
  // run.
  if (!live) right = LoadOrComplain(files[1], &errors);
  std::optional<ScaleTarget> scale;
  // --scale is parsed only when the file loaded, so the reason below can tell a bad --scale from a
  // bad file.
  if (live && left) scale = OneScaleOption(parser);
  if (!left || (!live && !right) || (live && !scale)) {
    report.Set(QStringLiteral("errors"), errors);
    return report.Record(kExitBadInput, QStringLiteral("file"),
                         live && left ? QStringLiteral("bad --scale") : QStringLiteral("not a snapshot"));
  }

  QString rightName = live ? TargetText(*scale) : files[1];
  std::optional<ScaleResult> read;
  // Left empty for a file compare, which never opens the controller.
  std::optional<CliSession> session;
  if (live) {
    session.emplace(parser);
    QString why;
    if (!session->Open(&why)) return report.Fail(kExitController, QStringLiteral("controller"), why);
    // The plan comes from the snapshot, so the live side is read for the same sections and records
    // it holds.
    const SnapshotPlan plan = PlanOf(*left);
    session->Engine().Begin(plan.Exchanges());
    SnapshotCollector collector;
    read = ReadScale(session->Engine(), *scale, plan, collector);
    session->EndProgress();
    // right is set from the collector even after a partial read, but it is compared only when the
    // read was whole.
    right = collector.snapshot;
  }
  // A file compare has no read, so it always counts as whole.
  const bool readWhole = !read || read->outcome == ScaleOutcome::Done;
  const auto differences = readWhole ? CompareSnapshots(*left, *right) : std::vector<SnapshotDifference>{};
  report.Set(QStringLiteral("left"), files[0]);
  report.Set(QStringLiteral("right"), rightName);
  // A partial read reports same as false, with an empty list of differences.
  report.Set(QStringLiteral("same"), readWhole && differences.empty());
  report.Set(QStringLiteral("differences"), DifferencesJson(differences));
  if (read) report.Set(QStringLiteral("read"), ScaleResultJson(*read, kRead));
  if (!report.Json()) {
    if (!readWhole)
      Say(QStringLiteral("%1: %2; nothing compared").arg(rightName, StopText(*read, kRead)));
    else
      std::fputs(DifferencesText(differences, files[0], rightName).toLocal8Bit().constData(), stdout);
  }
  if (read && read->outcome == ScaleOutcome::Cancelled)
    return report.Record(kExitIncomplete, QStringLiteral("cancelled"), QStringLiteral("interrupted; nothing compared"));
  return report.Exit(readWhole && differences.empty() ? kExitDone : kExitIncomplete);
}

namespace {

// What a restore was asked, once every argument and the file were checked.
struct RestoreRequest {
  QString file;
  std::vector<ScaleTarget> targets;
  Snapshot snapshot;
  RestoreOptions options;
  JobSettings settings;
  ResumeChoice resume;
};

// The sections asked for with --sections, each one the file holds; an exit code when not.
std::optional<int> ChooseSections(const QCommandLineParser& parser, const QString& file, const Snapshot& snapshot,
                                  RestoreOptions& options, CliReport& report) {
  // Without --sections, options.sections stays empty, which the help text gives as every section
  // the file holds. Names are trimmed for the lookup. An unknown name, a section that is not
  // written, or one the file lacks fails with the bad-input code. A name given twice is added
  // twice.
  if (!parser.isSet(QStringLiteral("sections"))) return std::nullopt;
  for (const QString& name : parser.value(QStringLiteral("sections")).split(QLatin1Char(','))) {
    const SectionInfo* section = FindSection(name.trimmed());
    if (!section || !section->write)
      return report.Fail(kExitBadInput, QStringLiteral("options"),
                         QStringLiteral("--sections: \"%1\" is not one of plu,header,barcode,groups,keys").arg(name));
    if (!snapshot.sections.count(section->section))
      return report.Fail(kExitBadInput, QStringLiteral("options"),
                         QStringLiteral("--sections: %1 holds no %2").arg(QFileInfo(file).fileName(), name));
    options.sections.push_back(section->section);
  }
  return std::nullopt;
}

// Checks everything a restore is given before the controller is touched: the request, or an exit code.
std::variant<RestoreRequest, int> CheckRestore(const QCommandLineParser& parser, CliReport& report) {
  // The checks run in this order, each failure returning its exit code: one file argument,
  // explicit --scale targets, the file itself, --sections, at least one exchange to make, then the
  // resume choice. None of them opens the controller.
  RestoreRequest r;
  const auto fileArgument = OneFileArgument(parser, QStringLiteral("snapshot file"));
  if (!fileArgument)
    return report.Record(kExitBadInput, QStringLiteral("options"), QStringLiteral("give exactly one snapshot file"));
  r.file = *fileArgument;
  report.Set(QStringLiteral("file"), r.file);
  QString why;
  // This is parsed even when --scale is absent; the check below refuses that case, and
  // ParseTargets' reason, if it gives one, is shown in brackets.
  const auto targets = ParseTargets(parser.value(kScale), &why);
  // One scale's copy to every scale that answers would overwrite a whole shop: the targets are named.
  if (!parser.isSet(kScale) || !targets || targets->answering)
    return report.Fail(kExitBadInput, QStringLiteral("options"),
                       QStringLiteral("--scale must name the scales to write, e.g. 1:T5 (\"answering\" is not taken)%1")
                           .arg(why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')));
  r.targets = targets->scales;
  QJsonArray errors;
  QByteArray sha256;
  // The file's SHA-256, taken while loading, goes into the job settings along with the options and
  // the --scale text.
  auto snapshot = LoadOrComplain(r.file, &errors, &sha256);
  if (!snapshot) {
    report.Set(QStringLiteral("errors"), errors);
    return report.Record(kExitBadInput, QStringLiteral("file"), QStringLiteral("not a snapshot"));
  }
  r.snapshot = std::move(*snapshot);
  r.options.verify = !parser.isSet(QStringLiteral("no-verify"));
  report.Set(QStringLiteral("verify"), r.options.verify);
  if (const auto failed = ChooseSections(parser, r.file, r.snapshot, r.options, report)) return *failed;
  r.settings = RestoreJobSettings(r.file, sha256, r.snapshot, r.options, parser.value(kScale));
  // The settings' mode is the comma list of sections to write; the report gets it as a JSON array.
  report.Set(QStringLiteral("sections"), QJsonArray::fromStringList(r.settings.mode.split(QLatin1Char(','), Qt::SkipEmptyParts)));
  // The count is taken for a single scale: zero means the chosen sections hold no record at all,
  // and that is refused before the controller is touched.
  if (PlannedRestoreExchanges(r.snapshot, r.options, 1) == 0)
    return report.Fail(kExitBadInput, QStringLiteral("file"),
                       QStringLiteral("%1 holds no record in the sections to write; nothing was sent")
                           .arg(QFileInfo(r.file).fileName()));
  const auto resume = ChooseResume(parser, r.file, r.settings, &why);
  if (!resume) return report.Fail(kExitBadInput, QStringLiteral("resume"), why);
  r.resume = *resume;
  return r;
}

// Prints each scale's result line and, for a scale that recorded differences, those differences
// against the file.
void SayRestoreResults(const std::vector<ScaleResult>& results, const QString& file, ResultView view) {
  for (const ScaleResult& r : results) {
    Say(ScaleResultLine(r, view));
    if (!r.differences.empty())
      std::fputs(DifferencesText(SnapshotDifferencesOf(r), file, TargetText(r.scale)).toLocal8Bit().constData(), stdout);
  }
}

// Takes the controller, opens the log and writes; the exit code.
int RunRestoreJob(const QCommandLineParser& parser, const RestoreRequest& r, CliReport& report) {
  // Takes the controller, then opens and starts the log, then writes the snapshot to every target.
  // A controller failure gives the controller code. A log that fails to open or start, or a write
  // error in it, returns its own code. Otherwise the done code needs every scale to be Done.
  CliSession session(parser);
  QString why;
  if (!session.Open(&why)) return report.Fail(kExitController, QStringLiteral("controller"), why);
  // Made only once the controller is ours: a refused second copy leaves no empty log.
  JobLog log;
  if (const auto failed = OpenJobLog(parser, r.file, log, report)) return *failed;
  if (const auto failed = StartJobLog(parser, log, r.settings, r.resume, report)) return *failed;
  // A resume state marked rewriteOnly is not passed on, so that run writes every record, as a
  // plain run does.
  const bool resumed = r.resume.state && !r.resume.state->rewriteOnly;

  JobEngine& engine = session.Engine();
  // The bar's total covers every target scale.
  engine.Begin(PlannedRestoreExchanges(r.snapshot, r.options, static_cast<int>(r.targets.size())));
  std::vector<ScaleResult> results;
  const ResultView view{ResultJob::Restore, false, r.options.verify};
  report.SetRunning([&results, &engine, view](QJsonObject& o) {
    QJsonArray perScale;
    for (const ScaleResult& one : results) perScale.append(ScaleResultJson(one, view));
    o.insert(QStringLiteral("exchanges"), engine.Done());
    o.insert(QStringLiteral("scales"), perScale);
  });
  const QString logPath = log.Path();
  report.SetFailureNote([logPath] {
    return QStringLiteral("log: %1; to go on: %2").arg(logPath, ResumeCommand(logPath));
  });
  QString logError;
  // Only --resume skips; a plain run again of a restore writes every record (it reads nothing first).
  RunRestore(engine, r.targets, r.snapshot, r.options, &log, resumed ? &*r.resume.state : nullptr, &logError, &results);
  session.EndProgress();

  // The run is done only if each scale is Done, and one Cancelled outcome is enough to call it
  // cancelled. With no results, allDone stays true.
  bool allDone = true;
  bool cancelled = false;
  for (const ScaleResult& one : results) {
    allDone = allDone && one.outcome == ScaleOutcome::Done;
    cancelled = cancelled || one.outcome == ScaleOutcome::Cancelled;
  }
  // The log's last line is skipped when the log has already failed; otherwise it is done,
  // cancelled or incomplete, in that order.
  if (logError.isEmpty())
    log.EndLine(allDone ? QStringLiteral("done") : cancelled ? QStringLiteral("cancelled") : QStringLiteral("incomplete"));
  if (!report.Json()) {
    SayRestoreResults(results, r.file, view);
    Say(QStringLiteral("%1; log: %2").arg(EnglishCount(engine.Done(), QStringLiteral("exchange")), log.Path()));
  }
  // A log error wins over the scale outcomes and exits incomplete, with that error as the reason.
  if (!logError.isEmpty())
    return report.Fail(kExitIncomplete, QStringLiteral("log"),
                       QStringLiteral("%1; the job stopped before the next record").arg(logError));
  if (!allDone) Complain(QStringLiteral("to go on: %1").arg(ResumeCommand(log.Path())));
  if (cancelled) report.Set(QStringLiteral("error"), ErrorJson(QStringLiteral("cancelled"), QStringLiteral("interrupted")));
  return report.Exit(allDone ? kExitDone : kExitIncomplete);
}

}  // namespace

// Parses the options, checks the whole request through CheckRestore without touching the
// controller, and only then runs the job. The variant carries either the request or the exit code
// of the first failed check.
int RunRestoreCommand(const QStringList& args) {
  CliReport report(QStringLiteral("restore"), args);
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Writes a snapshot to scales, the one it came from or others, each record read back and compared. "
      "The whole file is checked first; with any error nothing is sent."));
  AddCommonOptions(parser);
  parser.addPositionalArgument(QStringLiteral("snapshot"), QStringLiteral("The snapshot file."));
  parser.addOption({kScale, QStringLiteral("Target scales, e.g. 1:T5 or 1:T1-T5,2:S3."), QStringLiteral("targets")});
  parser.addOption({QStringLiteral("sections"),
                    QStringLiteral("Sections to write: plu,header,barcode,groups,keys (the default: all the file holds)."),
                    QStringLiteral("list")});
  AddWriteJobOptions(parser);
  if (auto code = ParseOrExit(parser, args)) return *code;
  const auto checked = CheckRestore(parser, report);
  if (const int* code = std::get_if<int>(&checked)) return *code;
  return RunRestoreJob(parser, std::get<RestoreRequest>(checked), report);
}
