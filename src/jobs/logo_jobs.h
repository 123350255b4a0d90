#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "jobs/job_engine.h"

// A logo to many scales. The rows come ready from the picture library; here they only go out.

// One row of a logo as the frame carries it: 192 dots, a set bit a black dot.
using LogoRowBytes = std::array<std::uint8_t, 24>;

// Sends the rows (the small logo's 48 or the large logo's 256, as `request` says) to each
// scale in turn, row 0 first. A row the scale leaves unanswered ends that scale's logo:
// NotAnswered with record = that row, written = the rows answered before it. A cancel is
// taken only before a scale's first row, so no scale is left with half a logo.
JobResult RunLogoSend(JobEngine& engine, const std::vector<ScaleTarget>& scales, Request request,
                      const std::vector<LogoRowBytes>& rows);
