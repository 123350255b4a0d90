#pragma once
#include <QCommandLineParser>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "jobs/job_engine.h"
#include "jobs/job_log.h"
#include "sim/demo_state.h"

class HidBus;
namespace sim {
class SimBus;
}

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

// Signals: SIGINT, SIGTERM and SIGHUP are blocked in every thread and taken by one thread
// of their own, so that no exchange is ever cut by one (an interrupted wait for a reply
// would count as a controller failure). The first stops the job between two records; a
// second ends the program at once. SIGPIPE and SIGXFSZ are ignored: a closed terminal or
// a file-size limit is a failed write, not the end of the program. Call first in main().
void TakeSignals();
// True once the first of those signals came.
bool Interrupted();

// The result of one subcommand as --json prints it: one object on stdout, on every path
// but --help and --version, printed when the report ends or when the controller fails.
// Errors take one form: {"kind", "message", "line", "column"} (the last two where known).
class CliReport {
 public:
  CliReport(const QString& command, const QStringList& args);
  ~CliReport();
  CliReport(const CliReport&) = delete;
  CliReport& operator=(const CliReport&) = delete;

  bool Json() const { return json_; }
  void Set(const QString& key, const QJsonValue& value) { object_.insert(key, value); }
  // Prints message on stderr, records it as the error and gives exitCode back.
  int Fail(int exitCode, const QString& kind, const QString& message);
  // Records it as the error without printing it (it was printed already), unless a more
  // precise error was recorded where it was found, and gives exitCode back.
  int Record(int exitCode, const QString& kind, const QString& message);
  // Records the exit code, prints the report (with --json) and gives the code back.
  int Exit(int exitCode);
  // Filled in when the report is printed: what a job did so far.
  void SetRunning(std::function<void(QJsonObject&)> fill) { running_ = std::move(fill); }
  // Text for stderr when the controller fails mid-job (the log and how to go on).
  void SetFailureNote(std::function<QString()> note) { failureNote_ = std::move(note); }
  // The record of the exchange in hand, for a failure's report.
  void SetCurrentRecord(int record) { currentRecord_ = record; }
  // The controller failed: the program ends after this. The scale in hand (the last one
  // the running result lists) is reported "controller failed" at the record in hand.
  void ControllerFailed(const QString& message);

  static CliReport* Current();

 private:
  void Print();
  QString command_;
  bool json_ = false;
  bool printed_ = false;
  QJsonObject object_;
  QByteArray interruptedJson_;
  int currentRecord_ = -1;
  bool controllerFailed_ = false;
  std::function<void(QJsonObject&)> running_;
  std::function<QString()> failureNote_;
};

QJsonObject ErrorJson(const QString& kind, const QString& message, int line = 0, int column = 0);

// Options every subcommand takes: --demo, --json (and the demo's hidden ones).
void AddCommonOptions(QCommandLineParser& parser);
// Parses args; on a bad option prints it and the help hint (and with --json the error
// as JSON). --help prints and ends with 0. Returns an exit code to end with, or nothing to go on.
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

// The resume of a job that writes: --resume LOG read and checked against the job asked
// now; without --resume, the newest unfinished log of the same job next to the file, whose
// records cut mid-write are then written again whole. Nothing (the reason in *why) when
// --resume names a log this job cannot go on from.
struct ResumeChoice {
  std::optional<ResumeState> state;
  QString unfinishedLog;  // a plain run again of a job that did not finish: its log
  bool unfinishedResumable = false;  // and --resume would take it (same mode and verify)
};
std::optional<ResumeChoice> ChooseResume(const QCommandLineParser& parser, const QString& file,
                                         const JobSettings& now, QString* why);

// The job's log: --resume LOG appended to; --log PATH made anew (refused when it exists,
// unless it is the log being resumed); else a new log next to file, or in the user's data
// folder when that folder takes no file (and stderr says where). Recorded in report; the
// exit code when it cannot be made.
std::optional<int> OpenJobLog(const QCommandLineParser& parser, const QString& file, JobLog& log, CliReport& report);
// Where logs go when the input's folder takes none: the user's data folder.
QString LogFallbackFolder();
// The job line (and the resume's comment) written; when the log cannot keep even that, the
// log is taken away again (unless it is one being resumed) and the exit code given.
std::optional<int> StartJobLog(const QCommandLineParser& parser, JobLog& log, const JobSettings& settings,
                               const ResumeChoice& resume, CliReport& report);
// The note of a plain run after an unfinished one, with the command that goes on when
// --resume would take that log.
void SayUnfinished(const ResumeChoice& resume);

// "tarvix-cli plu import 'my file.csv' --scales 1:T1 --resume LOG": the command line of
// this run with its log options replaced by --resume log, quoted for a POSIX shell.
QString ResumeCommand(const QString& log);

// A message for the operator on stderr, prefixed "tarvix-cli: ". Control characters are
// shown as their pictures: a file's text must not steer the terminal.
void Complain(const QString& text);
// Text on stdout.
void Say(const QString& text);
// "1 record", "2 records".
QString EnglishCount(long long n, const QString& noun);
void PrintJson(const QJsonObject& object);

// The controller (or the simulated shop with --demo) opened and locked for this process,
// and the job engine wired to a progress bar on stderr when stderr is a terminal and to
// the signals (a job stops between two records).
class CliSession {
 public:
  explicit CliSession(const QCommandLineParser& parser);
  ~CliSession();
  // False (a message printed) when no controller could be had: exit with kExitController.
  bool Open(QString* why = nullptr);
  bool Json() const { return json_; }
  JobEngine& Engine() { return engine_; }
  // Candidates of "answering" and of scan: the T side, or both sides.
  std::vector<ScaleTarget> Probe(bool bothSides);
  // Ends the progress line so the next output starts on a line of its own.
  void EndProgress();

 private:
  void ShowProgress(const JobProgress& p);
  // The demo's controller on the shop kept in demoState_; false (why set) when its file cannot be had.
  bool OpenDemoShop(std::unique_ptr<sim::SimBus>& bus, QString* why);

  bool demo_ = false;
  QString demoState_;  // empty: a shop of this run only
  bool demoReset_ = false;
  sim::DemoShopStore demoStore_;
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
