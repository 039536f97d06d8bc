#include "sim/replay/replay_source.hpp"

#include <algorithm>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>

#include "sim/recording/escape_controls.hpp"
#include "sim/recording/replay_reader.hpp"
#include "sim/replay/replay_market.hpp"

namespace scanner::sim {

namespace {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;
using replay::Record;
using replay::RecordKind;
using replay::ReplayReader;
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

// At full speed, let the clients' writers run after this many messages.
constexpr int MESSAGES_PER_TURN = 64;
// After the end, keep the clients' connections alive as the feed does.
constexpr auto IDLE_PING_INTERVAL = std::chrono::seconds(15);
// A pass that took less (a recording of one instant, or a short one at full
// speed) waits out the rest before the next one, rather than spin.
constexpr auto MIN_PASS_DURATION = std::chrono::seconds(1);

// When a record `recorded_ns` after the start is due at `speed`: saturated
// at the clock's end rather than overflowing, whatever the file says.
Clock::time_point due_at(Clock::time_point start, std::int64_t recorded_ns, double speed) {
  const std::chrono::duration<double, std::nano> wait(static_cast<double>(recorded_ns) / speed);
  const std::chrono::duration<double, std::nano> room(Clock::time_point::max() - start);
  if (!(wait < room))
    return Clock::time_point::max();
  return start + std::chrono::duration_cast<Clock::duration>(wait);
}

class ReplaySource final : public FeedSource {
 public:
  ReplaySource(ReplayPlan plan, ReplayReader reader, ReplayNotes notes)
      : plan_(std::move(plan)), reader_(std::move(reader)), notes_(std::move(notes)) {}

  bool up() const override { return up_; }
  SharedText snapshot() override { return market_.snapshot(); }
  SharedText after_hours() override { return market_.after_hours(); }

  asio::awaitable<void> run(FeedFanout& fanout) override {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    bool first_pass = true;
    auto pass_started = Clock::now();
    do {
      // The market at the start was made when the file was opened.
      auto seek =
          first_pass ? Expected<std::size_t, std::string>(start_frame_) : position_at(from_ns_);
      if (!seek) {
        note(seek.error());
        break;
      }
      if (!first_pass) {
        timer.expires_at(pass_started + MIN_PASS_DURATION);
        if (auto [cancelled] = co_await timer.async_wait(as_result); cancelled)
          co_return;
        note("replaying again from the start");
        fanout.close_all();  // the clients reconnect into the market as it was then
      }
      first_pass = false;
      pass_started = Clock::now();
      auto passed = co_await play(fanout, timer, *seek);
      if (!passed) {
        note(passed.error());
        break;
      }
      if (!*passed)
        co_return;  // stopped
    } while (plan_.loop);
    note("end of the recording: serving its last market");
    while (true) {
      timer.expires_after(IDLE_PING_INTERVAL);
      if (auto [cancelled] = co_await timer.async_wait(as_result); cancelled)
        co_return;
      fanout.broadcast({MarketFeed::ping()});
    }
  }

  Expected<Ok, std::string> open() {
    if (reader_.frames().empty())
      return Unexpected{plan_.file + ": the recording holds no records"};
    from_ns_ = plan_.from_ns.value_or(reader_.frames().front().first_ns);
    to_ns_ = plan_.to_ns.value_or(reader_.frames().back().last_ns);
    if (from_ns_ > reader_.frames().back().last_ns)
      return Unexpected{"the start asked for is after the recording's end"};
    if (to_ns_ < from_ns_)
      return Unexpected{"the end asked for is before the start"};
    // The market at the start is made up front, so that the first clients
    // find it; a damaged frame on the way shows now rather than later.
    auto seek = position_at(from_ns_);
    if (!seek)
      return Unexpected{seek.error()};
    start_frame_ = *seek;
    return Ok{};
  }

 private:
  void note(std::string_view text) const {
    if (notes_)
      notes_(text);
  }

  Expected<std::vector<Record>, std::string> frame(std::size_t index) const {
    return reader_.read_frame(index);
  }

  // Makes the market and the feed's state those of the moment `from`, from
  // the last snapshot before it; the frame to play from.
  Expected<std::size_t, std::string> position_at(std::int64_t from) {
    const auto& frames = reader_.frames();
    const auto target = reader_.frame_at(from);
    const auto last = std::min(target, frames.size() - 1);
    market_.clear();
    up_ = true;

    // Whether the feed was up: the last connection change before `from`.
    for (std::size_t i = last + 1; i-- > 0;) {
      if (!(frames[i].flags & replay::FRAME_HAS_CONNECTION_CHANGE))
        continue;
      auto records = frame(i);
      if (!records)
        return Unexpected{records.error()};
      const auto change = std::find_if(records->rbegin(), records->rend(), [&](const Record& r) {
        return (r.kind == RecordKind::Connected || r.kind == RecordKind::Disconnected) &&
               r.time_ns < from;
      });
      if (change != records->rend()) {
        up_ = change->kind == RecordKind::Connected;
        break;
      }
    }
    // The market: from the last frame with a snapshot or a checkpoint before `from`.
    std::size_t begin = 0;
    constexpr auto STARTS_MARKET = replay::FRAME_HAS_SNAPSHOT | replay::FRAME_HAS_CHECKPOINT;
    for (std::size_t i = last + 1; i-- > 0;) {
      if ((frames[i].flags & STARTS_MARKET) != 0 && frames[i].first_ns < from) {
        begin = i;
        break;
      }
    }
    for (auto i = begin; i <= last; ++i) {
      auto records = frame(i);
      if (!records)
        return Unexpected{records.error()};
      for (const auto& record : *records) {
        if (record.time_ns >= from)
          break;
        if (record.kind == RecordKind::Message) {
          market_.apply(record.bytes);
        } else if (record.kind == RecordKind::Checkpoint) {
          if (const auto texts = replay::split_checkpoint(record.bytes))
            market_.restore(texts->snapshot, texts->after_hours);
        }
      }
    }
    return target;
  }

  // One pass from `first_frame` to the end; false when stopped.
  asio::awaitable<Expected<bool, std::string>> play(FeedFanout& fanout, asio::steady_timer& timer,
                                                    std::size_t first_frame) {
    const auto wall_start = Clock::now();
    int in_turn = 0;
    for (auto i = first_frame; i < reader_.frames().size(); ++i) {
      auto records = frame(i);
      if (!records)
        co_return Unexpected{records.error()};
      for (auto& record : *records) {
        if (record.time_ns < from_ns_)
          continue;
        if (record.time_ns > to_ns_)
          co_return true;
        if (!plan_.max_speed) {
          timer.expires_at(due_at(wall_start, replay::nanoseconds_between(from_ns_, record.time_ns),
                                  plan_.speed));
          if (auto [cancelled] = co_await timer.async_wait(as_result); cancelled)
            co_return false;
        } else if (++in_turn == MESSAGES_PER_TURN) {
          in_turn = 0;
          co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
        }
        play_record(fanout, std::move(record));
      }
    }
    co_return true;
  }

  void play_record(FeedFanout& fanout, Record record) {
    switch (record.kind) {
      case RecordKind::Message: {
        const bool update = market_.apply(record.bytes);
        fanout.broadcast({std::make_shared<const std::string>(std::move(record.bytes)), update});
        break;
      }
      case RecordKind::Connected:
        up_ = true;
        break;
      case RecordKind::Disconnected:
        up_ = false;
        fanout.close_all();
        break;
      case RecordKind::Checkpoint:
        break;  // the market the messages made already
      case RecordKind::Skipped:
        note("the recording left out a record here: " + replay::escape_controls(record.bytes));
        break;
    }
  }

  ReplayPlan plan_;
  ReplayReader reader_;
  ReplayNotes notes_;
  ReplayMarket market_;
  std::int64_t from_ns_ = 0;
  std::int64_t to_ns_ = 0;
  std::size_t start_frame_ = 0;
  bool up_ = true;
};

}  // namespace

Expected<std::unique_ptr<FeedSource>, std::string> replay_recording(const ReplayPlan& plan,
                                                                    ReplayNotes notes) {
  if (!plan.max_speed && !(plan.speed >= MIN_REPLAY_SPEED && plan.speed <= MAX_REPLAY_SPEED))
    return Unexpected{std::string("the speed must be from 0.001 to 1,000,000")};
  auto reader = ReplayReader::open(plan.file);
  if (!reader)
    return Unexpected{reader.error()};
  if (reader->notice() && notes)
    notes(*reader->notice());
  auto source = std::make_unique<ReplaySource>(plan, std::move(*reader), std::move(notes));
  if (auto opened = source->open(); !opened)
    return Unexpected{opened.error()};
  return std::unique_ptr<FeedSource>(std::move(source));
}

Expected<std::int64_t, std::string> recording_start(const std::string& file) {
  auto reader = ReplayReader::open(file);
  if (!reader)
    return Unexpected{reader.error()};
  return reader->header().start_time_ns;
}

}  // namespace scanner::sim
