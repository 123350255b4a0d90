#pragma once
#include <array>
#include <cstdint>

#include "frames/frame_buffer.h"

inline constexpr std::uint8_t FRAME_MARK = 124;
inline constexpr std::uint8_t FRAME_END = 125;
inline constexpr std::uint8_t FRAME_ESC = 126;

inline constexpr std::uint8_t CMD_READ = 75;
inline constexpr std::uint8_t CMD_WRITE = 76;

inline constexpr std::uint8_t REC_HEADER = 0;
inline constexpr std::uint8_t REC_PLU = 1;
inline constexpr std::uint8_t REC_GROUP = 2;
inline constexpr std::uint8_t REC_KEY = 4;
inline constexpr std::uint8_t REC_BARCODE = 28;
inline constexpr std::uint8_t REC_RECEIPT = 30;
inline constexpr std::uint8_t REC_OPERATION = 31;
inline constexpr std::uint8_t REC_LOGO_SMALL = 38;
inline constexpr std::uint8_t REC_LOGO_LARGE = 39;

// Reply byte 0 when the scale did not answer.
inline constexpr std::uint8_t REPLY_FAIL = 5;

// Channel byte of the alarm clear: one past the four bus channels.
inline constexpr std::uint8_t ALARM_CHANNEL = 4;

enum class Request : int {
  PluRowRead,
  PluRowWrite,
  HeaderRead,
  HeaderWrite,
  BarcodeRead,
  BarcodeWrite,
  GroupRead,
  GroupWrite,
  KeyRead,
  KeyWrite,
  SmallLogoWrite,
  LargeLogoWrite,
  CommProbe,
  AlarmClear,
  ReceiptTotalsRead,
  OperationRead,
  ClearReceipts,
};

inline constexpr int kRequestCount = 17;

struct RequestInfo {
  Request request;
  const char* name;
  std::uint8_t command;
  std::uint8_t recordType;
  int lastIndex;       // N: index of the terminator
  int replyLastIndex;  // last reply index handed to ReceiveRmvParity
  int sent;            // frames per button press
};

inline constexpr std::array<RequestInfo, kRequestCount> kCatalogue{{
    {Request::PluRowRead, "PLU row read", CMD_READ, REC_PLU, 11, 43, 9},
    {Request::PluRowWrite, "PLU row write", CMD_WRITE, REC_PLU, 43, 11, 9},
    {Request::HeaderRead, "header line read", CMD_READ, REC_HEADER, 11, 43, 6},
    {Request::HeaderWrite, "header line write", CMD_WRITE, REC_HEADER, 43, 11, 6},
    {Request::BarcodeRead, "barcode read", CMD_READ, REC_BARCODE, 11, 35, 4},
    {Request::BarcodeWrite, "barcode write", CMD_WRITE, REC_BARCODE, 23, 11, 4},
    {Request::GroupRead, "group name read", CMD_READ, REC_GROUP, 11, 43, 40},
    {Request::GroupWrite, "group name write", CMD_WRITE, REC_GROUP, 43, 11, 40},
    {Request::KeyRead, "key read", CMD_READ, REC_KEY, 11, 13, 64},
    {Request::KeyWrite, "key write", CMD_WRITE, REC_KEY, 13, 11, 64},
    {Request::SmallLogoWrite, "small logo row write", CMD_WRITE, REC_LOGO_SMALL, 35, 11, 48},
    {Request::LargeLogoWrite, "large logo row write", CMD_WRITE, REC_LOGO_LARGE, 35, 11, 256},
    {Request::CommProbe, "communication probe", CMD_READ, REC_PLU, 11, 43, 1},
    {Request::AlarmClear, "alarm clear", CMD_READ, REC_PLU, 11, 43, 1},
    {Request::ReceiptTotalsRead, "receipt totals read", CMD_READ, REC_RECEIPT, 11, 48, 1},
    {Request::OperationRead, "receipt operation read", CMD_READ, REC_OPERATION, 11, 27, 1},
    {Request::ClearReceipts, "clear stored receipts", CMD_WRITE, REC_RECEIPT, 44, 60, 1},
}};

constexpr const RequestInfo& Info(Request r) { return kCatalogue[static_cast<int>(r)]; }

// Where a frame goes: channel byte (frame byte 0) and ScaleAddress (byte 3).
struct ScaleTarget {
  std::uint8_t channel = 3;
  std::uint8_t address = 1;
};

// Writes every header byte of a request (0 to 9) and the terminator at N.
// The payload and the checksum are left as they are.
void FillRequestHeader(FrameBuffer& frame, Request request, ScaleTarget target, int index,
                       int row = 0);
