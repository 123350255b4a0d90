// tarvix-cli scan: the communication test's probe of every scale, as a list.
#include <QJsonArray>

#include "cli/cli.h"
#include "jobs/targets.h"

int RunScan(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(
      QStringLiteral("Probes the 124 scales of the T side (with --both-sides all 248) and lists those that answer."));
  AddCommonOptions(parser);
  const QString bothSides = QStringLiteral("both-sides");
  parser.addOption({bothSides, QStringLiteral("Probe the S side too.")});
  if (auto code = ParseOrExit(parser, args)) return *code;
  if (!parser.positionalArguments().isEmpty()) {
    Complain(QStringLiteral("scan takes no arguments"));
    return kExitBadInput;
  }
  CliSession session(parser);
  if (!session.Open()) return kExitController;
  const std::vector<ScaleTarget> answering = session.Probe(parser.isSet(bothSides));
  const bool cancelled = session.Engine().CancelRequested();
  if (session.Json()) {
    QJsonArray list;
    for (const ScaleTarget& s : answering) list.append(TargetText(s));
    PrintJson({{QStringLiteral("command"), QStringLiteral("scan")},
               {QStringLiteral("probed"), session.Engine().Done()},
               {QStringLiteral("answering"), list},
               {QStringLiteral("cancelled"), cancelled}});
  } else {
    for (const ScaleTarget& s : answering) Say(TargetText(s));
    Say(QStringLiteral("%1 of %2 scales answered").arg(answering.size()).arg(session.Engine().Done()));
  }
  return cancelled ? kExitIncomplete : kExitDone;
}
