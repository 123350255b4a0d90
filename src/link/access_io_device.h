#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "link/controller_lock.h"
#include "link/hid_bus.h"

// The controller link: finds the controller by its product string and moves reports.
inline constexpr const char* kControllerProductName = "TARVIX CONTROLLER";
inline constexpr int kReportDataBytes = 254;
// A controller that has not answered within this time is taken as failed.
inline constexpr int kReadTimeoutMs = 5000;

inline constexpr const char* kMsgPnpNode = "Could not attach to PnP node";
inline constexpr const char* kMsgDeviceName = "Could not get the name of this HID device";
inline constexpr const char* kMsgWriteMax = "Maximum ByteCount for WriteUSBdevice is 254";
inline constexpr const char* kMsgWriteMin = "Minimum ByteCount for WriteUSBdevice is 1";
inline constexpr const char* kMsgWriteFailed = "Could not write an Output Report";
inline constexpr const char* kMsgReadMax = "Maximum ByteCount for ReadUSBdevice is 254";
inline constexpr const char* kMsgReadMin = "Minimum ByteCount for ReadUSBdevice is 1";
inline constexpr const char* kMsgReadFailed = "Could not get an Input Report";
inline constexpr const char* kMsgReadTimeout = "Timed out waiting for an Input Report";
// Longest device path the search accepts, besides its terminating zero.
inline constexpr std::size_t kMaxDevicePath = 251;

// The HID layer every call below goes through; main() chooses it.
void SetHidBus(HidBus* bus);
HidBus* CurrentHidBus();

// Handle of the opened controller; kNoHidHandle before a successful search.
extern HidHandle DeviceHandle;

bool OpenUSBdevice(const std::string& productName);
void WriteUSBdevice(const std::uint8_t* data, std::int32_t byteCount);
void ReadUSBdevice(std::uint8_t* data, std::int32_t byteCount);
[[noreturn]] void ReportDeviceError(const std::string& message);

// True when the last search saw the controller listed by the system but could
// not open it (typically missing access rights to the device node).
bool ControllerListedButNotOpened();

// True when the last search found the controller but another live process holds its
// lock (link/controller_lock.h); then nothing was sent and the handle is closed. *pid
// gets the holder's process id (a qint64 will do), 0 when the system does not tell.
// A lock that could not be had for another reason leaves ControllerLockWarning() set.
bool ControllerHeldElsewhere(long long* pid = nullptr);

// Shows the failure to the operator; the process ends when it returns. Tests set their
// own; without one the default presenter is used.
using DeviceErrorPresenter = std::function<void(const std::string& message)>;
void SetDeviceErrorPresenter(DeviceErrorPresenter presenter);
// The default: PrintDeviceError, one line on stderr, until a program chooses another.
// The windowed programs choose ShowDeviceErrorBox (app_setup.cpp).
void SetDefaultDeviceErrorPresenter(DeviceErrorPresenter presenter);
void PrintDeviceError(const std::string& message);
// A critical message box with caption "TARVIX" (library tarvix_link_box).
void ShowDeviceErrorBox(const std::string& message);

// Name the search compares: the low byte of each code unit, up to the first zero.
std::string ProductNameFromUtf16(const std::u16string& units);

// While a window's job runs: its log and the command that goes on from it, which the
// failure box shows under the failure. Empty when no job runs.
void SetDeviceFailureNote(const std::string& note);
const std::string& DeviceFailureNote();
