#include "jobs/job_log.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include "jobs/targets.h"

namespace {
constexpr std::array<std::pair<LogEvent, const char*>, 6> kEvents{{
    {LogEvent::Written, "written"},
    {LogEvent::Verified, "verified"},
    {LogEvent::Unchanged, "unchanged"},
    {LogEvent::Differs, "differs"},
    {LogEvent::NotAnswered, "not-answered"},
    {LogEvent::WouldWrite, "would-write"},
}};
const QString kNoVerifyMark = QStringLiteral("verify=off");
}  // namespace

QString LogEventText(LogEvent event) {
  for (const auto& [e, text] : kEvents)
    if (e == event) return QLatin1String(text);
  return {};
}

QString DefaultLogPath(const QString& priceFile, const QDateTime& when) {
  const QFileInfo info(priceFile);
  return info.absoluteDir().filePath(QStringLiteral("%1-%2.log")
                                         .arg(info.completeBaseName(), when.toString(QStringLiteral("yyyyMMdd-HHmmss"))));
}

bool JobLog::Open(const QString& path, QString* error) {
  file_.setFileName(path);
  if (file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return true;
  if (error != nullptr) *error = QStringLiteral("cannot write the log %1: %2").arg(path, file_.errorString());
  return false;
}

void JobLog::Comment(const QString& text) { Write(QStringLiteral("# ") + text); }

void JobLog::JobLine(const QString& name, const QString& settings) {
  Comment(QStringLiteral("job %1 %2 started %3").arg(name, settings, QDateTime::currentDateTime().toString(Qt::ISODate)));
}

void JobLog::Line(ScaleTarget scale, int record, LogEvent event, const QString& detail) {
  QString line = QDateTime::currentDateTime().toString(Qt::ISODate) + QLatin1Char('\t') + TargetText(scale) +
                 QLatin1Char('\t') + QString::number(record) + QLatin1Char('\t') + LogEventText(event);
  if (!detail.isEmpty()) line += QLatin1Char('\t') + detail;
  Write(line);
}

void JobLog::Write(const QString& line) {
  if (!file_.isOpen()) return;
  file_.write((line + QLatin1Char('\n')).toUtf8());
  // Flushed to the system at once: an unplugged controller ends the process at any exchange.
  file_.flush();
}

std::optional<int> ResumePoints::LastDone(ScaleTarget scale) const {
  const auto it = lastDone.find({scale.channel, scale.address});
  if (it == lastDone.end()) return std::nullopt;
  return it->second;
}

bool ReadJobLog(const QString& path, const LogLineFn& take, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    if (error != nullptr) *error = QStringLiteral("cannot read the log %1: %2").arg(path, file.errorString());
    return false;
  }
  int lineNr = 0;
  while (!file.atEnd()) {
    LogLine line;
    line.text = QString::fromUtf8(file.readLine()).trimmed();
    ++lineNr;
    if (line.text.isEmpty()) continue;
    line.comment = line.text.startsWith(QLatin1Char('#'));
    if (!line.comment) {
      const QStringList f = line.text.split(QLatin1Char('\t'));
      bool numberOk = false;
      line.record = f.value(2).toInt(&numberOk);
      const auto scale = f.size() >= 4 ? ParseTargets(f[1]) : std::nullopt;
      if (!numberOk || !scale || scale->scales.size() != 1) {
        // A power cut may leave the last line half written; anything else is not our log.
        if (file.atEnd()) break;
        if (error != nullptr) *error = QStringLiteral("%1: line %2 is not a job log line").arg(path).arg(lineNr);
        return false;
      }
      line.scale = scale->scales[0];
      line.event = f[3];
      line.detail = f.value(4);
    }
    QString why;
    if (!take(line, &why)) {
      if (error != nullptr) *error = QStringLiteral("%1: line %2: %3").arg(path).arg(lineNr).arg(why);
      return false;
    }
  }
  return true;
}

std::optional<ResumePoints> ReadResumePoints(const QString& path, QString* error) {
  ResumePoints points;
  bool writtenCounts = false;
  const bool ok = ReadJobLog(
      path,
      [&](const LogLine& line, QString*) {
        // The job line of a run that did not verify: its written records count as done.
        if (line.comment) {
          if (line.text.startsWith(QStringLiteral("# job "))) writtenCounts = line.text.contains(kNoVerifyMark);
          return true;
        }
        const bool done = line.event == LogEventText(LogEvent::Verified) ||
                          line.event == LogEventText(LogEvent::Unchanged) ||
                          (writtenCounts && line.event == LogEventText(LogEvent::Written));
        if (done) points.lastDone[{line.scale.channel, line.scale.address}] = line.record;
        return true;
      },
      error);
  if (!ok) return std::nullopt;
  return points;
}
