#pragma once
#include <QString>
#include <optional>
#include <vector>

#include "frames/catalogue.h"

// Which scales a job goes to: "1:T1-T5,2:S3,4:T1" (channel 1 to 4, side T or S,
// terminal 1 to 31, a range or one terminal), or "answering": every scale of both
// sides that answers a probe when the job starts.
inline constexpr int kChannels = 4;
inline constexpr int kTerminalsPerSide = 31;
inline constexpr std::uint8_t kSideSBit = 0x80;  // address byte of an "S" scale

struct TargetList {
  bool answering = false;
  std::vector<ScaleTarget> scales;  // in the order named, each once; empty when answering
};

// Nothing and a reason (English, naming the bad item) when the text is not a target list.
std::optional<TargetList> ParseTargets(const QString& text, QString* error = nullptr);

// "2:T5": the form a target list names a scale in.
QString TargetText(ScaleTarget target);

// Every scale of the T side (124), or of both sides (248): channel by channel, T before S.
std::vector<ScaleTarget> AllScales(bool bothSides);

inline bool SameScale(ScaleTarget a, ScaleTarget b) {
  return a.channel == b.channel && a.address == b.address;
}
