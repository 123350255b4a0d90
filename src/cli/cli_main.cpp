// tarvix-cli: the jobs of TARVIX from a shell, for scripts and for the weekly price change.
#include <QCoreApplication>
#include <array>
#include <cstdio>

#include "cli/cli.h"
#include "cli/cli_snapshot.h"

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

void Usage(std::FILE* to) {
  std::fprintf(to, "Usage: tarvix-cli SUBCOMMAND [options]\n\nSubcommands:\n");
  for (const Subcommand& s : kSubcommands) std::fprintf(to, "  %-10s %s\n", s.name, s.summary);
  std::fprintf(to,
               "\nCommon options: --demo (the simulated shop), --json (result on stdout as JSON).\n"
               "tarvix-cli SUBCOMMAND --help tells more. Exit codes: 0 all done, 1 controller failure,\n"
               "2 bad input (nothing sent), 3 some scale did not answer or did not verify.\n");
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("tarvix-cli"));
  QCoreApplication::setApplicationVersion(QStringLiteral(TARVIX_VERSION));
  const QStringList args = QCoreApplication::arguments();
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
    QStringList rest = args.mid(2);
    rest.prepend(QStringLiteral("tarvix-cli ") + first);
    return s.run(rest);
  }
  if (!first.isEmpty()) std::fprintf(stderr, "tarvix-cli: unknown subcommand \"%s\"\n\n", qPrintable(first));
  Usage(stderr);
  return kExitBadInput;
}
