// The guest has no Qt for the hash of a lock file's name. Its controllers are hidraw
// nodes, locked on the node itself, so no lock file is ever named there.
#include <cstdio>
#include <cstdlib>

#include "link/controller_lock.h"

std::string ControllerLockFileName(const std::string&) {
  std::fputs("a lock file was named in the guest\n", stderr);
  std::abort();
}
