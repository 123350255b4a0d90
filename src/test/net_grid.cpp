/*
 * Turns a grid index from 0 to 123 into the scale it tests, its captions and its probe frame, and
 * places every part of the test window in twips. Index i means channel byte i / 31 and address i %
 * 31 + 1, so index 40 is channel byte 1, address 10, with caption "2.10". Each channel has a row
 * button at a pitch of 1095. Its terminals 1 to 15 run to the right of it and 16 to 31 run below
 * it. A black bar on the left joins the rows by short taps, and the alarm and close buttons sit
 * under the grid.
 */
#include "test/net_grid.h"

namespace {
constexpr int kMargin = 120;
constexpr int kGridLeft = 480;
constexpr int kGridTop = 240;
constexpr int kChannelPitch = 1095;  // one channel: row button and its two lines
constexpr int kPitch = 600;          // terminal to terminal, across
constexpr int kTerminalW = 495;
constexpr int kTerminalH = 255;
constexpr int kRowButtonSide = 495;
// (495 − 255) / 2 = 120, so the first line's terminals are centred on the row button's height.
constexpr int kFirstLineDrop = (kRowButtonSide - kTerminalH) / 2;  // centred beside the row button
constexpr int kSecondLineDrop = 600;
constexpr int kBarX = 150;
constexpr int kBarW = 60;
constexpr int kTapH = 30;
constexpr int kButtonW = 1575;
constexpr int kButtonH = 615;
// 240 + 3 × 1095 + 600 + 255 = 4380, the lower edge of the last channel's second line.
constexpr int kGridBottom = kGridTop + (kGridChannels - 1) * kChannelPitch + kSecondLineDrop + kTerminalH;
}  // namespace

ScaleTarget GridTarget(int index) {
  return {static_cast<std::uint8_t>(index / kGridTerminals),
          static_cast<std::uint8_t>(index % kGridTerminals + 1)};
}

QString GridCaption(int index) {
  const int channel = index / kGridTerminals + 1;
  const int terminal = index % kGridTerminals + 1;
  if (channel == 1 || (channel == 2 && terminal <= 12))
    return QStringLiteral("%1.%2").arg(channel).arg(terminal);
  return QStringLiteral("%1.").arg(channel);
}

QString GridScaleName(int index) {
  return QStringLiteral("kanał %1, waga T%2").arg(index / kGridTerminals + 1).arg(index % kGridTerminals + 1);
}

void FillProbeRequest(FrameBuffer& frame, int index) {
  FillRequestHeader(frame, Request::CommProbe, GridTarget(index), 1, 0);
}

void FillAlarmClearRequest(FrameBuffer& frame) {
  FillRequestHeader(frame, Request::AlarmClear, ScaleTarget{ALARM_CHANNEL, 1}, 1, 0);
}

bool ProbeAnswered(const FrameBuffer& reply) { return reply[0] != REPLY_FAIL; }

QRect RowButtonRectTw(int channel) {
  return {kGridLeft, kGridTop + channel * kChannelPitch, kRowButtonSide, kRowButtonSide};
}

QRect GridButtonRectTw(int index) {
  const QRect row = RowButtonRectTw(index / kGridTerminals);
  const int terminal = index % kGridTerminals + 1;
  // Terminals 1 to 15 beside the row button, 16 to 31 below it from its left edge.
  if (terminal <= 15) return {row.x() + terminal * kPitch, row.y() + kFirstLineDrop, kTerminalW, kTerminalH};
  // Terminal 16 starts under the row button at x 480, and terminal 31 lands at 480 + 15 × 600 =
  // 9480, the column of terminal 15.
  return {row.x() + (terminal - 16) * kPitch, row.y() + kSecondLineDrop, kTerminalW, kTerminalH};
}

QRect BusBarRectTw() { return {kBarX, kGridTop, kBarW, kGridBottom - kGridTop}; }

QRect BusTapRectTw(int channel) {
  const QRect row = RowButtonRectTw(channel);
  const int x = kBarX + kBarW;
  return {x, row.y() + (kRowButtonSide - kTapH) / 2, row.x() - x, kTapH};
}

QRect AlarmButtonRectTw() { return {kMargin, kGridBottom + 240, kButtonW, kButtonH}; }

QRect CloseButtonRectTw() {
  return {kTestWindowWidthTw - kMargin - kButtonW, kGridBottom + 240, kButtonW, kButtonH};
}
