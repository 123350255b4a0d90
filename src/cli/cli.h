#pragma once
#include <QCommandLineParser>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "jobs/job_engine.h"
#include "jobs/job_log.h"

class HidBus;

// tarvix-cli: one subcommand per job. Each subcommand file parses its own options with
// the common ones added, and returns one of these exit codes.
enum CliExit : int {
  kExitDone = 0,        // all done (and verified)
  kExitController = 1,  // the controller failed, is missing or is held by another copy
  kExitBadInput = 2,    // bad options, targets or file: nothing was sent
  kExitIncomplete = 3,  // some scale did not answer, did not verify, or the job was interrupted
};

// args[0] is "tarvix-cli SUBCOMMAND" (for help texts); the rest are its arguments.
using SubcommandFn = int (*)(const QStringList& args);
struct Subcommand {
  const char* name;
  const char* summary;
  SubcommandFn run;
};

int RunScan(const QStringList& args);
int RunPlu(const QStringList& args);

// Options every subcommand takes: --demo, --json (and the demo's hidden ones).
void AddCommonOptions(QCommandLineParser& parser);
// Parses args; on a bad option prints it and the help hint. --help prints and ends with 0.
// Returns an exit code to end with, or nothing to go on.
std::optional<int> ParseOrExit(QCommandLineParser& parser, const QStringList& args);

// --scale SCALE when it must name one scale; nothing (a message printed) otherwise.
std::optional<ScaleTarget> OneScaleOption(const QCommandLineParser& parser);

// A job that reads a PLU range of one scale into a file: --scale, --plu FROM-TO, -o FILE.
void AddReadScaleOptions(QCommandLineParser& parser);
struct ReadScaleArguments {
  ScaleTarget scale;
  int firstPlu = 0;
  int lastPlu = 0;
  QString output;
};
// Nothing (a message printed) when they are not right.
std::optional<ReadScaleArguments> ReadScaleOptions(const QCommandLineParser& parser);

// --no-verify, --resume LOG and --log PATH: the options of a job that writes and keeps a log.
void AddWriteJobOptions(QCommandLineParser& parser);
// The one file argument; nothing (a message printed) when there is not exactly one.
std::optional<QString> OneFileArgument(const QCommandLineParser& parser, const QString& what);

// --resume LOG read by read; false (the reason printed) when the log cannot be used.
template <typename Points>
bool ReadResumeOption(const QCommandLineParser& parser, std::optional<Points> (*read)(const QString&, QString*),
                      std::optional<Points>& points);

// The job's log, opened for appending: --log PATH, else the log given to --resume, else
// NAME-YYYYMMDD-HHMMSS.log next to file. False (the reason printed) when it cannot be written.
bool OpenJobLog(const QCommandLineParser& parser, const QString& file, JobLog& log);

// A message for the operator on stderr, prefixed "tarvix-cli: ".
void Complain(const QString& text);
// Text on stdout.
void Say(const QString& text);
void PrintJson(const QJsonObject& object);

// The controller (or the simulated shop with --demo) opened and locked for this process,
// and the job engine wired to a progress bar on stderr when stderr is a terminal and to
// Ctrl+C (cancel between two exchanges).
class CliSession {
 public:
  explicit CliSession(const QCommandLineParser& parser);
  ~CliSession();
  // False (a message printed) when no controller could be had: exit with kExitController.
  bool Open();
  bool Json() const { return json_; }
  JobEngine& Engine() { return engine_; }
  // Candidates of "answering" and of scan: the T side, or both sides.
  std::vector<ScaleTarget> Probe(bool bothSides);
  // Ends the progress line so the next output starts on a line of its own.
  void EndProgress();

 private:
  void ShowProgress(const JobProgress& p);

  bool demo_ = false;
  bool json_ = false;
  int demoLatencyMs_ = 0;
  QString demoLockFolder_;
  int demoUnplugAt_ = -1;
  std::unique_ptr<HidBus> bus_;
  JobEngine engine_;
  bool terminal_ = false;
  bool progressShown_ = false;
  qint64 lastDrawMs_ = -1;
  int lastPercent_ = -1;
};

template <typename Points>
bool ReadResumeOption(const QCommandLineParser& parser, std::optional<Points> (*read)(const QString&, QString*),
                      std::optional<Points>& points) {
  if (!parser.isSet(QStringLiteral("resume"))) return true;
  QString why;
  points = read(parser.value(QStringLiteral("resume")), &why);
  if (!points) Complain(why);
  return points.has_value();
}
