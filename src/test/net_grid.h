#pragma once
#include <QRect>
#include <QString>

#include "frames/catalogue.h"
#include "frames/frame_buffer.h"

// The test grid: one button per "T" terminal of the four bus channels.
inline constexpr int kGridChannels = 4;
inline constexpr int kGridTerminals = 31;
inline constexpr int kGridButtons = kGridChannels * kGridTerminals;

// Scale of grid button i (0 to 123): channel byte i div 31, "T" address i mod 31 + 1.
ScaleTarget GridTarget(int index);

// "1.7" for every button of channel 1 and terminals 1 to 12 of channel 2; only
// "2.", "3." or "4." for the rest, which the narrow buttons have no room for.
QString GridCaption(int index);

// The scale of grid button i in full, for its tooltip and accessible name, since most
// captions say only the channel: "kanał 3, waga T12".
QString GridScaleName(int index);

// The probe of grid button i: the read of PLU 1, row 0, at that scale. Writes bytes
// 0 to 9 and the terminator; the codec stores the checksum.
void FillProbeRequest(FrameBuffer& frame, int index);

// The alarm clear: the same read sent to channel byte 4, address 1.
void FillAlarmClearRequest(FrameBuffer& frame);

// Only reply byte 0 counts: REPLY_FAIL means the scale did not answer.
bool ProbeAnswered(const FrameBuffer& reply);

// Places in twips within the window.
QRect RowButtonRectTw(int channel);
QRect GridButtonRectTw(int index);
// The bus bar down the left side and its short line to each row button.
QRect BusBarRectTw();
QRect BusTapRectTw(int channel);
QRect AlarmButtonRectTw();
QRect CloseButtonRectTw();
inline constexpr int kTestWindowWidthTw = 10215;
inline constexpr int kTestWindowHeightTw = 5475;
