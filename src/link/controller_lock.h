#pragma once
#include <string>

// One copy of the tool per controller: the link locks the controller it finds, for the
// life of the process, with a lock file named after the device path in a folder every
// local user can write, so that copies run by different users see each other.

// True when the lock is this process's (taken now or before). False when another live
// process holds it; *holderPid then gets its process id, 0 when the lock does not tell.
// Where no lock can be made at all (rights of the folder, a full disk) it says true:
// going on unguarded is better than keeping the operator from the controller.
bool LockController(const std::string& devicePath, long long* holderPid);

// Where the locks go. Tests point it at a folder of their own; a lock taken under the
// old folder is released.
void SetControllerLockFolder(const std::string& folder);
std::string ControllerLockFolder();
// File name of the lock of a device path: a hash, so the path cannot say where it goes.
std::string ControllerLockFileName(const std::string& devicePath);
