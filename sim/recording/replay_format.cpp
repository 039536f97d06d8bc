/*
 * Builds and takes apart the small pieces of a recording: fixed-width integers, checkpoint bytes,
 * the source URL and time differences. The checkpoint functions rest on put_le and get_le and must
 * agree on the 4-byte length in front.
 */
#include "sim/recording/replay_format.hpp"

#include <algorithm>
#include <limits>

namespace scanner::replay {

// The fragment is set aside first, so that a '?' or '&' in it is not taken for the query.
// "feed?api_key=K&x=1&&y=2#top" becomes "feed?x=1&y=2#top"; empty pairs go too, and the '?' goes
// when nothing is kept.
std::string url_without_api_key(std::string_view url) {
  const auto fragment_at = url.find('#');
  const auto fragment =
      fragment_at == std::string_view::npos ? std::string_view{} : url.substr(fragment_at);
  url = url.substr(0, fragment_at);
  const auto question = url.find('?');
  if (question == std::string_view::npos)
    return std::string(url) + std::string(fragment);
  std::string kept;
  auto query = url.substr(question + 1);
  while (true) {
    const auto end = std::min(query.find('&'), query.size());
    const auto pair = query.substr(0, end);
    const auto name = pair.substr(0, pair.find('='));
    if (name != "api_key" && !pair.empty())
      kept += (kept.empty() ? "" : "&") + std::string(pair);
    if (end == query.size())
      break;
    query.remove_prefix(end + 1);
  }
  std::string result(url.substr(0, question));
  if (!kept.empty())
    result += "?" + kept;
  return result + std::string(fragment);
}

std::string checkpoint_bytes(std::string_view snapshot, std::string_view after_hours) {
  std::string bytes;
  put_le(bytes, snapshot.size(), 4);
  return bytes.append(snapshot).append(after_hours);
}

std::optional<CheckpointTexts> split_checkpoint(std::string_view bytes) {
  // The size test comes first, or `size() - 4` would wrap around. The views returned point into
  // `bytes`, which must outlive them. With length 5 in 12 bytes, the snapshot is bytes 4 to 8 and
  // the after-hours text the last 3.
  if (bytes.size() < 4 || get_le(bytes.data(), 4) > bytes.size() - 4)
    return std::nullopt;
  const auto snapshot_size = get_le(bytes.data(), 4);
  return CheckpointTexts{bytes.substr(4, snapshot_size), bytes.substr(4 + snapshot_size)};
}

std::string_view record_kind_name(RecordKind kind) {
  switch (kind) {
    case RecordKind::Message:
      return "message";
    case RecordKind::Connected:
      return "connected";
    case RecordKind::Disconnected:
      return "disconnected";
    case RecordKind::Checkpoint:
      return "checkpoint";
    case RecordKind::Skipped:
      return "skipped";
  }
  return "unknown";
}

std::int64_t nanoseconds_between(std::int64_t earlier, std::int64_t later) {
  std::int64_t difference = 0;
  // The subtraction can only overflow when the signs differ, so comparing the two times tells
  // which end to saturate to.
  if (__builtin_sub_overflow(later, earlier, &difference))
    return later > earlier ? std::numeric_limits<std::int64_t>::max()
                           : std::numeric_limits<std::int64_t>::min();
  return difference;
}

// Keeps the low `bytes` bytes and drops higher ones: 0x0102 in 2 bytes is written as 02 01.
void put_le(std::string& out, std::uint64_t value, std::size_t bytes) {
  for (std::size_t i = 0; i < bytes; ++i)
    out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

std::uint64_t get_le(const char* in, std::size_t bytes) {
  std::uint64_t value = 0;
  // Without the cast to unsigned char, a byte from 0x80 up could be sign-extended and set all the
  // higher bits.
  for (std::size_t i = 0; i < bytes; ++i)
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(in[i])) << (8 * i);
  return value;
}

}  // namespace scanner::replay
