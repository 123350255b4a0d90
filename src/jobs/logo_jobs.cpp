/*
 * Sends logo rows to each scale in turn. Each row's 24 bytes are copied into a frame from byte 10
 * and exchanged through the JobEngine, and a ScaleResult per scale records the rows written and
 * how the scale ended. Once a cancel has been seen, the remaining scales are reported Cancelled
 * without any exchange.
 */
#include "jobs/logo_jobs.h"

#include <algorithm>

JobResult RunLogoSend(JobEngine& engine, const std::vector<ScaleTarget>& scales, Request request,
                      const std::vector<LogoRowBytes>& rows) {
  JobResult result;
  FrameBuffer frame{}, reply{};
  const int first = engine.Done();
  for (const ScaleTarget& scale : scales) {
    ScaleResult s;
    s.scale = scale;
    s.section = QStringLiteral("row");
    if (result.cancelled) {
      s.outcome = ScaleOutcome::Cancelled;
      result.scales.push_back(s);
      continue;
    }
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
      std::copy(rows[r].begin(), rows[r].end(), frame.begin() + 10);
      const JobEngine::Answer answer = engine.Exchange(request, scale, r, 0, -1, frame, reply, r == 0);
      if (answer == JobEngine::Answer::Cancelled) {
        result.cancelled = true;
        s.outcome = ScaleOutcome::Cancelled;
        break;
      }
      if (answer == JobEngine::Answer::Silent) {
        s.outcome = ScaleOutcome::NotAnswered;
        s.record = r;
        // The rows this scale will not get are no longer to come.
        engine.AddPlanned(-(static_cast<int>(rows.size()) - r - 1));
        break;
      }
      ++s.written;
    }
    result.scales.push_back(s);
  }
  result.exchanges = engine.Done() - first;
  return result;
}
