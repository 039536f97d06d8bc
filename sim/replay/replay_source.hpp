#pragma once
// A recording served as the feed: its messages at their recorded spacing
// divided by the speed, its connection changes closing the clients'
// connections, and a joining client starting from the market of that moment.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/expected.hpp"
#include "sim/feed_fanout.hpp"

namespace scanner::sim {

// Slower than a thousandth or faster than a million times the recorded pace
// is no replay.
inline constexpr double MIN_REPLAY_SPEED = 0.001;
inline constexpr double MAX_REPLAY_SPEED = 1'000'000;

struct ReplayPlan {
  std::string file;
  double speed = 1.0;                        // recorded spacing divided by this (see above)
  bool max_speed = false;                    // no waiting at all
  std::optional<std::int64_t> from_ns = {};  // UTC; the first record when not set
  std::optional<std::int64_t> to_ns = {};    // UTC; the last record when not set
  bool loop = false;                         // start again from `from` at the end
};

// Told what the replay reaches: the end, a pass restarting, a damaged frame.
using ReplayNotes = std::function<void(std::string_view)>;

// Opens and checks the recording; nothing is served before `run`.
Expected<std::unique_ptr<FeedSource>, std::string> replay_recording(const ReplayPlan& plan,
                                                                    ReplayNotes notes = {});

// When the recording at `file` started (UTC nanoseconds), from its header.
Expected<std::int64_t, std::string> recording_start(const std::string& file);

}  // namespace scanner::sim
