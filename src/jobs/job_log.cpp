/*
 * Writes and reads back the job log. A JobLog holds one write-only, append-mode descriptor and
 * writes each line straight to it, with no buffer of its own. After the first failed write it
 * refuses every later line until OpenFd succeeds again. A run opens the log with Create, CreateFor
 * or Append, then writes JobLine, then one tab-separated line per scale and record (DurableLine
 * for the Writing mark, Line otherwise), and EndLine if it ends by itself. ReadJobLog parses such
 * a file, ReadResumeState folds it into the last event per key, and UnfinishedLogFor picks the
 * newest log a new run may resume.
 */
#include "jobs/job_log.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "jobs/targets.h"

namespace {
// One table serves both directions, and LogEventText and LogEventOf scan it linearly, so an event
// left out prints as empty and its text parses as nothing. The texts form the fourth tab-separated
// column, so none may hold a tab.
constexpr std::array<std::pair<LogEvent, const char*>, 8> kEvents{{
    {LogEvent::Writing, "writing"},
    {LogEvent::Written, "written"},
    {LogEvent::Verified, "verified"},
    {LogEvent::Unchanged, "unchanged"},
    {LogEvent::Differs, "differs"},
    {LogEvent::NotAnswered, "not-answered"},
    {LogEvent::NotSent, "not-sent"},
    {LogEvent::WouldWrite, "would-write"},
}};

// Job lines are written as comments, "# job …"; Parse strips the "# " before checking this prefix,
// so it takes both forms.
const QString kJobPrefix = QStringLiteral("job ");
// ReadResumeState takes the rest of a line after this prefix, trimmed, as the outcome of the run.
const QString kEndPrefix = QStringLiteral("# end ");
// CreateFor tries the plain name and then -2 up to -100 in each folder before it gives up on that
// folder.
constexpr int kMaxNameClashes = 100;

QString SystemError(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// A file name in a job line stays one word: spaces, tabs and line ends are escaped.
QString Word(const QString& text) {
  // Characters outside letters, digits and the first set are percent-encoded, and the second set
  // always is, so "a b=c.csv" becomes "a%20b%3Dc.csv". Value can then find it as one
  // space-separated word, and Parse decodes it back.
  return QString::fromLatin1(QUrl::toPercentEncoding(text, "/:-_.,()[]+@~", " \t\r\n%="));
}

// Returns the rest of the first space-separated word that starts with key=. For example, key
// "mode" in "job restore mode=plu,header verify=on" gives "plu,header"; it gives nothing when no
// word has that prefix.
std::optional<QString> Value(const QString& text, const char* key) {
  const QString prefix = QLatin1String(key) + QLatin1Char('=');
  for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
    if (word.startsWith(prefix)) return word.mid(prefix.size());
  return std::nullopt;
}

// Whole-word match: "file=dry-run.csv" does not count, because the word starts with "file=".
bool HasWord(const QString& text, const char* word) {
  return text.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(QLatin1String(word));
}

}  // namespace

QString LogEventText(LogEvent event) {
  for (const auto& [e, text] : kEvents)
    if (e == event) return QLatin1String(text);
  return {};
}

std::optional<LogEvent> LogEventOf(const QString& text) {
  for (const auto& [e, name] : kEvents)
    if (text == QLatin1String(name)) return e;
  return std::nullopt;
}

// The sha256 is left out when empty, which Parse and ResumeRefusal then read as a log of an older
// version; dry-run is a bare word and not a key.
QString JobSettings::Text() const {
  QString text = kJobPrefix + kind;
  if (!sha256.isEmpty()) text += QStringLiteral(" sha256=") + QString::fromLatin1(sha256);
  text += QStringLiteral(" mode=") + Word(mode);
  text += QStringLiteral(" verify=") + (verify ? QStringLiteral("on") : QStringLiteral("off"));
  if (dryRun) text += QStringLiteral(" dry-run");
  text += QStringLiteral(" scales=") + Word(scales);
  text += QStringLiteral(" file=") + Word(file);
  return text;
}

std::optional<JobSettings> JobSettings::Parse(const QString& text) {
  QString t = text;
  // ReadJobLog hands over whole trimmed lines, so the comment mark may still be present here.
  if (t.startsWith(QLatin1String("# "))) t = t.mid(2);
  if (!t.startsWith(kJobPrefix)) return std::nullopt;
  JobSettings s;
  // The kind is the first word after "job ".
  s.kind = t.mid(kJobPrefix.size()).section(QLatin1Char(' '), 0, 0);
  s.sha256 = Value(t, "sha256").value_or(QString()).toLatin1();
  s.mode = QUrl::fromPercentEncoding(Value(t, "mode").value_or(QString()).toLatin1());
  // Logs of older versions named the sections of a restore so.
  if (s.mode.isEmpty()) s.mode = Value(t, "sections").value_or(QString());
  // A plu-import line with no mode and no sections key is read as a merge.
  if (s.mode.isEmpty() && s.kind == QLatin1String("plu-import")) s.mode = QStringLiteral("merge");
  // Anything but an explicit verify=off, a missing key included, counts as verifying.
  s.verify = Value(t, "verify").value_or(QStringLiteral("on")) != QLatin1String("off");
  s.dryRun = HasWord(t, "dry-run");
  s.scales = QUrl::fromPercentEncoding(Value(t, "scales").value_or(QString()).toLatin1());
  s.file = QUrl::fromPercentEncoding(Value(t, "file").value_or(QString()).toLatin1());
  return s;
}

// The checks run in this order and the first mismatch gives the reason. A log without sha256 is
// refused before any file comparison, and a dry-run log before that.
QString ResumeRefusal(const JobSettings& logged, const JobSettings& now) {
  if (logged.kind != now.kind)
    return QStringLiteral("the log is of another job (%1, not %2)").arg(logged.kind, now.kind);
  if (logged.dryRun) return QStringLiteral("the log is of a dry run, which wrote nothing: run again without --resume");
  if (logged.sha256.isEmpty())
    return QStringLiteral("log from an older version: run again without --resume (a merge skips what is already on "
                          "the scale)");
  if (logged.sha256 != now.sha256)
    return QStringLiteral("the log is of another file, or the file was changed since (%1 then)").arg(logged.file);
  // In a restore the mode holds the sections, so the message names them that way.
  if (logged.mode != now.mode)
    return QStringLiteral("the log is of a job with %1 %2, not %3")
        .arg(now.kind == QLatin1String("restore") ? QStringLiteral("sections") : QStringLiteral("mode"), logged.mode,
             now.mode);
  if (logged.verify != now.verify)
    return QStringLiteral("the log is of a job with verify %1").arg(logged.verify ? "on" : "off (--no-verify)");
  return {};
}

// Three forms are possible. Plain words pass unchanged; words with control characters are spelled
// in $'…'; anything else goes in single quotes. For example, "a b" gives 'a b', "it's" gives
// 'it'\''s', and a tab in a name gives $'a\tb'.
QString ShellQuoted(const QString& word) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_@%+=:,./-]+$"));
  if (plain.match(word).hasMatch()) return word;
  // Control characters cannot stand in '…' as they would be printed: bash's $'…' spells them.
  static const QRegularExpression control(QStringLiteral("[\\x00-\\x1F\\x7F]"));
  if (control.match(word).hasMatch()) {
    QString spelled = QStringLiteral("$'");
    for (QChar c : word) {
      // Inside $'…' a backslash or quote would end or change the spelling, so each gets a
      // backslash.
      if (c == QLatin1Char('\\') || c == QLatin1Char('\'')) spelled += QLatin1Char('\\') + c;
      else if (c == QLatin1Char('\t')) spelled += QStringLiteral("\\t");
      else if (c == QLatin1Char('\n')) spelled += QStringLiteral("\\n");
      else if (c == QLatin1Char('\r')) spelled += QStringLiteral("\\r");
      else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
        spelled += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
      else spelled += c;
    }
    return spelled + QLatin1Char('\'');
  }
  QString quoted = word;
  // Each quote closes the quoting, adds an escaped quote and reopens it.
  quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
  return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// completeBaseName drops only the last suffix, so "/data/ceny.v2.csv" gives "/data/ceny.v2-"
// followed by the yyyyMMdd-HHmmss time and ".log".
QString DefaultLogPath(const QString& inputFile, const QDateTime& when) {
  const QFileInfo info(inputFile);
  return info.absoluteDir().filePath(
      QStringLiteral("%1-%2.log").arg(info.completeBaseName(), when.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}

JobLog::~JobLog() {
  if (fd_ >= 0) ::close(fd_);
}

// Every log descriptor is write-only and appends. O_NOFOLLOW makes open fail with ELOOP when the
// last path part is a symbolic link, and that case gets its own message.
bool JobLog::OpenFd(const QString& path, int flags, QString* error) {
  const int fd = ::open(QFile::encodeName(path).constData(), flags | O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  // O_NONBLOCK: a FIFO put at the log's name must not hang the job before it starts.
  if (fd < 0) {
    const int e = errno;
    if (error != nullptr) {
      *error = e == ELOOP ? QStringLiteral("cannot write the log %1: it is a symbolic link").arg(path)
                          : QStringLiteral("cannot write the log %1: %2").arg(path, SystemError(e));
    }
    // Restored after building the message, because Create and CreateFor branch on errno.
    errno = e;
    return false;
  }
  struct stat st {};
  // O_NONBLOCK lets open return for a FIFO or device, and fstat then rejects any file that is not
  // regular. EINVAL makes CreateFor treat this as a hard failure and not as a name clash.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    if (error != nullptr) *error = QStringLiteral("cannot write the log %1: not a regular file").arg(path);
    errno = EINVAL;
    return false;
  }
  // Only a fully checked descriptor replaces the current one, so a failed open keeps the previous
  // log, path and error. Success clears error_, which lets a reopened log write again.
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  path_ = path;
  error_.clear();
  return true;
}

bool JobLog::Create(const QString& path, QString* error) {
  if (OpenFd(path, O_CREAT | O_EXCL, error)) return true;
  // OpenFd's message is replaced only for a name clash.
  if (errno == EEXIST && error != nullptr)
    *error = QStringLiteral("the log %1 exists already: give another --log, or --resume it").arg(path);
  return false;
}

bool JobLog::CreateFor(const QString& inputFile, const QDateTime& when, const QString& fallbackFolder, QString* error,
                       bool* moved) {
  if (moved != nullptr) *moved = false;
  const QString first = DefaultLogPath(inputFile, when);
  // Returns true when opened and false on a hard failure. It returns nothing when the folder takes
  // no file (no permission, read-only, missing), which sends CreateFor to the fallback. A name
  // clash moves on to the next number.
  auto tryFolder = [&](const QString& base) -> std::optional<bool> {
    for (int n = 1; n <= kMaxNameClashes; ++n) {
      // chopped(4) drops ".log", so NAME-TIME.log becomes NAME-TIME-2.log, then -3, and so on.
      const QString path = n == 1 ? base : base.chopped(4) + QStringLiteral("-%1.log").arg(n);
      if (OpenFd(path, O_CREAT | O_EXCL, error)) return true;
      if (errno != EEXIST) return errno == EACCES || errno == EROFS || errno == EPERM || errno == ENOENT
                                      ? std::nullopt
                                      : std::optional<bool>(false);
    }
    // When all the names are taken, the result is a failure and the fallback is not tried.
    return false;
  };
  const auto here = tryFolder(first);
  if (here.has_value()) return *here;
  // The fallback is used only when the input's folder took no file; mkpath creates it if needed.
  if (fallbackFolder.isEmpty() || !QDir().mkpath(fallbackFolder)) return false;
  const auto there = tryFolder(QDir(fallbackFolder).filePath(QFileInfo(first).fileName()));
  // An empty optional from the fallback also counts as failure here.
  if (there.value_or(false) && moved != nullptr) *moved = true;
  return there.value_or(false);
}

bool JobLog::Append(const QString& path, QString* error) {
  // No create flags are passed, so a missing file fails with ENOENT instead of starting a new log.
  if (!OpenFd(path, 0, error)) return false;
  // A line cut short by a killed process gets its end, or the next line would be glued to it.
  const int rd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (rd >= 0) {
    char last = '\n';
    const off_t size = ::lseek(rd, 0, SEEK_END);
    // Only the last byte is read. If it is not a newline, Write(QString()) writes a lone newline
    // that ends the cut line. An empty file gets nothing.
    if (size > 0 && ::pread(rd, &last, 1, size - 1) == 1 && last != '\n') Write(QString());
    ::close(rd);
  }
  // The newline write can fail, for example on a full disk. The descriptor then stays open, but
  // Append reports the failure.
  if (!Ok()) {
    if (error != nullptr) *error = error_;
    return false;
  }
  return true;
}

void JobLog::Comment(const QString& text) { Write(QStringLiteral("# ") + text); }

void JobLog::JobLine(const JobSettings& settings) {
  // ReadResumeState parses only job lines that hold " started ", so a job line cut before this
  // word is ignored.
  Comment(settings.Text() + QStringLiteral(" started ") + QDateTime::currentDateTime().toString(Qt::ISODate));
}

void JobLog::EndLine(const QString& outcome) { Write(kEndPrefix + outcome); }

namespace {
// The local time to the second, "2026-12-13T06:10:02": formatted once a second, not once
// a line, as a job writes a line an exchange.
const QByteArray& TimeText() {
  // Each thread keeps its own cached second and text, so no lock is needed. The returned reference
  // holds until the next call on the same thread.
  thread_local qint64 second = -1;
  thread_local QByteArray text;
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  if (now != second) {
    second = now;
    text = QDateTime::fromSecsSinceEpoch(now).toString(Qt::ISODate).toUtf8();
  }
  return text;
}

// The columns are time, target as TargetText spells it, record and event, plus the detail when it
// is given. They are tab-separated and end with a newline. The reserve allows three UTF-8 bytes
// per UTF-16 unit of the detail.
QByteArray LineText(ScaleTarget scale, int record, LogEvent event, const QString& detail) {
  QByteArray line;
  line.reserve(64 + detail.size() * 3);
  line += TimeText();
  line += '\t';
  line += TargetText(scale).toLatin1();
  line += '\t';
  line += QByteArray::number(record);
  line += '\t';
  line += LogEventText(event).toLatin1();
  // Without a detail there is no trailing tab, so the reader's fifth field is then empty.
  if (!detail.isEmpty()) {
    line += '\t';
    line += detail.toUtf8();
  }
  line += '\n';
  return line;
}
}  // namespace

void JobLog::Line(ScaleTarget scale, int record, LogEvent event, const QString& detail) {
  WriteBytes(LineText(scale, record, event, detail));
}

bool JobLog::DurableLine(ScaleTarget scale, int record, LogEvent event, const QString& detail) {
  // When WriteBytes fails, error_ is already set.
  if (!WriteBytes(LineText(scale, record, event, detail))) return false;
  QElapsedTimer clock;
  clock.start();
  // A failed sync sets error_, so every later write of this log fails as well. Only successful
  // syncs add to the count and the time.
  if (::fdatasync(fd_) != 0) {
    error_ = QStringLiteral("the log %1 cannot be kept: %2").arg(path_, SystemError(errno));
    return false;
  }
  durableNanos_ += clock.nsecsElapsed();
  ++durableCount_;
  return true;
}

bool JobLog::Write(const QString& line) { return WriteBytes((line + QLatin1Char('\n')).toUtf8()); }

bool JobLog::WriteBytes(const QByteArray& bytes) {
  // Nothing is written once an error is recorded; the first failure sticks until OpenFd succeeds
  // again.
  if (fd_ < 0 || !error_.isEmpty()) return false;
  // Straight to the system, no buffer of ours: the process may end at any exchange.
  qsizetype done = 0;
  while (done < bytes.size()) {
    // Partial writes continue from where they stopped and EINTR is retried. A write of zero bytes
    // has no errno, so it is reported as ENOSPC.
    const ssize_t n = ::write(fd_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error_ = QStringLiteral("the log %1 cannot be written: %2").arg(path_, SystemError(n < 0 ? errno : ENOSPC));
      return false;
    }
    done += n;
  }
  return true;
}

bool ReadJobLog(const QString& path, const LogLineFn& take, QString* error) {
  // A FIFO or a device would hang the read or never end it.
  const QFileInfo info(path);
  // A missing path passes this check and then fails at open, with open's error text.
  if (info.exists() && !info.isFile()) {
    if (error != nullptr) *error = QStringLiteral("cannot read the log %1: not a regular file").arg(path);
    return false;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error != nullptr) *error = QStringLiteral("cannot read the log %1: %2").arg(path, file.errorString());
    return false;
  }
  int lineNr = 0;
  // A log line is short; a "line" of megabytes is no log, and must not fill the memory.
  constexpr qint64 kLongestLine = 64 * 1024;
  while (!file.atEnd()) {
    const QByteArray raw = file.readLine(kLongestLine);
    // readLine reads at most kLongestLine - 1 bytes, so a full read without a newline means the
    // line is longer. The whole file is then rejected instead of being read in pieces.
    if (raw.size() >= kLongestLine - 1 && !raw.endsWith('\n')) {
      if (error != nullptr) *error = QStringLiteral("%1: line %2 is not a job log line").arg(path).arg(lineNr + 1);
      return false;
    }
    LogLine line;
    // Trimming removes the newline and surrounding blanks, so a blank line is skipped, although
    // lineNr still counts it.
    line.text = QString::fromUtf8(raw).trimmed();
    ++lineNr;
    if (line.text.isEmpty()) continue;
    line.comment = line.text.startsWith(QLatin1Char('#'));
    if (!line.comment) {
      const QStringList f = line.text.split(QLatin1Char('\t'));
      bool numberOk = false;
      // A missing third field gives an empty string, so numberOk stays false.
      line.record = f.value(2).toInt(&numberOk);
      const auto scale = f.size() >= 4 ? ParseTargets(f[1]) : std::nullopt;
      const bool eventOk = f.size() >= 4 && LogEventOf(f[3]).has_value();
      // A data line needs an integer record, a target column naming exactly one scale, and a known
      // event.
      if (!numberOk || !scale || scale->scales.size() != 1 || !eventOk) {
        // A killed process or a power cut leaves a line of ours half written: the last one,
        // or one that a later run ended before it wrote on.
        // Ours start with the time; anything else is another file.
        if (file.atEnd() || line.text.at(0).isDigit()) continue;
        if (error != nullptr) *error = QStringLiteral("%1: line %2 is not a job log line").arg(path).arg(lineNr);
        return false;
      }
      line.scale = scale->scales[0];
      line.event = f[3];
      line.detail = f.value(4);
    }
    QString why;
    // When take refuses a line, reading stops, and its reason goes out with the line number.
    if (!take(line, &why)) {
      if (error != nullptr) *error = QStringLiteral("%1: line %2: %3").arg(path).arg(lineNr).arg(why);
      return false;
    }
  }
  return true;
}

// A restore line whose detail is "header x" gives "header". An empty detail gives an empty
// section, which ReadResumeState rejects.
QString LineSection(const JobSettings& settings, const LogLine& line) {
  if (settings.kind == QLatin1String("restore")) return line.detail.section(QLatin1Char(' '), 0, 0);
  return QStringLiteral("plu");
}

bool ResumeState::Finished(ScaleTarget scale, const QString& section, int record) const {
  // In rewriteOnly mode nothing counts as finished.
  if (rewriteOnly) return false;
  const auto it = last.find({scale.channel, scale.address, section, record});
  if (it == last.end()) return false;
  // Only the last event counts: a Writing logged after Verified makes the record unfinished again.
  // Written counts only when the log's job ran without verifying.
  return it->second == LogEvent::Verified || it->second == LogEvent::Unchanged ||
         (!settings.verify && it->second == LogEvent::Written);
}

bool ResumeState::WriteStarted(ScaleTarget scale, const QString& section, int record) const {
  const auto it = last.find({scale.channel, scale.address, section, record});
  return it != last.end() && it->second == LogEvent::Writing;
}

// Counts the keys that Finished accepts, so it is zero whenever rewriteOnly is set.
int ResumeState::FinishedCount() const {
  int n = 0;
  for (const auto& [key, event] : last)
    n += Finished({static_cast<std::uint8_t>(std::get<0>(key)), static_cast<std::uint8_t>(std::get<1>(key))},
                  std::get<2>(key), std::get<3>(key));
  return n;
}

std::optional<ResumeState> ReadResumeState(const QString& path, QString* error) {
  ResumeState state;
  bool seenJob = false;
  const bool ok = ReadJobLog(
      path,
      [&](const LogLine& line, QString* why) {
        if (line.comment) {
          // A job line cut short has no start time: its run died before it did anything.
          const auto settings = line.text.contains(QLatin1String(" started ")) ? JobSettings::Parse(line.text)
                                                                                 : std::nullopt;
          if (settings) {
            // Every run in one log must be the same job: a resume checks that before it appends.
            if (seenJob && !state.settings.sha256.isEmpty() && !ResumeRefusal(state.settings, *settings).isEmpty()) {
              *why = QStringLiteral("a run of another job in the same log");
              return false;
            }
            if (!seenJob) state.settings = *settings;
            seenJob = true;
            // Each new run clears the end state, so only the last run's end line counts.
            state.ended = false;
            state.endOutcome.clear();
          } else if (line.text.startsWith(kEndPrefix)) {
            state.ended = true;
            state.endOutcome = line.text.mid(kEndPrefix.size()).trimmed();
          }
          return true;
        }
        if (!seenJob) {
          // Logs of the windows before job lines were written there.
          *why = QStringLiteral("log from an older version: run again without --resume (a merge skips what is "
                                "already on the scale)");
          return false;
        }
        const QString section = LineSection(state.settings, line);
        if (section.isEmpty()) {
          *why = QStringLiteral("a line that names no section");
          return false;
        }
        // Would-write lines of a dry run say nothing about the scale.
        const LogEvent event = *LogEventOf(line.event);
        if (event == LogEvent::WouldWrite) return true;
        // Later lines overwrite earlier ones: Writing and then Written for record 17 leaves
        // Written.
        state.last[{line.scale.channel, line.scale.address, section, line.record}] = event;
        return true;
      },
      error);
  if (!ok) return std::nullopt;
  // A file of only comments without a job line, or an empty file, is not a job log.
  if (!seenJob) {
    if (error != nullptr) *error = QStringLiteral("%1: no job line: not a job log").arg(path);
    return std::nullopt;
  }
  return state;
}

std::optional<QString> UnfinishedLogFor(const QString& inputFile, const JobSettings& now,
                                        const QStringList& otherFolders) {
  const QFileInfo info(inputFile);
  QStringList logs;
  // The input's own folder is searched first, then each other folder, for NAME-*.log.
  for (const QString& folder : QStringList{info.absolutePath()} + otherFolders) {
    const QDir dir(folder);
    for (const QString& name : dir.entryList({info.completeBaseName() + QStringLiteral("-*.log")}, QDir::Files))
      logs << dir.filePath(name);
  }
  // The names sort by the time in them; "-2" and on come after the plain one.
  static const QRegularExpression form(QStringLiteral("-(\\d{8}-\\d{6})(?:-(\\d+))?\\.log$"));
  // Names are ordered by the captured time text and then by the suffix number, a missing suffix
  // counting as 0, so the plain name comes before -2. Names that do not match have empty captures
  // and sort first; the loop skips them.
  std::sort(logs.begin(), logs.end(), [](const QString& a, const QString& b) {
    const auto ma = form.match(a), mb = form.match(b);
    return std::make_pair(ma.captured(1), ma.captured(2).toInt()) < std::make_pair(mb.captured(1), mb.captured(2).toInt());
  });
  // The newest log is looked at first.
  for (auto it = logs.crbegin(); it != logs.crend(); ++it) {
    if (!form.match(QFileInfo(*it).fileName()).hasMatch()) continue;
    const QString path = *it;
    const auto state = ReadResumeState(path, nullptr);
    // Logs that cannot be read and dry runs are passed over, and older logs are tried.
    if (!state || state->settings.dryRun) continue;
    // The newest real run decides: if it is of another kind or file content, there is nothing to
    // resume, and older logs are not looked at.
    if (state->settings.kind != now.kind || state->settings.sha256 != now.sha256) return std::nullopt;
    // A log whose last run ended "done" is not resumed; any other outcome, or no end line at all,
    // gives its path.
    if (state->ended && state->endOutcome == QLatin1String("done")) return std::nullopt;
    return path;
  }
  return std::nullopt;
}
