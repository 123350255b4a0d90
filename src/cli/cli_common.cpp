/*
 * Shared parts of the command-line tool: option parsing, signal handling, the JSON report, the job
 * log, and the session that opens a real or simulated controller and draws progress. TakeSignals
 * blocks SIGINT, SIGTERM and SIGHUP and hands them to a thread sleeping in sigwait. Before a
 * controller is opened, a signal ends the program with a prepared answer. After that, the first
 * signal only asks the engine to stop between records, and a second ends it at once. CliReport
 * registers itself as the current report and prints its JSON once. CliSession wires the engine's
 * hooks to the bar and that report.
 */
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QStandardPaths>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>
#include <unistd.h>

#include "cli/cli.h"
#include "jobs/targets.h"
#include "link/access_io_device.h"
#include "link/controller_lock.h"
#include "link/hidapi_bus.h"
#include "plu/plu_record.h"
#include "sim/demo_shop.h"
#include "sim/demo_state.h"
#include "sim/sim_bus.h"

namespace {

// Option names shared by AddCommonOptions, which declares them, and CliSession, which reads them.
const QString kDemo = QStringLiteral("demo");
const QString kJson = QStringLiteral("json");
// For tests and benchmarks: the demo's time per exchange, and a lock folder that makes
// the simulated controller locked as a real one is.
const QString kDemoLatency = QStringLiteral("demo-latency-ms");
const QString kDemoLockFolder = QStringLiteral("demo-lock-folder");
// For tests: the demo controller is unplugged at this exchange (0 is the first).
const QString kDemoVanishAt = QStringLiteral("demo-unplug-at");
// The file of the demo shop, or "none" for a shop of this run only; tests and benchmarks
// give "none" through TARVIX_DEMO_STATE, so that none of them changes another's shop.
const QString kDemoState = QStringLiteral("demo-state");
// With --demo-reset, the stored demo shop is started fresh when the session attaches to it.
const QString kDemoReset = QStringLiteral("demo-reset");

// Characters in the progress bar: with 12 of 40 done, 30 * 12 / 40 = 9 are '#' and 21 are '-'.
constexpr int kBarWidth = 30;
// While the shown percentage stays the same, the bar is redrawn at most this often.
constexpr qint64 kRedrawMs = 100;

// Set by the signal thread on the first signal after a job started. The engine's yield hook reads
// it through Interrupted() and cancels the job.
std::atomic<bool> g_interrupted{false};
// Set once a controller is ours: from then on a signal waits for the record in hand.
std::atomic<bool> g_jobStarted{false};
// The report's JSON for an interruption before anything went out, made ahead: the signal
// thread may only write(2) it.
std::atomic<const QByteArray*> g_interruptedJson{nullptr};
// The report constructed last. OptionError, ParseOrExit and the device-error presenter add to it.
// Its own destructor clears it.
CliReport* g_report = nullptr;

// The signals a job answers to. The same set is blocked in TakeSignals and waited on in
// WaitForSignals, so both always agree.
sigset_t JobSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  return set;
}

// Runs forever on the detached signal thread. The signals must be blocked in every thread, as
// TakeSignals arranges, so that they wait here instead of taking their default action. An error
// from sigwait is ignored and the wait begins again.
void WaitForSignals() {
  const sigset_t set = JobSignals();
  for (;;) {
    int sig = 0;
    if (sigwait(&set, &sig) != 0) continue;
    // Nothing but write(2) and _exit here: the main thread may hold stdio's locks.
    if (!g_jobStarted.load()) {
      // Still reading files or looking for the controller: nothing was sent, nothing to wait for.
      static const char before[] = "tarvix-cli: interrupted; nothing was sent\n";
      [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, before, sizeof before - 1);
      // When a JSON report exists and has not printed yet, its prepared answer goes to stdout. A
      // caller reading JSON still gets an exit_code and a cancelled error.
      if (const QByteArray* json = g_interruptedJson.load()) n = ::write(STDOUT_FILENO, json->constData(), json->size());
      _exit(kExitIncomplete);
    }
    // exchange returns the old value. The first signal sets it and falls through to the note. The
    // second exits with the shell's signal code at once, without waiting for the record, e.g. 128
    // + 2 = 130 for SIGINT.
    if (g_interrupted.exchange(true)) _exit(128 + sig);  // the second one: at once
    static const char note[] = "tarvix-cli: stopping between two records (again to end at once)\n";
    [[maybe_unused]] const ssize_t n = ::write(STDERR_FILENO, note, sizeof note - 1);
  }
}

// A bad option: printed, and the error of the report when there is one.
void OptionError(const QString& message) {
  Complain(message);
  if (CliReport* report = CliReport::Current())
    report->Set(QStringLiteral("error"), ErrorJson(QStringLiteral("options"), message));
}

// Rounds to whole seconds and gives minutes:seconds. 125.4 gives "2:05"; 59.6 rounds to 60 and
// gives "1:00".
QString Clock(double seconds) {
  const int s = static_cast<int>(seconds + 0.5);
  return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

// Control characters as their pictures (U+2400 on), so that no text steers the terminal.
QString Printable(const QString& text) {
  QString out;
  out.reserve(text.size());
  // A newline stays, so messages of several lines still break. A tab (0x09) becomes U+2409 and DEL
  // becomes U+2421; everything else passes unchanged.
  for (QChar c : text) {
    if (c == QLatin1Char('\n')) {
      out += c;
    } else if (c.unicode() < 0x20) {
      out += QChar(0x2400 + c.unicode());
    } else if (c.unicode() == 0x7F) {
      out += QChar(0x2421);
    } else {
      out += c;
    }
  }
  return out;
}

// The program's own arguments, without the log options of the run that stopped, and with
// --resume log among the options (before a "--", after which all are files).
QStringList ArgumentsResumingFrom(const QString& log) {
  // mid(1) drops the program name; ResumeCommand puts its own name in front.
  const QStringList args = QCoreApplication::arguments().mid(1);
  QStringList kept;
  for (int i = 0; i < args.size(); ++i) {
    const QString& a = args[i];
    // Everything from "--" on is kept as it stands, the "--" included. --resume is put before it
    // so that it is still read as an option.
    if (a == QLatin1String("--")) {
      kept << QStringLiteral("--resume") << log << args.mid(i);
      return kept;
    }
    bool dropped = false;
    // Each dropped option comes in two forms. In "--log x" the value is the next argument and is
    // skipped too; "--log=x" is one argument. Without --demo-unplug-at the resumed run gets no
    // injected unplug.
    for (const char* option : {"--log", "--resume", "--demo-unplug-at"}) {
      const QString name = QLatin1String(option);
      if (a == name) {
        ++i;  // and its value
        dropped = true;
      } else if (a.startsWith(name + QLatin1Char('='))) {
        dropped = true;
      }
    }
    if (!dropped) kept << a;
  }
  // Without a "--", the resume option comes last: "--scales 1:T1 --log a.log f" with log a.log
  // becomes "--scales 1:T1 f --resume a.log".
  return kept << QStringLiteral("--resume") << log;
}

}  // namespace

// Threads copy the signal mask of the thread that creates them, so a thread started before this
// call would take these signals with their default action. SIGPIPE and SIGXFSZ are ignored, so a
// closed pipe or a file size limit shows as a failed write instead of ending the program.
void TakeSignals() {
  const sigset_t set = JobSignals();
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::signal(SIGPIPE, SIG_IGN);
  std::signal(SIGXFSZ, SIG_IGN);
  std::thread(WaitForSignals).detach();
}

bool Interrupted() { return g_interrupted.load(); }

// Line and column are added only when positive, so the default 0 leaves them out of the error
// object.
QJsonObject ErrorJson(const QString& kind, const QString& message, int line, int column) {
  QJsonObject o{{QStringLiteral("kind"), kind}, {QStringLiteral("message"), message}};
  if (line > 0) o.insert(QStringLiteral("line"), line);
  if (column > 0) o.insert(QStringLiteral("column"), column);
  return o;
}

// Whether to print JSON is read from the raw arguments before the parser runs, so even an option
// the parser rejects is answered in JSON. The interruption answer is serialized now because the
// signal thread may only write it.
CliReport::CliReport(const QString& command, const QStringList& args)
    : command_(command), json_(args.contains(QStringLiteral("--json"))) {
  object_.insert(QStringLiteral("command"), command);
  g_report = this;
  if (json_) {
    interruptedJson_ = QJsonDocument(QJsonObject{{QStringLiteral("command"), command},
                                                 {QStringLiteral("exit_code"), kExitIncomplete},
                                                 {QStringLiteral("error"),
                                                  ErrorJson(QStringLiteral("cancelled"),
                                                            QStringLiteral("interrupted; nothing was sent"))}})
                           .toJson(QJsonDocument::Indented);
    g_interruptedJson.store(&interruptedJson_);
  }
}

// A report not printed yet prints here, with exit_code falling back to kExitDone. The globals are
// cleared only if they still point at this object, so a newer report stays registered.
CliReport::~CliReport() {
  Print();
  if (g_interruptedJson.load() == &interruptedJson_) g_interruptedJson.store(nullptr);
  if (g_report == this) g_report = nullptr;
}

CliReport* CliReport::Current() { return g_report; }

// Overwrites any earlier error, unlike Record, then sets the exit code and prints.
int CliReport::Fail(int exitCode, const QString& kind, const QString& message) {
  Complain(message);
  object_.insert(QStringLiteral("error"), ErrorJson(kind, message));
  return Exit(exitCode);
}

int CliReport::Record(int exitCode, const QString& kind, const QString& message) {
  // An error said where it was found is more precise than this one.
  if (!object_.contains(QStringLiteral("error"))) object_.insert(QStringLiteral("error"), ErrorJson(kind, message));
  return Exit(exitCode);
}

// Print runs once: a later Exit still changes object_, but nothing more is printed.
int CliReport::Exit(int exitCode) {
  object_.insert(QStringLiteral("exit_code"), exitCode);
  // Now, while what the running job filled in is still there.
  Print();
  return exitCode;
}

// Prints at once with kExitController, so an exit code or error the command sets afterwards does
// not reach the output. failureNote_, when set, may add a line on stderr.
void CliReport::ControllerFailed(const QString& message) {
  object_.insert(QStringLiteral("error"), ErrorJson(QStringLiteral("controller"), message));
  object_.insert(QStringLiteral("exit_code"), kExitController);
  controllerFailed_ = true;
  if (failureNote_) {
    const QString note = failureNote_();
    if (!note.isEmpty()) Complain(note);
  }
  Print();
}

// The running_ hook copies the job's live figures in, in logo send the exchanges and the per-scale
// results, so what prints reflects the moment of printing.
void CliReport::Print() {
  if (!json_ || printed_) return;
  printed_ = true;
  // From here on this object is the answer, also to a signal.
  g_interruptedJson.store(nullptr);
  if (running_) running_(object_);
  // Only the last scale entry is changed. Its record comes from SetCurrentRecord and is left out
  // when negative.
  if (controllerFailed_) {
    // The scale in hand did not finish: it must not read "done".
    QJsonArray scales = object_.value(QStringLiteral("scales")).toArray();
    if (!scales.isEmpty()) {
      QJsonObject last = scales.last().toObject();
      last.insert(QStringLiteral("outcome"), QStringLiteral("controller failed"));
      if (currentRecord_ >= 0) last.insert(QStringLiteral("record"), currentRecord_);
      scales.replace(scales.size() - 1, last);
      object_.insert(QStringLiteral("scales"), scales);
    }
  }
  // An exit_code set by Exit or ControllerFailed is kept; only a report printed from its
  // destructor falls back to kExitDone.
  if (!object_.contains(QStringLiteral("exit_code"))) object_.insert(QStringLiteral("exit_code"), kExitDone);
  PrintJson(object_);
}

// The demo options hidden from --help have meaningful defaults. A latency of "0" means no delay,
// and an unplug of "-1" injects no fault, because Open checks for >= 0.
void AddCommonOptions(QCommandLineParser& parser) {
  parser.addHelpOption();
  parser.addOption({kDemo, QStringLiteral("Work on the simulated demo shop instead of the controller.")});
  parser.addOption({kJson, QStringLiteral("Print the result as JSON on stdout.")});
  QCommandLineOption latency(kDemoLatency, QStringLiteral("Milliseconds per exchange of the demo."),
                             QStringLiteral("ms"), QStringLiteral("0"));
  latency.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(latency);
  QCommandLineOption lockFolder(kDemoLockFolder, QStringLiteral("Lock the demo controller in this folder."),
                                QStringLiteral("dir"));
  lockFolder.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(lockFolder);
  QCommandLineOption unplug(kDemoVanishAt, QStringLiteral("Unplug the demo controller at this exchange."),
                            QStringLiteral("n"), QStringLiteral("-1"));
  unplug.setFlags(QCommandLineOption::HiddenFromHelp);
  parser.addOption(unplug);
  parser.addOption({kDemoState,
                    QStringLiteral("The file the demo shop is kept in (default: the one tarvix-demo shares), "
                                   "or \"none\" for a shop of this run only."),
                    QStringLiteral("path|none")});
  parser.addOption({kDemoReset, QStringLiteral("Start the demo shop afresh before the command.")});
}

// Returns an exit code when the command must end now (bad options or help), and nothing when it
// should go on.
std::optional<int> ParseOrExit(QCommandLineParser& parser, const QStringList& args) {
  if (!parser.parse(args)) {
    const QString message = parser.errorText();
    std::optional<CliReport> own;
    CliReport* report = CliReport::Current();
    // A report is built here only when the command made none before parsing. The command is named
    // by the text after the first space of the first argument, e.g. "tarvix-cli logo send" gives
    // "logo send".
    if (report == nullptr) report = &own.emplace(args.value(0).section(QLatin1Char(' '), 1), args);
    report->Fail(kExitBadInput, QStringLiteral("options"), message);
    std::fprintf(stderr, "Try \"%s --help\".\n", qPrintable(args.value(0)));
    return kExitBadInput;
  }
  // --help-all too: Qt's parser offers it, and a job must never run for a question about it.
  if (parser.isSet(QStringLiteral("help")) || parser.optionNames().contains(QStringLiteral("help-all"))) {
    // Qt's help names the program by its real path. That path is replaced by the first argument,
    // so the usage line shows the command's own words.
    std::fputs(qPrintable(parser.helpText().replace(QCoreApplication::arguments().value(0), args.value(0))), stdout);
    return kExitDone;
  }
  return std::nullopt;
}

// Accepts only a --scale that is set, parses to exactly one scale and is not "answering".
// Otherwise an option error is reported, with the parser's reason in parentheses when it gave one.
std::optional<ScaleTarget> OneScaleOption(const QCommandLineParser& parser) {
  QString why;
  const auto target = ParseTargets(parser.value(QStringLiteral("scale")), &why);
  if (parser.isSet(QStringLiteral("scale")) && target && !target->answering && target->scales.size() == 1)
    return target->scales.front();
  OptionError(QStringLiteral("--scale must name one scale, e.g. 1:T2%1")
               .arg(why.isEmpty() ? QString() : QStringLiteral(" (") + why + QLatin1Char(')')));
  return std::nullopt;
}

void AddReadScaleOptions(QCommandLineParser& parser) {
  parser.addOption({QStringLiteral("scale"), QStringLiteral("The scale, e.g. 1:T2."), QStringLiteral("scale")});
  parser.addOption({QStringLiteral("plu"), QStringLiteral("PLU numbers, e.g. 0-1000 (the default) or 7."),
                    QStringLiteral("range"), QStringLiteral("0-1000")});
  parser.addOption({{QStringLiteral("o"), QStringLiteral("output")}, QStringLiteral("The file to write."),
                    QStringLiteral("file")});
}

std::optional<ReadScaleArguments> ReadScaleOptions(const QCommandLineParser& parser) {
  ReadScaleArguments a;
  const auto scale = OneScaleOption(parser);
  if (!scale) return std::nullopt;
  a.scale = *scale;
  // "0-1000" or "7".
  static const QRegularExpression form(QStringLiteral("^(\\d{1,4})(?:-(\\d{1,4}))?$"));
  const QRegularExpressionMatch m = form.match(parser.value(QStringLiteral("plu")).trimmed());
  if (m.hasMatch()) {
    a.firstPlu = m.captured(1).toInt();
    a.lastPlu = m.captured(2).isEmpty() ? a.firstPlu : m.captured(2).toInt();
  }
  // Also rejects a reversed range such as "10-5" and any bound above kMaxPluNr. A failed match
  // never sets firstPlu and lastPlu, so hasMatch is tested first.
  if (!m.hasMatch() || a.firstPlu > a.lastPlu || a.lastPlu > kMaxPluNr) {
    OptionError(QStringLiteral("--plu must be a PLU number or a range FROM-TO within 0-1000"));
    return std::nullopt;
  }
  a.output = parser.value(QStringLiteral("o"));
  // The output file is required, and no positional argument is accepted.
  if (a.output.isEmpty() || !parser.positionalArguments().isEmpty()) {
    OptionError(QStringLiteral("give the file to write with -o FILE, and nothing else"));
    return std::nullopt;
  }
  return a;
}

void AddWriteJobOptions(QCommandLineParser& parser) {
  parser.addOption({QStringLiteral("no-verify"), QStringLiteral("Do not read back what was written.")});
  parser.addOption({QStringLiteral("resume"),
                    QStringLiteral("Go on from this log: the records it finished are skipped, a record whose write "
                                   "was cut is written again whole."),
                    QStringLiteral("log")});
  parser.addOption({QStringLiteral("log"), QStringLiteral("Write the job log here (a new file)."),
                    QStringLiteral("path")});
}

// Zero or several positional arguments are an option error naming what was expected.
std::optional<QString> OneFileArgument(const QCommandLineParser& parser, const QString& what) {
  const QStringList files = parser.positionalArguments();
  if (files.size() == 1) return files.front();
  OptionError(QStringLiteral("give exactly one %1").arg(what));
  return std::nullopt;
}

// Decides where a write job starts. Without --resume, it looks for an unfinished log of the same
// file. A readable one is used only to rewrite records cut mid-write (rewriteOnly), and whether a
// full resume would be accepted is noted for SayUnfinished. With --resume, the named log must read
// and its settings must pass ResumeRefusal. On refusal it returns nothing, with the reason in
// *why.
std::optional<ResumeChoice> ChooseResume(const QCommandLineParser& parser, const QString& file,
                                         const JobSettings& now, QString* why) {
  ResumeChoice choice;
  const QString resume = parser.value(QStringLiteral("resume"));
  // An option given an empty value, as in "--log=", is refused before anything else.
  for (const char* option : {"resume", "log"})
    if (parser.isSet(QLatin1String(option)) && parser.value(QLatin1String(option)).isEmpty()) {
      *why = QStringLiteral("--%1 names no file").arg(QLatin1String(option));
      return std::nullopt;
    }
  if (resume.isEmpty()) {
    // A dry run writes nothing, so there is nothing cut to rewrite.
    if (now.dryRun) return choice;
    if (const auto log = UnfinishedLogFor(file, now, {LogFallbackFolder()})) {
      choice.state = ReadResumeState(*log, nullptr);
      if (choice.state) {
        choice.state->rewriteOnly = true;
        choice.unfinishedLog = *log;
        choice.unfinishedResumable = ResumeRefusal(choice.state->settings, now).isEmpty();
      }
    }
    return choice;
  }
  if (now.dryRun) {
    *why = QStringLiteral("--dry-run writes nothing and cannot go on from a log: leave out --resume");
    return std::nullopt;
  }
  QString error;
  choice.state = ReadResumeState(resume, &error);
  if (!choice.state) {
    *why = error;
    return std::nullopt;
  }
  const QString refusal = ResumeRefusal(choice.state->settings, now);
  if (!refusal.isEmpty()) {
    *why = QStringLiteral("%1 cannot be resumed: %2; nothing was sent").arg(resume, refusal);
    return std::nullopt;
  }
  return choice;
}

QString LogFallbackFolder() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("logs"));
}

// Returns nothing when the log is open, and an exit code, already reported, otherwise.
std::optional<int> OpenJobLog(const QCommandLineParser& parser, const QString& file, JobLog& log, CliReport& report) {
  const QString resume = parser.value(QStringLiteral("resume"));
  const QString path = parser.value(QStringLiteral("log"));
  QString why;
  bool opened = false;
  bool moved = false;
  // There are three cases. --log names a new file, unless that file is the --resume log itself,
  // which QFileInfo compares as files. --resume alone appends to its log. Otherwise a log is made
  // for the input file, in the fallback folder when its own folder takes none.
  if (!path.isEmpty() && !(!resume.isEmpty() && QFileInfo(path) == QFileInfo(resume))) {
    opened = log.Create(path, &why);
  } else if (!resume.isEmpty()) {
    opened = log.Append(resume, &why);
  } else {
    const QString fallback = LogFallbackFolder();
    // A file read from a pipe or a device has no folder of its own for a log.
    const bool regular = QFileInfo(file).isFile();
    opened = log.CreateFor(regular ? file : QDir(fallback).filePath(QFileInfo(file).fileName()),
                           QDateTime::currentDateTime(), fallback, &why, &moved);
    // A log for an input that is not a regular file always goes to the fallback folder, so it is
    // always reported as moved.
    moved = moved || !regular;
  }
  if (!opened) return report.Fail(kExitBadInput, QStringLiteral("log"), why);
  if (moved) Complain(QStringLiteral("the folder of %1 takes no log: the log is %2").arg(file, log.Path()));
  report.Set(QStringLiteral("log"), log.Path());
  return std::nullopt;
}

// Writes the job's first lines. Returns nothing when they reached the log, and an exit code
// otherwise.
std::optional<int> StartJobLog(const QCommandLineParser& parser, JobLog& log, const JobSettings& settings,
                               const ResumeChoice& resume, CliReport& report) {
  // True when the log is the --resume file opened for appending, which existed before this run.
  const bool appended = parser.isSet(QStringLiteral("resume")) && !parser.isSet(QStringLiteral("log"));
  log.JobLine(settings);
  // rewriteOnly marks the automatic rewrite after an unfinished log, which is not reported as a
  // resume.
  if (resume.state && !resume.state->rewriteOnly)
    log.Comment(QStringLiteral("resumed from %1").arg(parser.value(QStringLiteral("resume"))));
  if (log.Ok()) return std::nullopt;
  // A log begun and not kept is no record: nothing has been sent yet.
  const QString why = log.Error();
  // Only a log this run created is deleted; an appended log keeps the earlier run's records.
  if (!appended) QFile::remove(log.Path());
  return report.Fail(kExitBadInput, QStringLiteral("log"), why + QStringLiteral("; nothing was sent"));
}

void SayUnfinished(const ResumeChoice& resume) {
  if (resume.unfinishedLog.isEmpty()) return;
  QString text = QStringLiteral("the last run on this file did not finish (log %1); records it cut mid-write are "
                                "written again whole")
                     .arg(resume.unfinishedLog);
  // The ready-made command is offered only when ChooseResume found the old settings acceptable.
  if (resume.unfinishedResumable)
    text += QStringLiteral(". To go on where it stopped instead: %1").arg(ResumeCommand(resume.unfinishedLog));
  Complain(text);
}

// Each argument is shell-quoted, so the printed command can be pasted back unchanged.
QString ResumeCommand(const QString& log) {
  QStringList words{QStringLiteral("tarvix-cli")};
  for (const QString& a : ArgumentsResumingFrom(log)) words << ShellQuoted(a);
  return words.join(QLatin1Char(' '));
}

// Messages go to stderr, leaving stdout for results and JSON.
void Complain(const QString& text) {
  std::fprintf(stderr, "tarvix-cli: %s\n", Printable(text).toLocal8Bit().constData());
}

void Say(const QString& text) {
  std::fputs(Printable(text).toLocal8Bit().constData(), stdout);
  std::fputc('\n', stdout);
}

// "1 record", "3 records", "0 records".
QString EnglishCount(long long n, const QString& noun) {
  return QStringLiteral("%1 %2%3").arg(n).arg(noun, n == 1 ? QString() : QStringLiteral("s"));
}

void PrintJson(const QJsonObject& object) {
  std::fputs(QJsonDocument(object).toJson(QJsonDocument::Indented).constData(), stdout);
}

// Reads the common options and installs hooks that capture this, so the session must outlive every
// job run through its engine.
CliSession::CliSession(const QCommandLineParser& parser) {
  demo_ = parser.isSet(kDemo);
  json_ = parser.isSet(kJson);
  demoLatencyMs_ = parser.value(kDemoLatency).toInt();
  demoLockFolder_ = parser.value(kDemoLockFolder);
  demoUnplugAt_ = parser.value(kDemoVanishAt).toInt();
  // The demo shop file comes from the option, else TARVIX_DEMO_STATE, else the shared default.
  // "none" from either becomes empty, which Open takes as a shop kept only in memory.
  demoState_ = parser.isSet(kDemoState) ? parser.value(kDemoState) : qEnvironmentVariable("TARVIX_DEMO_STATE");
  if (demoState_.isEmpty()) demoState_ = sim::DemoShopPath();
  if (demoState_ == QLatin1String("none")) demoState_.clear();
  demoReset_ = parser.isSet(kDemoReset);
  // The bar relies on carriage returns and an erase sequence, so it is drawn only when stderr is a
  // terminal.
  terminal_ = isatty(fileno(stderr)) != 0;
  engine_.SetProgress([this](const JobProgress& p) { ShowProgress(p); });
  // Looked at before every exchange; the job itself decides where it may stop.
  engine_.SetYield([this] {
    if (Interrupted()) engine_.Cancel();
  });
  // The failure goes on a line of its own, not after the progress bar, with what was done.
  SetDefaultDeviceErrorPresenter([this](const std::string& message) {
    EndProgress();
    PrintDeviceError(message);
    // The record in hand is stored before ControllerFailed prints, so the report names it.
    if (CliReport* report = CliReport::Current()) {
      report->SetCurrentRecord(engine_.RecordInHand());
      report->ControllerFailed(QString::fromStdString(message));
    }
  });
}

// The presenter captures this, and the bus pointer belongs to bus_, which is about to go. Both
// global hooks are therefore cleared here.
CliSession::~CliSession() {
  EndProgress();
  SetDefaultDeviceErrorPresenter(nullptr);
  SetHidBus(nullptr);
}

// Returns false only when the shop file cannot be opened. It still returns true for a shop locked
// by another program or one that cannot be saved.
bool CliSession::OpenDemoShop(std::unique_ptr<sim::SimBus>& bus, QString* why) {
  // The shop's file stands for the controller's device node: it is locked as a node is,
  // so a second program on the same shop is refused as on a controller.
  const std::string path = QFile::encodeName(demoState_).toStdString();
  QString failed;
  if (!sim::MakeDemoShopBus(demoState_, bus, &failed)) {
    const QString message = QStringLiteral("cannot open the demo shop file %1: %2").arg(demoState_, failed);
    if (why != nullptr)
      *why = message;
    else
      Complain(message);
    return false;
  }
  long long holder = 0;
  // Held by another program: the shop is left alone, and opening the controller says so.
  if (!LockController(path, LockPlace::DeviceNode, &holder)) return true;
  sim::DemoShopStore::Loaded loaded;
  // Attach ties the store to the bus's network and starts it fresh with --demo-reset. A store that
  // cannot be written still leaves a usable shop for this run.
  if (!demoStore_.Attach(demoState_, bus->Network(), demoReset_, &loaded, &failed))
    Complain(QStringLiteral("warning: the demo shop file %1 cannot be written (%2); changes are not kept")
                 .arg(demoState_, failed));
  if (loaded == sim::DemoShopStore::Loaded::Damaged)
    Complain(QStringLiteral("warning: the demo shop file %1 is damaged (%2); a fresh shop was made, the old file "
                            "is kept as %1.damaged")
                 .arg(demoState_, demoStore_.Problem()));
  return true;
}

// Builds the bus (an in-memory demo shop, a demo shop file, or the USB controller through hidapi),
// makes it the global bus, then opens the controller. On failure the reason goes to *why or, when
// why is null, to stderr.
bool CliSession::Open(QString* why) {
  if (demo_) {
    std::unique_ptr<sim::SimBus> bus;
    if (demoState_.isEmpty()) {
      bus = std::make_unique<sim::SimBus>();
      sim::LoadDemoShop(bus->Network());
    } else if (!OpenDemoShop(bus, why)) {
      return false;
    }
    // The demo latency is given in milliseconds and the bus counts microseconds, so 5 becomes
    // 5000.
    bus->SetLogLimit(16);
    bus->SetLatencyMicros(demoLatencyMs_ * 1000);
    if (demoUnplugAt_ >= 0) bus->InjectFault(demoUnplugAt_, sim::Fault::Vanish);
    if (!demoLockFolder_.isEmpty()) {
      // With a lock folder, the simulated controller is locked through files there, as a real
      // controller would be.
      SetControllerLockFolder(demoLockFolder_.toStdString());
      bus->SetSharedWithOtherProcesses(true);
    }
    bus_ = std::move(bus);
  } else {
    bus_ = std::make_unique<HidapiBus>();
  }
  SetHidBus(bus_.get());
  if (OpenUSBdevice(kControllerProductName)) {
    // From here on, a signal no longer exits at once; it asks the job to stop between records.
    g_jobStarted.store(true);
    return true;
  }
  long long holder = 0;
  QString message;
  // The checks run in order: held by another process (with its process id when known), then listed
  // but not openable, then not found.
  if (ControllerHeldElsewhere(&holder)) {
    message = QStringLiteral("the controller is in use by another copy of TARVIX%1; nothing was sent")
                  .arg(holder > 0 ? QStringLiteral(" (process %1)").arg(holder) : QString());
  } else if (ControllerListedButNotOpened()) {
    message = QStringLiteral("the controller is there but cannot be opened: no access rights to its device "
                             "node (is the udev rule installed and the controller plugged in again?)");
  } else {
    message = QStringLiteral("no %1 found").arg(QLatin1String(kControllerProductName));
  }
  if (why != nullptr)
    *why = message;
  else
    Complain(message);
  return false;
}

// The engine's progress is sized by the number of candidates, one exchange each, so the bar runs
// to its end while probing.
std::vector<ScaleTarget> CliSession::Probe(bool bothSides) {
  const std::vector<ScaleTarget> candidates = AllScales(bothSides);
  engine_.Begin(static_cast<int>(candidates.size()));
  std::vector<ScaleTarget> answering = AnsweringScales(engine_, candidates);
  EndProgress();
  return answering;
}

void CliSession::ShowProgress(const JobProgress& p) {
  // A zero total would divide by zero below, so it is never drawn.
  if (!terminal_ || p.total <= 0) return;
  const qint64 now = QDateTime::currentMSecsSinceEpoch();
  const int percent = static_cast<int>(100LL * p.done / p.total);
  // A terminal is slow next to the simulated bus: redraw only when something is seen to move.
  if (percent == lastPercent_ && now - lastDrawMs_ < kRedrawMs && p.done != p.total) return;
  lastPercent_ = percent;
  lastDrawMs_ = now;
  // With 12 of 40 done: percent is 30, filled is 9, and the line is
  // "[#########---------------------]  30% 12/40" followed by the scale.
  const int filled = kBarWidth * p.done / p.total;
  QString line = QStringLiteral("\r[%1%2] %3% %4/%5 %6")
                     .arg(QString(filled, QLatin1Char('#')), QString(kBarWidth - filled, QLatin1Char('-')))
                     .arg(percent, 3)
                     .arg(p.done)
                     .arg(p.total)
                     .arg(TargetText(p.scale));
  if (p.record >= 0) line += QStringLiteral(" PLU %1").arg(p.record);
  if (p.secondsLeft >= 0) line += QStringLiteral(", %1 left").arg(Clock(p.secondsLeft));
  // \r returns to the start of the line, and ESC [K erases whatever remained of a longer earlier
  // line.
  line += QStringLiteral("\x1b[K");
  std::fputs(line.toLocal8Bit().constData(), stderr);
  std::fflush(stderr);
  progressShown_ = true;
}

// Ends the bar with a newline so the next message starts on its own line. Resetting lastPercent_
// makes the next bar draw at once.
void CliSession::EndProgress() {
  if (!progressShown_) return;
  std::fputc('\n', stderr);
  progressShown_ = false;
  lastPercent_ = -1;
}
