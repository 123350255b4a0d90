#pragma once
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>

#include "frames/catalogue.h"

// The job log (docs/job-log.md): one line per scale and record, written to the system
// as it happens, so that what a job did survives an unplugged controller, a killed
// process or a power cut. The mark that a record's write has begun is made durable
// before its first row goes out: a resume then writes that record again whole.

enum class LogEvent {
  Writing,      // the first row is about to go out (durable before it does)
  Written,      // the rows went out
  Verified,     // read back equal to what was written
  Unchanged,    // merge: the scale already held it; nothing written
  Differs,      // read back different (the detail names the fields)
  NotAnswered,  // the scale did not answer at this record
  NotSent,      // what the scale holds cannot be sent back (the detail says why)
  WouldWrite,   // dry run: this record would be written
};
QString LogEventText(LogEvent event);
std::optional<LogEvent> LogEventOf(const QString& text);

// What a job was asked to do, as its job line records it. A resume must be asked the same.
struct JobSettings {
  QString kind;        // "plu-import", "restore"
  QString file;        // the input file's name, for people
  QByteArray sha256;   // of the input bytes that were checked, hex; empty in logs of older versions
  QString mode;        // plu-import: "merge" or "replace"; restore: the sections, "plu,header"
  bool verify = true;
  bool dryRun = false;
  QString scales;      // the targets as given
  // "job plu-import sha256=… mode=merge verify=on scales=1:T1 file=ceny.csv": the text after "# ".
  QString Text() const;
  // Reads the text after "# " of a job line; nothing for any other line.
  static std::optional<JobSettings> Parse(const QString& text);
};

// Why a log of `logged` cannot be resumed by a job asked `now`; empty when it can.
QString ResumeRefusal(const JobSettings& logged, const JobSettings& now);

// One word for a POSIX shell, quoted where it must be: the command that goes on after a
// cut job is shown for copying, and paths may hold spaces and Polish letters.
QString ShellQuoted(const QString& word);

// NAME-YYYYMMDD-HHMMSS.log next to the input file NAME.csv.
QString DefaultLogPath(const QString& inputFile, const QDateTime& when);

class JobLog {
 public:
  JobLog() = default;
  JobLog(const JobLog&) = delete;
  JobLog& operator=(const JobLog&) = delete;
  ~JobLog();

  // A new log at path: never an existing file, never through a symbolic link.
  bool Create(const QString& path, QString* error);
  // A new log named after the input file and the time, "-2", "-3"… when that name is taken.
  // Where the file's folder takes no file (a read-only stick), in fallbackFolder; *moved
  // then says so.
  bool CreateFor(const QString& inputFile, const QDateTime& when, const QString& fallbackFolder, QString* error,
                 bool* moved = nullptr);
  // An existing log, a regular file and not a link, appended to. A last line cut short
  // (a killed process, a power cut) is ended first, so that the next line stands alone.
  bool Append(const QString& path, QString* error);

  bool IsOpen() const { return fd_ >= 0; }
  QString Path() const { return path_; }
  // False once a line could not be written (a full disk): a job whose record is not kept
  // must not go on. Error() says why.
  bool Ok() const { return error_.isEmpty(); }
  QString Error() const { return error_; }

  // "# " and the text.
  void Comment(const QString& text);
  // "# job … started TIME": the first line of each run.
  void JobLine(const JobSettings& settings);
  // "# end OUTCOME": the last line of a run that ended by itself.
  void EndLine(const QString& outcome);
  void Line(ScaleTarget scale, int record, LogEvent event, const QString& detail = {});
  // The same line, on the disk before it returns (fdatasync). False when it is not.
  bool DurableLine(ScaleTarget scale, int record, LogEvent event, const QString& detail = {});

  // Time of the durable marks, for the benchmarks: how many and how long, in nanoseconds.
  int DurableCount() const { return durableCount_; }
  qint64 DurableNanos() const { return durableNanos_; }

 private:
  bool Write(const QString& line);
  bool WriteBytes(const QByteArray& bytes);  // whole lines, each with its end
  bool OpenFd(const QString& path, int flags, QString* error);
  int fd_ = -1;
  QString path_;
  QString error_;
  int durableCount_ = 0;
  qint64 durableNanos_ = 0;
};

// One line of a job log as read back: a "#" line only by its text, the others by their fields.
struct LogLine {
  bool comment = false;
  QString text;  // the whole line, trimmed
  ScaleTarget scale;
  int record = 0;
  QString event;
  QString detail;  // the fifth column, empty when there is none
};
// Hands each line of a log to take, in order. A line cut short by a power failure (the
// last line, or one that a later run ended) is left out; a file that cannot be read, or
// any other line that is not a log line, gives false and a reason, as does take when it
// returns false (with its reason in *why).
using LogLineFn = std::function<bool(const LogLine& line, QString* why)>;
bool ReadJobLog(const QString& path, const LogLineFn& take, QString* error);

// What a log says about each record: the one reader of logs for every resume.
struct ResumeState {
  JobSettings settings;  // of the log's first job line
  bool ended = false;    // the last run wrote its end line
  QString endOutcome;    // "done", "incomplete", "cancelled"
  // (channel byte, address, section, record) -> the last event logged for it.
  using Key = std::tuple<int, int, QString, int>;
  std::map<Key, LogEvent> last;
  // Set for a plain run again of an unfinished job: nothing counts as finished, only the
  // records whose write began are written again whole.
  bool rewriteOnly = false;

  // Finished: verified, found unchanged, or written by a job that did not verify.
  bool Finished(ScaleTarget scale, const QString& section, int record) const;
  // Its write began and no later line says how it ended: it must be written again whole.
  bool WriteStarted(ScaleTarget scale, const QString& section, int record) const;
  int FinishedCount() const;
};
// Reads a log for a resume; nothing and a reason for a file that is not a job log.
// section(line) gives the section a line is about ("plu" for a price-list log).
std::optional<ResumeState> ReadResumeState(const QString& path, QString* error);
// The section a log line is about: the first word of its detail in a restore's log, "plu" otherwise.
QString LineSection(const JobSettings& settings, const LogLine& line);

// The newest log of inputFile (NAME-*.log next to it, or in one of otherFolders, where logs
// go when the file's folder takes none) whose job was of the same kind and file and that
// did not end "done": nothing when there is none.
std::optional<QString> UnfinishedLogFor(const QString& inputFile, const JobSettings& now,
                                        const QStringList& otherFolders = {});
