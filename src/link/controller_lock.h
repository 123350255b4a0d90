#pragma once
#include <string>

// One copy of the tool per controller: the link locks the controller it finds, for the
// life of the process, with flock(). The kernel lets go of it when the holder dies,
// however it ends, so there is nothing stale to clean up.
//
// Where the controller has a device node (hidraw), the lock is on the node itself,
// through a descriptor of its own: only a user allowed to use the controller can take
// it, and there is no file another user could remove, make first or replace.
// Elsewhere (the simulated controller, systems without nodes) it is on a file named
// after the device path in a folder every local user shares; the folder is sticky, so a
// user cannot remove another's lock file, and lock files are never removed.
enum class LockPlace { DeviceNode, SharedFolder };

// True when the lock is this process's (taken now or before), or when it cannot be had
// for a reason other than another holder (the node cannot be opened, the folder is a
// symbolic link, a FIFO sits at the lock file's name...): then ControllerLockWarning()
// says why and a warning went to stderr, and the caller goes on unguarded, as keeping the
// operator from the controller would be worse. False when another live process holds
// it; *holderPid then gets its process id, 0 when the system does not tell.
bool LockController(const std::string& devicePath, LockPlace place, long long* holderPid);

// Why the last LockController went on without a lock; empty when it took the lock or
// found it held.
std::string ControllerLockWarning();

// Where the shared-folder locks go. Tests point it at a folder of their own; a lock
// taken before is released.
void SetControllerLockFolder(const std::string& folder);
std::string ControllerLockFolder();
// File name of the lock of a device path: a hash, so the path cannot say where it goes.
std::string ControllerLockFileName(const std::string& devicePath);
