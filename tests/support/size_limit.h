#pragma once
#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <functional>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "jobs/whole_file.h"

// What a write run under a file-size limit reported.
struct LimitedWrite {
  bool ok = false;
  QString error;
};

// Runs write in a child process whose files may grow to at most limit bytes, with
// SIGXFSZ ignored as the tool's programs ignore it: a write past the limit fails with
// EFBIG, as on a full disk, while the files already there stay as they are.
inline LimitedWrite WriteUnderSizeLimit(rlim_t limit, const std::function<bool(QString*)>& write) {
  int fds[2];
  if (pipe(fds) != 0) {
    ADD_FAILURE() << "pipe";
    return {};
  }
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    IgnoreFileSizeSignal();
    const rlimit size{limit, limit};
    if (setrlimit(RLIMIT_FSIZE, &size) != 0) _exit(3);
    QString error;
    const bool ok = write(&error);
    const QByteArray said = (ok ? "1" : "0") + error.toUtf8();
    _exit(::write(fds[1], said.data(), said.size()) == said.size() ? 0 : 4);
  }
  close(fds[1]);
  QByteArray said;
  pollfd in{fds[0], POLLIN, 0};
  char chunk[512];
  bool ended = false;
  // A child stuck for half a minute is a failure, not a hang of the whole run.
  while (poll(&in, 1, 30000) == 1) {
    const ssize_t n = read(fds[0], chunk, sizeof chunk);
    if (n <= 0) {
      ended = n == 0;
      break;
    }
    said.append(chunk, n);
  }
  close(fds[0]);
  int status = 0;
  if (!ended) kill(pid, SIGKILL);
  waitpid(pid, &status, 0);
  if (!ended) {
    ADD_FAILURE() << "the writing child did not end";
    return {};
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                              : "exit " + std::to_string(WEXITSTATUS(status)));
  return {said.startsWith('1'), QString::fromUtf8(said.mid(1))};
}
