// tarvix-cli: the jobs of TARVIX from a shell, for scripts and for the weekly price change.
#include <QCoreApplication>
#include <array>
#include <cstdio>

#include "cli/cli.h"
#include "cli/cli_snapshot.h"

// Declared here so kSubcommands can hold it next to the other run functions; it takes the same
// argument list as they do.
int RunLogoCommand(const QStringList& args);  // cli_logo.cpp

namespace {

// More subcommands go here, each in a file of its own.
constexpr std::array<Subcommand, 6> kSubcommands{{
    {"scan", "probe the scales and list those that answer", RunScan},
    {"plu", "price lists: plu export, plu import", RunPlu},
    {"snapshot", "read a whole scale into a snapshot file", RunSnapshotCommand},
    {"compare", "compare a snapshot with another or with a live scale", RunCompareCommand},
    {"restore", "write a snapshot to scales, verified", RunRestoreCommand},
    {"logo", "logos from any picture: logo send, logo convert", RunLogoCommand},
}};

// Prints one line per row of kSubcommands, so a row added to the table also appears here. %-10s
// pads each name to ten columns, and a longer name pushes its summary to the right. main sends
// this text to stdout for --help and to stderr after an unknown subcommand.
void Usage(std::FILE* to) {
  std::fprintf(to, "Usage: tarvix-cli SUBCOMMAND [options]\n\nSubcommands:\n");
  for (const Subcommand& s : kSubcommands) std::fprintf(to, "  %-10s %s\n", s.name, s.summary);
  std::fprintf(to,
               "\nCommon options: --demo (the simulated shop), --json (the result as one JSON object on stdout).\n"
               "tarvix-cli SUBCOMMAND --help tells more; man tarvix-cli tells all.\n"
               "\nExit codes:\n"
               "  0  all done (and verified); compare: no differences\n"
               "  1  controller failure: missing, unplugged, not answering, or in use by another copy\n"
               "  2  bad input: options, targets, file or output file; nothing was sent\n"
               "  3  incomplete: a scale did not answer, did not verify or was left unsent, no scale\n"
               "     answered, the job was interrupted or its log could not be written; compare: differences\n"
               "\nCtrl+C, SIGTERM or SIGHUP stop a job between two records (a second one at once).\n");
}

}  // namespace

int main(int argc, char** argv) {
  // Before any thread starts: every thread inherits the blocked signals.
  TakeSignals();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tarvix-cli"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TARVIX_VERSION));
  const QStringList args = QCoreApplication::arguments();
  // value(1) gives an empty string when no subcommand was typed; that matches no row and ends in
  // the "no subcommand given" failure below.
  const QString first = args.value(1);
  if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
    Usage(stdout);
    return kExitDone;
  }
  if (first == QLatin1String("--version")) {
    std::printf("tarvix-cli %s\n", TARVIX_VERSION);
    return kExitDone;
  }
  for (const Subcommand& s : kSubcommands) {
    if (first != QLatin1String(s.name)) continue;
    // The subcommand's list starts with a combined name instead of the program path: "tarvix-cli
    // plu export --demo" arrives as ["tarvix-cli plu", "export", "--demo"].
    QStringList rest = args.mid(2);
    rest.prepend(QStringLiteral("tarvix-cli ") + first);
    return s.run(rest);
  }
  // No row matched, so the failure goes through CliReport like any other bad input. A blank line
  // and the usage text then follow on stderr.
  CliReport report(first, args);
  report.Fail(kExitBadInput, QStringLiteral("options"),
              first.isEmpty() ? QStringLiteral("no subcommand given") : QStringLiteral("unknown subcommand \"%1\"").arg(first));
  std::fputc('\n', stderr);
  Usage(stderr);
  return kExitBadInput;
}
