/*
 * Declares the hidapi-backed HidBus. It keeps the default SharedWithOtherProcesses, so its
 * controllers get locked.
 */
#pragma once
#include "link/hid_bus.h"

// The product: the system's HID devices through hidapi.
class HidapiBus final : public HidBus {
 public:
  HidapiBus();
  ~HidapiBus() override;
  std::optional<std::vector<HidInterface>> Enumerate() override;
  HidHandle Open(const std::string& path) override;
  bool ProductString(HidHandle handle, std::u16string& out) override;
  int Write(HidHandle handle, const std::uint8_t* report, std::size_t length) override;
  int Read(HidHandle handle, std::uint8_t* data, std::size_t length, int timeoutMs) override;
  void Close(HidHandle handle) override;
  bool PathsAreDeviceNodes() const override;

 private:
  // Set once by the constructor from hid_init's result.
  bool initialised_ = false;
};
