// The guest runs one copy of the check and has no Qt for the lock file: the
// controller is taken without a lock there. The lock has its tests on the host.
#include "link/controller_lock.h"

bool LockController(const std::string&, long long* holderPid) {
  *holderPid = 0;
  return true;
}
