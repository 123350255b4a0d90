#pragma once
#include <QString>

#include "frames/catalogue.h"

// The one exchange every window and every job makes: the request goes out with the
// catalogue's lengths, the reply comes back unescaped. Returns true when the scale
// answered, that is when reply byte 0 is not REPLY_FAIL. Checksum and terminator of
// the reply are not looked at: nothing says how a peer fills them. A failure of the
// controller itself does not return (the link's rule).
bool ExchangeFrame(Request request, FrameBuffer& frame, FrameBuffer& reply);

inline bool ScaleAnswered(const FrameBuffer& reply) { return reply[0] != REPLY_FAIL; }

// "T5" or "S3": the side and the terminal number of an address byte.
QString ScaleShortName(ScaleTarget target);
// "Waga T5 (kanał 2)": how the operator is told which scale is meant.
QString ScaleName(ScaleTarget target);
