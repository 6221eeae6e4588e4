#pragma once
// The answer to the host's kCallStreamDropouts from the xruns a plug-in kept of its last playback
// and recording.
#include "platform/audio/XrunLog.h"
#include "plugins/PluginApi.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>

// One direction: every xrun counted, the first positions (frames; a position past the range of
// the record's integers is written as its largest value).
inline void WriteDropouts(const XrunSnapshot& xruns, std::int32_t* count, std::int32_t* frames)
{
    constexpr auto kLargest = static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max());
    *count = static_cast<std::int32_t>(std::min<std::uint64_t>(xruns.count, kLargest));
    const std::size_t kept = std::min<std::size_t>(xruns.frames.size(), kMaxStreamDropouts);
    for (std::size_t i = 0; i < kept; ++i)
        frames[i] = static_cast<std::int32_t>(std::min(xruns.frames[i], kLargest));
}

// Fills a StreamDropouts record; a null record is left alone.
inline void AnswerDropouts(void* record, const XrunSnapshot& play, const XrunSnapshot& recording)
{
    auto* r = static_cast<StreamDropouts*>(record);
    if (!r)
        return;
    WriteDropouts(play, &r->playCount, r->playFrames);
    WriteDropouts(recording, &r->recordCount, r->recordFrames);
}
