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

// One run and what it must end with: the exit code, a part of what it prints on stderr
// and a part of what it prints on stdout. Without a stderr part, stderr must be empty:
// a stray warning on a run that succeeds fails the case.
struct CliCase {
  const char* name;
  QStringList args;
  int exitCode;
  const char* errPart;
  const char* outPart = "";
};

inline void ExpectCliOutcomes(const QString& program, const std::vector<CliCase>& cases) {
  for (const CliCase& c : cases) {
    SCOPED_TRACE(c.name);
    const CliRun r = RunCli(program, c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << qPrintable(r.out + r.err);
    const QString errPart = QString::fromUtf8(c.errPart);
    const QString outPart = QString::fromUtf8(c.outPart);
    if (c.exitCode != 0) {
      EXPECT_FALSE(errPart.isEmpty() && outPart.isEmpty()) << "a failing run names what failed";
    }
    if (errPart.isEmpty()) {
      EXPECT_EQ(r.err.toStdString(), "") << "stderr";
    } else {
      EXPECT_TRUE(r.err.contains(errPart)) << qPrintable(r.err);
    }
    EXPECT_TRUE(outPart.isEmpty() || r.out.contains(outPart)) << qPrintable(r.out);
  }
}
