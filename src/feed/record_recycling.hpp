#pragma once
// Inside the feed only, for the message decoder: one message's record lists
// kept for the next, so that a steady feed is decoded without allocating.
// Reading a list writes over the records kept from an earlier message and
// takes spare ones before making new ones.

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "feed/json_cursor.hpp"
#include "feed/message_decoder.hpp"
#include "feed/read_record.hpp"
#include "feed/records.hpp"
#include "feed/ws_message.hpp"

namespace scanner {
// Unnamed: only the decoder's source reads this header, and local functions
// are inlined into the message grammar as they were when they lived there.
namespace {

// Spares kept whatever the list's length: a feed's lists vary a little from
// one message to the next.
constexpr std::size_t MIN_KEPT_SPARES = 1024;

// Spares wait for a longer list, but only about as many as the last list
// had: a whole snapshot's records kept through a session of small updates
// would double the memory that the rows take. The oldest spares go, with
// the array that held them.
template <class Record>
void trim_spares(std::vector<Record>& spare, std::size_t list_length) {
  const std::size_t keep = std::max(list_length, MIN_KEPT_SPARES);
  if (spare.size() <= keep)
    return;
  std::vector<Record> kept(std::make_move_iterator(spare.end() - std::ptrdiff_t(keep)),
                           std::make_move_iterator(spare.end()));
  spare = std::move(kept);
}

// Reads a record list into the pool's records, writing over those kept from
// an earlier message and taking spare ones before making new ones. On
// success the list is exactly as long as the message's; the records beyond
// its end move to the spares.
template <class Record>
bool read_records(json::Cursor& cursor, RecordPool<Record>& pool) {
  if (cursor.peek() != '[')
    return cursor.fail("\"symbols\" is not an array");
  std::vector<Record>& records = pool.records;
  const char* list_start = cursor.position();
  std::size_t count = 0;
  const bool read = cursor.read_array(
      [&](std::size_t index) {
        if (index == 1) {
          // Rows of one message are alike in size: the first one tells how
          // many the rest of the text can hold, which spares the vector its
          // regrowth. A quarter more covers the usual spread of row lengths.
          // The estimate trusts the first row only so far: a tiny row
          // followed by megabytes of an ignored member must not reserve many
          // times the text's size.
          const auto first_row_bytes = static_cast<std::size_t>(cursor.position() - list_start);
          const auto remaining_bytes = static_cast<std::size_t>(cursor.end() - cursor.position());
          const std::size_t estimate = 1 + remaining_bytes / first_row_bytes * 5 / 4;
          const std::size_t bound =
              1 + remaining_bytes * MAX_RESERVED_BYTES_PER_TEXT_BYTE / sizeof(Record);
          records.reserve(std::min(estimate, bound));
        }
        if (index == records.size()) {
          if (pool.spare.empty()) {
            records.emplace_back();
          } else {
            records.push_back(std::move(pool.spare.back()));
            pool.spare.pop_back();
          }
        }
        return read_record(cursor, records[index]);
      },
      &count);
  if (!read)
    return false;
  if (pool.spare.empty() && count < records.size() / 2) {
    // Much shorter than the list before (an update after a snapshot): the
    // few records move to a list of their own and the long list's array
    // holds the spares, rather than a second array as long being made.
    std::vector<Record> head(std::make_move_iterator(records.begin()),
                             std::make_move_iterator(records.begin() + std::ptrdiff_t(count)));
    pool.spare = std::exchange(records, std::move(head));
  } else {
    while (records.size() > count) {
      pool.spare.push_back(std::move(records.back()));
      records.pop_back();
    }
  }
  trim_spares(pool.spare, count);
  return true;
}

// Takes the record lists that the last message holds (whatever its user left
// in them) back into the pools, and leaves a ping in their place.
inline void reclaim_records(WsMessage& message, RecordPool<SymbolRow>& symbol_rows,
                            RecordPool<AhRow>& ah_rows) {
  std::visit(
      [&](auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<Kind, Snapshot> || std::is_same_v<Kind, Update>) {
          symbol_rows.records = std::exchange(kind.symbols, {});
        } else if constexpr (std::is_same_v<Kind, AfterHoursGainers>) {
          ah_rows.records = std::exchange(kind.symbols, {});
        }
      },
      message);
  message.emplace<Ping>();
}

}  // namespace
}  // namespace scanner
