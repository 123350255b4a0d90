// tarvix-cli snapshot / compare / restore: a whole scale to a file and back.
#include "cli/cli_snapshot.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>

#include "cli/cli.h"
#include "jobs/snapshot_file.h"
#include "jobs/snapshot_jobs.h"
#include "jobs/targets.h"

namespace {

const QString kScale = QStringLiteral("scale");

std::optional<Snapshot> LoadOrComplain(const QString& path, QJsonArray* errorsJson) {
  QStringList errors;
  auto snapshot = LoadSnapshot(path, &errors);
  for (const QString& e : errors) {
    Complain(path + QStringLiteral(": ") + e);
    errorsJson->append(path + QStringLiteral(": ") + e);
  }
  return snapshot;
}

QString StopText(const SnapshotScaleResult& r) {
  QString text = OutcomeText(r.outcome);
  if (r.outcome == ScaleOutcome::NotAnswered || r.outcome == ScaleOutcome::Cancelled)
    text += QStringLiteral(" at %1 %2").arg(QLatin1String(Info(r.section).name)).arg(r.record);
  return text;
}

QJsonObject ResultJson(const SnapshotScaleResult& r) {
  QJsonObject o{{QStringLiteral("scale"), TargetText(r.scale)}, {QStringLiteral("outcome"), OutcomeText(r.outcome)}};
  if (r.outcome == ScaleOutcome::NotAnswered || r.outcome == ScaleOutcome::Cancelled) {
    o.insert(QStringLiteral("section"), QLatin1String(Info(r.section).name));
    o.insert(QStringLiteral("record"), r.record);
  }
  return o;
}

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

int RunSnapshotCommand(const QStringList& args) {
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
  if (!read) return kExitBadInput;
  const ScaleTarget scale = read->scale;
  const QString output = read->output;

  const QDateTime now = QDateTime::currentDateTimeUtc();
  SnapshotWriter writer(output);
  if (!writer.begin({now.addMSecs(-now.time().msec()), ScaleOf(scale), SnapshotToolVersion()})) {
    Complain(QStringLiteral("cannot write %1: %2").arg(output, writer.errorString()));
    return kExitBadInput;
  }
  CliSession session(parser);
  if (!session.Open()) return kExitController;
  const SnapshotPlan plan = FullScalePlan(read->firstPlu, read->lastPlu, parser.isSet(QStringLiteral("with-receipts")));
  session.Engine().Begin(plan.Exchanges());
  const SnapshotScaleResult result = ReadScale(session.Engine(), scale, plan, writer);
  session.EndProgress();
  bool complete = result.outcome == ScaleOutcome::Done;
  QString failure;
  if (complete && !writer.commit()) {
    complete = false;
    failure = writer.errorString();
  }
  if (session.Json()) {
    QJsonObject o = ResultJson(result);
    o.insert(QStringLiteral("command"), QStringLiteral("snapshot"));
    o.insert(QStringLiteral("file"), complete ? output : QString());
    o.insert(QStringLiteral("records"), result.read);
    o.insert(QStringLiteral("exchanges"), session.Engine().Done());
    if (!failure.isEmpty()) o.insert(QStringLiteral("error"), failure);
    PrintJson(o);
  } else if (complete) {
    Say(QStringLiteral("%1: %2 records in %3").arg(TargetText(scale)).arg(result.read).arg(output));
  } else if (!failure.isEmpty()) {
    Complain(QStringLiteral("cannot write %1: %2").arg(output, failure));
  } else {
    Say(QStringLiteral("%1: %2; no file written").arg(TargetText(scale), StopText(result)));
  }
  if (!failure.isEmpty()) return kExitBadInput;
  return complete ? kExitDone : kExitIncomplete;
}

int RunCompareCommand(const QStringList& args) {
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
  if (files.size() != (live ? 1 : 2)) {
    Complain(QStringLiteral("give two snapshot files, or one and --scale"));
    return kExitBadInput;
  }
  QJsonArray errors;
  const auto left = LoadOrComplain(files[0], &errors);
  std::optional<Snapshot> right;
  if (!live) right = LoadOrComplain(files[1], &errors);
  std::optional<ScaleTarget> scale;
  if (live && left) scale = OneScaleOption(parser);
  if (!left || (!live && !right) || (live && !scale)) {
    if (parser.isSet(QStringLiteral("json")))
      PrintJson({{QStringLiteral("command"), QStringLiteral("compare")}, {QStringLiteral("errors"), errors}});
    return kExitBadInput;
  }

  QString rightName = live ? TargetText(*scale) : files[1];
  std::optional<SnapshotScaleResult> read;
  std::optional<CliSession> session;
  if (live) {
    session.emplace(parser);
    if (!session->Open()) return kExitController;
    const SnapshotPlan plan = PlanOf(*left);
    session->Engine().Begin(plan.Exchanges());
    SnapshotCollector collector;
    read = ReadScale(session->Engine(), *scale, plan, collector);
    session->EndProgress();
    right = collector.snapshot;
  }
  const bool readWhole = !read || read->outcome == ScaleOutcome::Done;
  const auto differences = readWhole ? CompareSnapshots(*left, *right) : std::vector<SnapshotDifference>{};
  if (parser.isSet(QStringLiteral("json"))) {
    QJsonObject o{{QStringLiteral("command"), QStringLiteral("compare")},
                  {QStringLiteral("left"), files[0]},
                  {QStringLiteral("right"), rightName},
                  {QStringLiteral("same"), readWhole && differences.empty()},
                  {QStringLiteral("differences"), DifferencesJson(differences)}};
    if (read) o.insert(QStringLiteral("read"), ResultJson(*read));
    PrintJson(o);
  } else if (!readWhole) {
    Say(QStringLiteral("%1: %2; nothing compared").arg(rightName, StopText(*read)));
  } else {
    std::fputs(DifferencesText(differences, files[0], rightName).toLocal8Bit().constData(), stdout);
  }
  return readWhole && differences.empty() ? kExitDone : kExitIncomplete;
}

int RunRestoreCommand(const QStringList& args) {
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

  const auto fileArgument = OneFileArgument(parser, QStringLiteral("snapshot file"));
  if (!fileArgument) return kExitBadInput;
  const QString file = *fileArgument;
  QString why;
  const auto targets = ParseTargets(parser.value(kScale), &why);
  if (!parser.isSet(kScale) || !targets || targets->answering) {
    Complain(QStringLiteral("--scale must name the scales to write, e.g. 1:T5%1")
                 .arg(why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')));
    return kExitBadInput;
  }
  QJsonArray errors;
  const auto snapshot = LoadOrComplain(file, &errors);
  if (!snapshot) return kExitBadInput;

  RestoreOptions options;
  options.verify = !parser.isSet(QStringLiteral("no-verify"));
  if (parser.isSet(QStringLiteral("sections"))) {
    for (const QString& name : parser.value(QStringLiteral("sections")).split(QLatin1Char(','))) {
      const SectionInfo* section = FindSection(name.trimmed());
      if (!section || !section->write) {
        Complain(QStringLiteral("--sections: \"%1\" is not one of plu,header,barcode,groups,keys").arg(name));
        return kExitBadInput;
      }
      if (!snapshot->sections.count(section->section)) {
        Complain(QStringLiteral("--sections: %1 holds no %2").arg(file, name));
        return kExitBadInput;
      }
      options.sections.push_back(section->section);
    }
  }

  std::optional<RestoreResumePoints> resume;
  JobLog log;
  if (!ReadResumeOption(parser, ReadRestoreResumePoints, resume) || !OpenJobLog(parser, file, log)) return kExitBadInput;

  CliSession session(parser);
  if (!session.Open()) return kExitController;
  QStringList sectionNames;
  for (SnapshotSection s : RestoredSections(*snapshot, options)) sectionNames << QLatin1String(Info(s).name);
  log.JobLine(QStringLiteral("restore"), QStringLiteral("file=%1 sections=%2 verify=%3 scales=%4")
                                             .arg(QFileInfo(file).fileName(), sectionNames.join(QLatin1Char(',')),
                                                  options.verify ? QStringLiteral("on") : QStringLiteral("off"),
                                                  parser.value(kScale)));
  if (resume) log.Comment(QStringLiteral("resumed from %1").arg(parser.value(QStringLiteral("resume"))));

  JobEngine& engine = session.Engine();
  engine.Begin(PlannedRestoreExchanges(*snapshot, options, static_cast<int>(targets->scales.size())));
  const auto results = RunRestore(engine, targets->scales, *snapshot, options, &log, resume ? &*resume : nullptr);
  session.EndProgress();

  bool allDone = true;
  for (const SnapshotScaleResult& r : results) allDone = allDone && r.outcome == ScaleOutcome::Done;
  if (session.Json()) {
    QJsonArray perScale;
    for (const SnapshotScaleResult& r : results) {
      QJsonObject o = ResultJson(r);
      o.insert(QStringLiteral("written"), r.written);
      o.insert(QStringLiteral("verified"), r.verified);
      o.insert(QStringLiteral("resumed_after"), r.resumed);
      o.insert(QStringLiteral("differences"), DifferencesJson(r.differences));
      perScale.append(o);
    }
    PrintJson({{QStringLiteral("command"), QStringLiteral("restore")},
               {QStringLiteral("file"), file},
               {QStringLiteral("sections"), QJsonArray::fromStringList(sectionNames)},
               {QStringLiteral("verify"), options.verify},
               {QStringLiteral("log"), log.Path()},
               {QStringLiteral("exchanges"), engine.Done()},
               {QStringLiteral("scales"), perScale}});
  } else {
    for (const SnapshotScaleResult& r : results) {
      QString line = QStringLiteral("%1  %2: %3 written, %4 verified")
                         .arg(TargetText(r.scale), -6)
                         .arg(StopText(r))
                         .arg(r.written)
                         .arg(r.verified);
      if (r.resumed > 0) line += QStringLiteral(", %1 done before").arg(r.resumed);
      Say(line);
      if (!r.differences.empty())
        std::fputs(DifferencesText(r.differences, file, TargetText(r.scale)).toLocal8Bit().constData(), stdout);
    }
    Say(QStringLiteral("%1 exchanges; log: %2").arg(engine.Done()).arg(log.Path()));
  }
  return allDone ? kExitDone : kExitIncomplete;
}
