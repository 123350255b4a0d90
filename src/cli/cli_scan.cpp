// tarvix-cli scan: the communication test's probe of every scale, as a list.
#include <QJsonArray>

#include "cli/cli.h"
#include "jobs/targets.h"

// Probes the T side, or both sides with --both-sides, and lists each answering target. No scale
// answering still counts as success; only a cancel gives the incomplete code. Positional arguments
// are refused before the controller is opened.
int RunScan(const QStringList& args) {
  CliReport report(QStringLiteral("scan"), args);
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Probes the 124 scales of the T side (with --both-sides all 248) and lists those that answer."));
  AddCommonOptions(parser);
  const QString bothSides = QStringLiteral("both-sides");
  parser.addOption({bothSides, QStringLiteral("Probe the S side too.")});
  if (auto code = ParseOrExit(parser, args)) return *code;
  if (!parser.positionalArguments().isEmpty())
    return report.Fail(kExitBadInput, QStringLiteral("options"), QStringLiteral("scan takes no arguments"));
  CliSession session(parser);
  QString why;
  if (!session.Open(&why)) return report.Fail(kExitController, QStringLiteral("controller"), why);
  report.SetRunning([&session](QJsonObject& o) { o.insert(QStringLiteral("probed"), session.Engine().Done()); });
  const std::vector<ScaleTarget> answering = session.Probe(parser.isSet(bothSides));
  const bool cancelled = session.Engine().CancelRequested();
  QJsonArray list;
  for (const ScaleTarget& s : answering) list.append(TargetText(s));
  report.Set(QStringLiteral("answering"), list);
  report.Set(QStringLiteral("cancelled"), cancelled);
  if (!report.Json()) {
    for (const ScaleTarget& s : answering) Say(TargetText(s));
    // The second number is the engine's Done count, so it shows the exchanges actually made rather
    // than a fixed 124 or 248.
    Say(QStringLiteral("%1 of %2 scales answered").arg(answering.size()).arg(session.Engine().Done()));
  }
  if (cancelled) return report.Record(kExitIncomplete, QStringLiteral("cancelled"), QStringLiteral("interrupted"));
  return report.Exit(kExitDone);
}
