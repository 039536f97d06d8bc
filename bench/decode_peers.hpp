#pragma once
// Other JSON readers doing the decoder's work: each builds the SymbolRow list
// of a snapshot or update message in object form, with the feed's value
// rules (required fields present and not null, integers without fraction or
// exponent and in range, a known key at most once per record, unknown keys
// ignored whatever their value). Like ours, each decodes into the records of
// its previous message, so that a steady feed allocates nothing. They stand
// beside ours in the decode bench, and are no part of the program.

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "feed/records.hpp"

namespace scanner::bench {

// What a peer decoded: the kind and the rows, or nothing at all.
struct PeerMessage {
  bool snapshot = false;  // else an update
  std::vector<SymbolRow> rows;
};

// Each reader keeps its parser and its last message between calls; decode
// returns false for a text it rejects. The text must outlive the call only.
class SimdjsonOnDemandPeer {
 public:
  // The bytes after a text's end that the reader may read (not change).
  static constexpr std::size_t PADDING = 64;
  // Whether this processor has the instructions the reader was built for.
  static bool runs_here();

  SimdjsonOnDemandPeer();
  ~SimdjsonOnDemandPeer();
  // Members visited in the text's order, each dispatched by its key.
  bool decode(std::string_view text, PeerMessage& out);
  // Members looked up in declared order, as simdjson's documentation advises
  // for a known schema; a repeated key goes unnoticed.
  bool decode_in_declared_order(std::string_view text, PeerMessage& out);

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
};

class BoostJsonPeer {
 public:
  BoostJsonPeer();
  ~BoostJsonPeer();
  bool decode(std::string_view text, PeerMessage& out);

 private:
  struct Parser;
  std::unique_ptr<Parser> parser_;
};

class RapidJsonPeer {
 public:
  // In situ: the reader unescapes strings inside `text`, its own copy.
  bool decode(std::vector<char>& text, PeerMessage& out);
};

}  // namespace scanner::bench
