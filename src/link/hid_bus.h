#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The operating system's HID layer as the controller link sees it.
using HidHandle = std::uintptr_t;
inline constexpr HidHandle kNoHidHandle = 0;

struct HidInterface {
  std::string path;
  // Product string as the enumeration reported it, without opening the device
  // (empty where the system does not say). Used only to explain a failed search.
  std::u16string listedProduct;
};

class HidBus {
 public:
  virtual ~HidBus() = default;
  // Interfaces in the system's order; nullopt when the device list cannot be had.
  virtual std::optional<std::vector<HidInterface>> Enumerate() = 0;
  // kNoHidHandle when the path cannot be opened for reading and writing.
  virtual HidHandle Open(const std::string& path) = 0;
  // The product string as UTF-16 code units; false when it cannot be read.
  virtual bool ProductString(HidHandle handle, std::u16string& out) = 0;
  // Writes one output report, report number first. Returns bytes written or -1.
  virtual int Write(HidHandle handle, const std::uint8_t* report, std::size_t length) = 0;
  // Reads one input report's data bytes (no report number) into data.
  // Returns the count, 0 when nothing came within timeoutMs, -1 on failure.
  virtual int Read(HidHandle handle, std::uint8_t* data, std::size_t length, int timeoutMs) = 0;
  virtual void Close(HidHandle handle) = 0;
  // Whether other processes can reach these devices too, so that a copy of the tool
  // must lock the controller it uses; a simulated controller lives inside its process.
  virtual bool SharedWithOtherProcesses() const { return true; }
  // Whether the paths Enumerate gives are device nodes (hidraw), which the lock then
  // takes itself; otherwise the lock goes in the shared folder.
  virtual bool PathsAreDeviceNodes() const { return false; }
};
