/*
 * Sends one request and reads its reply using the catalogue's lengths, and formats scale names
 * from the target's address and channel bytes.
 */
#include "frames/exchange.h"

#include "frames/codec.h"

bool ExchangeFrame(Request request, FrameBuffer& frame, FrameBuffer& reply) {
  const RequestInfo& info = Info(request);
  AddCheckParity(frame, info.lastIndex);
  ReceiveRmvParity(reply, info.replyLastIndex);
  return ScaleAnswered(reply);
}

QString ScaleShortName(ScaleTarget target) {
  // The top bit of the address picks the side letter and the low seven bits give the number: 0x83
  // gives "S3".
  const QChar side = (target.address & 0x80) != 0 ? QLatin1Char('S') : QLatin1Char('T');
  return QStringLiteral("%1%2").arg(side).arg(target.address & 0x7F);
}

QString ScaleName(ScaleTarget target) {
  return QStringLiteral("Waga %1 (kanał %2)").arg(ScaleShortName(target)).arg(target.channel + 1);
}
