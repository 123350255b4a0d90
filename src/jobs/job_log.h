#pragma once
#include <QDateTime>
#include <QFile>
#include <QString>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "frames/catalogue.h"

// The job log (docs/job-log.md): one line per scale and record, flushed as it is
// written, so that what a job did survives an unplugged controller or a power cut.

enum class LogEvent {
  Written,      // the nine rows went out
  Verified,     // read back equal to what was written
  Unchanged,    // merge: the scale already held it; nothing written
  Differs,      // read back different (the detail names the fields)
  NotAnswered,  // the scale did not answer at this record
  WouldWrite,   // dry run: this record would be written
};
QString LogEventText(LogEvent event);

// NAME-YYYYMMDD-HHMMSS.log next to the price file NAME.csv.
QString DefaultLogPath(const QString& priceFile, const QDateTime& when);

class JobLog {
 public:
  // Opens for appending (a resumed job adds to its log). False and a reason on failure.
  bool Open(const QString& path, QString* error);
  bool IsOpen() const { return file_.isOpen(); }
  QString Path() const { return file_.fileName(); }
  // "# " and the text: where it was resumed, by whom.
  void Comment(const QString& text);
  // "# job NAME key=value ...": the first line of each run; a resume reads verify=off from it.
  void JobLine(const QString& name, const QString& settings);
  void Line(ScaleTarget scale, int record, LogEvent event, const QString& detail = {});

 private:
  void Write(const QString& line);
  QFile file_;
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
// Hands each line of a log to take, in order. A last line cut short by a power failure is
// left out; a file that cannot be read, or any other line that is not a log line, gives
// false and a reason, as does take when it returns false (with its reason in *why).
using LogLineFn = std::function<bool(const LogLine& line, QString* why)>;
bool ReadJobLog(const QString& path, const LogLineFn& take, QString* error);

// What a log says was finished: per scale (channel, address) the last record after which
// a resumed job goes on. A record counts when verified, found unchanged, or written by a
// job that did not verify.
struct ResumePoints {
  std::map<std::pair<int, int>, int> lastDone;  // (channel byte, address) -> PLU number
  std::optional<int> LastDone(ScaleTarget scale) const;
};
std::optional<ResumePoints> ReadResumePoints(const QString& path, QString* error);
