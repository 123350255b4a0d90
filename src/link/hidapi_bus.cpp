/*
 * Implements the HidBus calls with hidapi. Each HidHandle is the hid_device pointer stored as an
 * integer, so a null device is kNoHidHandle, and calls given that handle fail or do nothing
 * without reaching hidapi. The library is set up in the constructor and shut down in the
 * destructor only if that worked. Text from hidapi is turned into UTF-16 before it reaches the
 * bus's callers.
 */
#include "link/hidapi_bus.h"

#include <hidapi/hidapi.h>

#include <cwchar>

namespace {
hid_device* Dev(HidHandle h) { return reinterpret_cast<hid_device*>(h); }

// hidapi hands out wchar_t text: UTF-32 on Linux and macOS, UTF-16 on Windows.
std::u16string ToUtf16(const wchar_t* text) {
  std::u16string out;
  if (text == nullptr) return out;
  for (; *text != 0; ++text) {
    const auto c = static_cast<std::uint32_t>(*text);
    // Code points past U+FFFF become a surrogate pair: U+1F600 gives v = 0xF600, so 0xD800 + 0x3D
    // = 0xD83D and 0xDC00 + 0x200 = 0xDE00. On Windows every unit is at most 0xFFFF, so pairs
    // already there are copied as they stand.
    if (c > 0xFFFF && c <= 0x10FFFF) {
      const std::uint32_t v = c - 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}
}  // namespace

// hid_init returns 0 on success; a failure leaves Enumerate returning nullopt and keeps the
// destructor from calling hid_exit.
HidapiBus::HidapiBus() { initialised_ = hid_init() == 0; }
HidapiBus::~HidapiBus() {
  if (initialised_) hid_exit();
}

std::optional<std::vector<HidInterface>> HidapiBus::Enumerate() {
  if (!initialised_) return std::nullopt;
  std::vector<HidInterface> list;
  // Vendor and product 0 ask hidapi for every HID device.
  hid_device_info* all = hid_enumerate(0, 0);
  // A null path becomes an empty string; the strings are copied before the list is freed below.
  for (hid_device_info* d = all; d != nullptr; d = d->next)
    list.push_back({d->path != nullptr ? d->path : "", ToUtf16(d->product_string)});
  hid_free_enumeration(all);
  return list;
}

HidHandle HidapiBus::Open(const std::string& path) {
  // A null device pointer from a failed open becomes 0, which is kNoHidHandle.
  return reinterpret_cast<HidHandle>(hid_open_path(path.c_str()));
}

bool HidapiBus::ProductString(HidHandle handle, std::u16string& out) {
  // 128 code units: what fits the 256-byte buffer of the original search.
  wchar_t buffer[129] = {};
  // The buffer is one wider than the count passed and starts zeroed, so its last element stays a
  // terminator.
  if (handle == kNoHidHandle || hid_get_product_string(Dev(handle), buffer, 128) != 0) return false;
  out = ToUtf16(buffer);
  return true;
}

int HidapiBus::Write(HidHandle handle, const std::uint8_t* report, std::size_t length) {
  if (handle == kNoHidHandle) return -1;
  return hid_write(Dev(handle), report, length);
}

int HidapiBus::Read(HidHandle handle, std::uint8_t* data, std::size_t length, int timeoutMs) {
  if (handle == kNoHidHandle) return -1;
  return hid_read_timeout(Dev(handle), data, length, timeoutMs);
}

// hidapi's hidraw back end names each device by its node, /dev/hidrawN.
bool HidapiBus::PathsAreDeviceNodes() const {
#ifdef __linux__
  return true;
#else
  return false;
#endif
}

void HidapiBus::Close(HidHandle handle) {
  if (handle != kNoHidHandle) hid_close(Dev(handle));
}
