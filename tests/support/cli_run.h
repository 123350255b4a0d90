#pragma once
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <vector>

// tarvix-cli run as a process: its exit code and what it printed.
struct CliRun {
  int exitCode = -1;
  QString out;
  QString err;
  QJsonObject Json() const { return QJsonDocument::fromJson(out.toUtf8()).object(); }
};

inline CliRun RunCli(const QString& program, const QStringList& args) {
  QProcess p;
  p.start(program, args);
  EXPECT_TRUE(p.waitForFinished(60000)) << "tarvix-cli did not end";
  CliRun r;
  r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
  r.out = QString::fromUtf8(p.readAllStandardOutput());
  r.err = QString::fromUtf8(p.readAllStandardError());
  return r;
}

// One run and what it must end with: the exit code and a part of what it prints on stderr.
struct CliCase {
  const char* name;
  QStringList args;
  int exitCode;
  const char* errPart;
};

inline void ExpectCliOutcomes(const QString& program, const std::vector<CliCase>& cases) {
  for (const CliCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun r = RunCli(program, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << qPrintable(r.out + r.err);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.errPart))) << qPrintable(r.err);
  }
}
