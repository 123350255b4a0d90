/*
 * Turns a job's target text into scale addresses and back. ParseTargets splits the text at commas
 * and hands each item to ParseItem, which checks it against one pattern and appends its terminals
 * to a list shared by all items, skipping scales already in it. TargetText and AllScales build or
 * read the same two bytes ParseItem makes: the channel less one, and the side bit or'd with the
 * terminal.
 */
#include "jobs/targets.h"

#include <QRegularExpression>

namespace {

// Stores the reason only when the caller asked for one, and returns false so each check can end
// with return Fail(...).
bool Fail(QString* error, const QString& reason) {
  if (error != nullptr) *error = reason;
  return false;
}

// "1:T1-T5" or "2:S3" into out; false and a reason otherwise.
bool ParseItem(const QString& item, std::vector<ScaleTarget>& out, QString* error) {
  // Groups: 1 channel, 2 side, 3 first terminal, 4 optional side of the range's end, 5 last
  // terminal; case-insensitive, so "1:t2-5" is read as 1:T2-T5.
  static const QRegularExpression form(QStringLiteral("^(\\d+):([TS])(\\d+)(?:-([TS])?(\\d+))?$"),
                                       QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch m = form.match(item);
  if (!m.hasMatch())
    return Fail(error, QStringLiteral("\"%1\" is not a scale: write CHANNEL:SIDE TERMINAL, e.g. 1:T5 or 2:S1-S31")
                           .arg(item));
  const int channel = m.captured(1).toInt();
  if (channel < 1 || channel > kChannels)
    return Fail(error, QStringLiteral("\"%1\": channel %2 is not 1 to 4").arg(item).arg(m.captured(1)));
  const QChar side = m.captured(2).at(0).toUpper();
  if (!m.captured(4).isEmpty() && m.captured(4).at(0).toUpper() != side)
    return Fail(error, QStringLiteral("\"%1\": a range stays on one side").arg(item));
  const int first = m.captured(3).toInt();
  const int last = m.captured(5).isEmpty() ? first : m.captured(5).toInt();
  for (int t : {first, last})
    if (t < 1 || t > kTerminalsPerSide)
      return Fail(error, QStringLiteral("\"%1\": terminal %2 is not 1 to 31").arg(item).arg(t));
  if (last < first) return Fail(error, QStringLiteral("\"%1\": the range runs backwards").arg(item));
  // "2:S3" gives channel byte 1 and address 0x80 | 3 = 0x83.
  const std::uint8_t sideBit = side == QLatin1Char('S') ? kSideSBit : 0;
  for (int t = first; t <= last; ++t) {
    const ScaleTarget target{static_cast<std::uint8_t>(channel - 1), static_cast<std::uint8_t>(sideBit | t)};
    bool seen = false;
    // A linear search keeps each scale once, at its first place: "1:T1-T3,1:T2" gives T1, T2, T3.
    for (const ScaleTarget& s : out) seen = seen || SameScale(s, target);
    if (!seen) out.push_back(target);
  }
  return true;
}

}  // namespace

std::optional<TargetList> ParseTargets(const QString& text, QString* error) {
  TargetList list;
  const QString trimmed = text.trimmed();
  // Only the whole text, in any case, means answering; the scale list then stays empty.
  if (trimmed.compare(QStringLiteral("answering"), Qt::CaseInsensitive) == 0) {
    list.answering = true;
    return list;
  }
  if (trimmed.isEmpty()) {
    Fail(error, QStringLiteral("no scales named"));
    return std::nullopt;
  }
  // The first bad item ends parsing with nothing returned, even after good items; an empty item,
  // as after a trailing comma, fails the pattern.
  for (const QString& item : trimmed.split(QLatin1Char(','))) {
    if (!ParseItem(item.trimmed(), list.scales, error)) return std::nullopt;
  }
  return list;
}

// Masking with 0x7F drops the side bit, so channel byte 1 with address 0x83 prints as "2:S3"
// again.
QString TargetText(ScaleTarget target) {
  const QChar side = (target.address & kSideSBit) != 0 ? QLatin1Char('S') : QLatin1Char('T');
  // Written for every line of a job's log: no format string to parse.
  return QString::number(target.channel + 1) + QLatin1Char(':') + side + QString::number(target.address & 0x7F);
}

std::vector<ScaleTarget> AllScales(bool bothSides) {
  std::vector<ScaleTarget> all;
  for (int c = 0; c < kChannels; ++c)
    for (std::uint8_t side : {std::uint8_t{0}, kSideSBit}) {
      if (side != 0 && !bothSides) continue;
      for (int t = 1; t <= kTerminalsPerSide; ++t)
        all.push_back({static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(side | t)});
    }
  return all;
}
