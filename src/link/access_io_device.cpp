/*
 * Holds the process-wide controller link: the HidBus in use, the open DeviceHandle, the flags of
 * the last search, the error presenters and the failure note. OpenUSBdevice has to set
 * DeviceHandle before WriteUSBdevice and ReadUSBdevice use it. Each of these routes a failure to
 * ReportDeviceError, which shows the message and ends the process, so a caller never gets an error
 * return from a write or a read.
 */
#include "link/access_io_device.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "link/controller_lock.h"

HidHandle DeviceHandle = kNoHidHandle;

namespace {
HidBus* g_bus = nullptr;
bool g_listedButNotOpened = false;
bool g_heldElsewhere = false;
long long g_holderPid = 0;
DeviceErrorPresenter g_presenter;  // empty: the default below
DeviceErrorPresenter g_defaultPresenter = PrintDeviceError;
}  // namespace

void SetHidBus(HidBus* bus) { g_bus = bus; }
HidBus* CurrentHidBus() { return g_bus; }
bool ControllerListedButNotOpened() { return g_listedButNotOpened; }

bool ControllerHeldElsewhere(long long* pid) {
  // *pid is 0 unless the last search found the controller locked by another process.
  if (pid != nullptr) *pid = g_heldElsewhere ? g_holderPid : 0;
  return g_heldElsewhere;
}

void SetDeviceErrorPresenter(DeviceErrorPresenter presenter) { g_presenter = std::move(presenter); }

void SetDefaultDeviceErrorPresenter(DeviceErrorPresenter presenter) {
  // An empty presenter restores PrintDeviceError.
  g_defaultPresenter = presenter ? std::move(presenter) : PrintDeviceError;
}

void PrintDeviceError(const std::string& message) { std::fprintf(stderr, "controller failure: %s\n", message.c_str()); }

std::string ProductNameFromUtf16(const std::u16string& units) {
  // The system writes at most 128 code units into its 256-byte buffer.
  constexpr std::size_t kMaxUnits = 128;
  std::string name;
  for (std::size_t i = 0; i < units.size() && i < kMaxUnits; ++i) {
    // Only the low byte of each code unit is kept: u'A' (0x0041) gives 'A', and 0x0141 gives the
    // same byte.
    const auto low = static_cast<char>(units[i] & 0xFF);
    if (low == 0) break;
    name.push_back(low);
  }
  return name;
}

bool OpenUSBdevice(const std::string& productName) {
  // The flags are reset so that they describe only this search.
  g_listedButNotOpened = false;
  g_heldElsewhere = false;
  g_holderPid = 0;
  // ReportDeviceError never returns, so the bus is set on the line below.
  if (g_bus == nullptr) ReportDeviceError(kMsgPnpNode);
  auto list = g_bus->Enumerate();
  if (!list) ReportDeviceError(kMsgPnpNode);

  for (const HidInterface& iface : *list) {
    // A path that is empty or longer than kMaxDevicePath ends the process instead of being
    // skipped.
    if (iface.path.empty() || iface.path.size() > kMaxDevicePath) ReportDeviceError(kMsgDeviceName);
    DeviceHandle = g_bus->Open(iface.path);
    std::u16string product;
    if (DeviceHandle != kNoHidHandle && g_bus->ProductString(DeviceHandle, product) &&
        ProductNameFromUtf16(product) == productName) {
      // A second copy on the same controller would interleave its frames with ours:
      // one held by another process is left alone, a free one further on may serve.
      const LockPlace place = g_bus->PathsAreDeviceNodes() ? LockPlace::DeviceNode : LockPlace::SharedFolder;
      // On a bus not shared with other processes the first match is kept without a lock; otherwise
      // LockController also fills g_holderPid when another process holds the lock.
      if (!g_bus->SharedWithOtherProcesses() || LockController(iface.path, place, &g_holderPid)) return true;
      g_heldElsewhere = true;
      g_bus->Close(DeviceHandle);
      DeviceHandle = kNoHidHandle;
      continue;
    }
    if (DeviceHandle == kNoHidHandle) {
      // The controller was listed but could not be opened, which ControllerListedButNotOpened
      // reports afterwards.
      if (ProductNameFromUtf16(iface.listedProduct) == productName) g_listedButNotOpened = true;
    } else {
      g_bus->Close(DeviceHandle);
    }
    // Ensures a false return leaves DeviceHandle at kNoHidHandle.
    DeviceHandle = kNoHidHandle;
  }
  return false;
}

void WriteUSBdevice(const std::uint8_t* data, std::int32_t byteCount) {
  if (byteCount > kReportDataBytes) ReportDeviceError(kMsgWriteMax);
  // A count below 1 would copy a negative length; refuse it before anything is sent.
  if (byteCount < 1) ReportDeviceError(kMsgWriteMin);
  // One byte for the report number plus at most kReportDataBytes of data fits in the buffer.
  std::uint8_t work[257] = {};
  std::memcpy(work + 1, data, static_cast<std::size_t>(byteCount));
  work[0] = 0;  // report number
  if (g_bus == nullptr || g_bus->Write(DeviceHandle, work, static_cast<std::size_t>(byteCount) + 1) < 0)
    ReportDeviceError(kMsgWriteFailed);
}

void ReadUSBdevice(std::uint8_t* data, std::int32_t byteCount) {
  if (byteCount > kReportDataBytes) ReportDeviceError(kMsgReadMax);
  if (byteCount < 1) ReportDeviceError(kMsgReadMin);
  std::uint8_t work[257] = {};
  if (g_bus == nullptr) ReportDeviceError(kMsgReadFailed);
  // The report number is not handed over for unnumbered reports: data lands at index 1.
  const int got = g_bus->Read(DeviceHandle, work + 1, static_cast<std::size_t>(byteCount), kReadTimeoutMs);
  if (got < 0) ReportDeviceError(kMsgReadFailed);
  if (got == 0) ReportDeviceError(kMsgReadTimeout);
  // More bytes than asked for are dropped: a 10-byte read asked for 8 copies 8.
  const int count = got > byteCount ? byteCount : got;
  std::memcpy(data, work + 1, static_cast<std::size_t>(count));
}

void ReportDeviceError(const std::string& message) {
  if (g_presenter)
    g_presenter(message);
  else
    g_defaultPresenter(message);
  // std::_Exit skips the exit handlers, so buffered output is flushed by hand first.
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(1);
}

namespace {
std::string g_failureNote;
}  // namespace

void SetDeviceFailureNote(const std::string& note) { g_failureNote = note; }
const std::string& DeviceFailureNote() { return g_failureNote; }
