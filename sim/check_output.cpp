/*
 * Prints the progress of one connection check as aligned text or as JSON, chosen by `json_` in
 * each public method. JSON lines are put together by JsonObject and text lines by text_line; a
 * step with TLS details may take several lines of text but stays one JSON object. What the server
 * sent is redacted first and escaped second, before it is quoted or printed. Lines are flushed one
 * by one, so a reader sees each step as it happens.
 */
#include "sim/check_output.hpp"

#include <algorithm>
#include <cstdio>
#include <variant>

#include "common/utf8.hpp"
#include "sim/recording/escape_controls.hpp"

namespace scanner::sim {

namespace {

// Bytes shown either side of where a message stopped decoding.
constexpr std::size_t EXCERPT_BYTES = 24;

// A JSON string of text that replay::escape_controls has made printable: only
// the quote and the backslash remain to be escaped.
std::string quoted(std::string_view printable) {
  // Turns a"b into "a\"b". Control characters must be gone already, since they would pass through
  // here and make the JSON invalid.
  std::string out = "\"";
  for (char c : printable) {
    if (c == '"' || c == '\\')
      out += '\\';
    out += c;
  }
  return out + "\"";
}

// One JSON object, its members in the order added.
class JsonObject {
 public:
  JsonObject() = default;
  // A line's first members: the time since the start and the step.
  JsonObject(double seconds, std::string_view step) {
    // Three decimals, so milliseconds: 1.5 becomes 1.500, added raw as a JSON number without
    // quotes.
    char time[32];
    std::snprintf(time, sizeof time, "%.3f", seconds);
    raw("time", time).add("step", std::string(step));
  }
  // Callers wrap literals and views in std::string: a bare `const char*` would convert to bool
  // sooner than to std::string, and the line would say true.
  JsonObject& add(std::string_view key, const std::string& printable) {
    return raw(key, quoted(printable));
  }
  JsonObject& add(std::string_view key, bool value) { return raw(key, value ? "true" : "false"); }
  JsonObject& add(std::string_view key, std::size_t value) {
    return raw(key, std::to_string(value));
  }
  JsonObject& raw(std::string_view key, const std::string& json) {
    // An empty text_ marks the first member, which opens the brace; later ones put a comma before
    // them. `json` goes in as it is, so it must already be valid JSON.
    text_ += (text_.empty() ? "{" : ",") + quoted(key) + ":" + json;
    return *this;
  }
  // With no members there is no opening brace yet, so both are supplied and the result is {}.
  std::string finish() const { return (text_.empty() ? "{" : text_) + "}"; }

 private:
  std::string text_;
};

template <class Each>
std::string json_array(const auto& items, Each&& each) {
  std::string out = "[";
  for (const auto& item : items) {
    // A size above 1 means that something follows the opening bracket, so a comma is due.
    out += out.size() > 1 ? "," : "";
    out += each(item);
  }
  return out + "]";
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  // An empty `out` stands for the first item, so empty items at the front add no separator.
  for (const auto& item : items)
    out += (out.empty() ? "" : std::string(separator)) + item;
  return out;
}

struct MessageFacts {
  std::string_view kind;
  std::size_t rows = 0;
};

MessageFacts facts_of(const WsMessage& message) {
  return std::visit(
      [](const auto& decoded) -> MessageFacts {
        using Kind = std::decay_t<decltype(decoded)>;
        // Kinds are told apart at compile time. An alternative of WsMessage not named here falls
        // through to the last line and is reported as a ping with no rows, so a new message type
        // needs a branch of its own.
        if constexpr (std::is_same_v<Kind, Snapshot>)
          return {"snapshot", decoded.symbols.size()};
        if constexpr (std::is_same_v<Kind, Update>)
          return {"update", decoded.symbols.size()};
        if constexpr (std::is_same_v<Kind, AfterHoursGainers>)
          return {"afterhours", decoded.symbols.size()};
        return {"ping", 0};
      },
      message);
}

// Moves `position` back, or forward, to the start of a character.
std::size_t char_start(std::string_view text, std::size_t position, bool forward) {
  // For a two-byte character at bytes 1 and 2, position 2 goes back to 1 or forward to 3. Position
  // 0 and the end of the text stay where they are, so no byte outside the text is read.
  while (position > 0 && position < text.size() && is_utf8_continuation(text[position]))
    position += forward ? 1 : -1;
  return position;
}

}  // namespace

CheckPrinter::CheckPrinter(std::ostream& out, bool json, std::optional<std::string> api_key)
    : out_(out), json_(json), api_key_(std::move(api_key)) {}

std::string CheckPrinter::clean(std::string_view text) const {
  // Redaction comes first because escaping can change the key's characters, after which the key
  // would no longer be found.
  return replay::escape_controls(redact(text, api_key_.value_or("")));
}

double CheckPrinter::seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void CheckPrinter::text_line(std::string_view step, std::string_view outcome,
                             std::string_view text) {
  char prefix[64];
  // A view need not end in a null, hence the explicit lengths. Step and outcome are padded to 8
  // and 5 characters to line up the text after them, and snprintf cuts a prefix longer than the
  // buffer.
  std::snprintf(prefix, sizeof prefix, "%8.3f  %-8.*s %-5.*s ", seconds(),
                static_cast<int>(step.size()), step.data(), static_cast<int>(outcome.size()),
                outcome.data());
  out_ << prefix << text << std::endl;
}

void CheckPrinter::note(std::string_view step, std::string_view text) {
  if (json_) {
    out_ << JsonObject(seconds(), step).add("ok", true).add("text", clean(text)).finish()
         << std::endl;
    return;
  }
  text_line(step, "ok", clean(text));
}

void CheckPrinter::step(const StepReport& report) {
  const auto name = step_name(report.step);
  if (json_) {
    JsonObject line(seconds(), name);
    line.add("ok", report.ok).add("text", clean(report.text));
    if (!report.addresses.empty())
      line.raw("addresses", json_array(report.addresses,
                                       [&](const std::string& a) { return quoted(clean(a)); }));
    // Zero stands for no status, and the member is left out. The explicit size_t chooses the
    // numeric overload; another integer type would fit bool and size_t equally well.
    if (report.status != 0)
      line.add("status", std::size_t{report.status});
    if (const auto& tls = report.tls) {
      // Unlike the text form, JSON gives the alternative names of every certificate in the chain.
      const auto certificate = [&](const CertificateSummary& c) {
        return JsonObject()
            .add("subject", clean(c.subject))
            .add("issuer", clean(c.issuer))
            .add("not_before", clean(c.not_before))
            .add("not_after", clean(c.not_after))
            .raw("alt_names",
                 json_array(c.alt_names, [&](const std::string& n) { return quoted(clean(n)); }))
            .finish();
      };
      line.raw("tls", JsonObject()
                          .add("version", clean(tls->version))
                          .add("cipher", clean(tls->cipher))
                          .add("server_name", clean(tls->server_name))
                          .add("alpn", clean(tls->alpn))
                          .add("verified", tls->verified)
                          .add("verification", clean(tls->verification))
                          .raw("chain", json_array(tls->chain, certificate))
                          .finish());
    }
    out_ << line.finish() << std::endl;
    return;
  }

  // In text, what TLS agreed and the certificates come first with a blank outcome, then the
  // verification, and the step's own result last.
  if (const auto& tls = report.tls) {
    std::string agreed;
    // Empty values are passed over: version TLSv1.3 and ALPN h2 with nothing else give `TLSv1.3,
    // ALPN h2`.
    const auto part = [&](std::string_view label, const std::string& value) {
      if (!value.empty())
        agreed += (agreed.empty() ? "" : ", ") + std::string(label) + value;
    };
    part("", tls->version);
    part("cipher ", tls->cipher);
    part("server name ", tls->server_name);
    part("ALPN ", tls->alpn);
    if (!agreed.empty())
      text_line(name, "", clean(agreed));
    for (std::size_t i = 0; i < tls->chain.size(); ++i) {
      const auto& c = tls->chain[i];
      std::string line = "certificate " + std::to_string(i) + ": subject " + c.subject +
                         "; issuer " + c.issuer + "; valid " + c.not_before + " to " + c.not_after;
      if (i == 0 && !c.alt_names.empty())
        line += "; names " + joined(c.alt_names, " ");
      text_line(name, "", clean(line));
    }
    // An empty chain gets no verification line at all, rather than a FAIL.
    if (!tls->chain.empty())
      text_line(name, tls->verified ? "ok" : "FAIL",
                "verification: " + (tls->verified ? std::string("trusted, name matches")
                                                  : clean(tls->verification)));
  }
  std::string text = report.text;
  if (!report.addresses.empty())
    text += ": " + joined(report.addresses, ", ");
  text_line(name, report.ok ? "ok" : "FAIL", clean(text));
}

void CheckPrinter::message(std::size_t number, std::string_view text,
                           const Expected<WsMessage, DecodeError>& decoded) {
  if (decoded) {
    const auto facts = facts_of(*decoded);
    if (json_) {
      out_ << JsonObject(seconds(), "message")
                  .add("ok", true)
                  .add("number", number)
                  .add("kind", std::string(facts.kind))
                  .add("bytes", text.size())
                  .add("rows", facts.rows)
                  .finish()
           << std::endl;
    } else {
      text_line("message", "ok",
                std::to_string(number) + ": " + std::string(facts.kind) + ", " +
                    std::to_string(text.size()) + " bytes, " + std::to_string(facts.rows) +
                    (facts.rows == 1 ? " row" : " rows"));
    }
    return;
  }

  // The excerpt comes from the redacted text, so that it cannot cut a key in two.
  std::size_t offset = std::min(decoded.error().offset, text.size());
  // redact is given the offset's address, and from here on `offset` indexes the redacted text. The
  // offset that is printed stays the decoder's, counted in the message as received.
  const std::string redacted = redact(text, api_key_.value_or(""), &offset);
  const std::string_view whole(redacted);
  // The test keeps the unsigned subtraction from wrapping: offset 10 starts at 0, offset 100 at
  // 76, each then moved back to the start of a character.
  const std::size_t from =
      char_start(whole, offset > EXCERPT_BYTES ? offset - EXCERPT_BYTES : 0, false);
  const std::size_t to = char_start(whole, std::min(whole.size(), offset + EXCERPT_BYTES), true);
  // Escaping after the cut means that the 24 bytes are counted before escaping and that no escape
  // sequence is split.
  const std::string before = replay::escape_controls(whole.substr(from, offset - from));
  const std::string after = replay::escape_controls(whole.substr(offset, to - offset));
  const std::string reason(decoded.error().reason);
  if (json_) {
    out_ << JsonObject(seconds(), "message")
                .add("ok", false)
                .add("number", number)
                .add("bytes", text.size())
                .add("reason", replay::escape_controls(reason))
                .add("offset", decoded.error().offset)
                .add("before", before)
                .add("after", after)
                .finish()
         << std::endl;
    return;
  }
  text_line("message", "FAIL",
            std::to_string(number) + ": " + std::to_string(text.size()) +
                " bytes that do not decode: " + replay::escape_controls(reason) + " at byte " +
                std::to_string(decoded.error().offset) + ": " + (from > 0 ? "..." : "") + before +
                " >>> " + after + (to < whole.size() ? "..." : ""));
}

void CheckPrinter::verdict(bool ok, std::string_view failed_step, std::string_view reason,
                           std::string_view hint) {
  if (json_) {
    JsonObject line(seconds(), "verdict");
    line.add("ok", ok);
    if (!failed_step.empty())
      line.add("failed_step", std::string(failed_step));
    line.add("text", clean(reason));
    if (!hint.empty())
      line.add("hint", std::string(hint));
    out_ << line.finish() << std::endl;
    return;
  }
  // A failure at step `tls` with reason `expired` and hint `renew it` reads `failed at tls:
  // expired; renew it`.
  std::string text =
      ok ? std::string(reason) : "failed at " + std::string(failed_step) + ": " + clean(reason);
  if (!hint.empty())
    text += "; " + std::string(hint);
  text_line("verdict", ok ? "ok" : "FAIL", text);
}

}  // namespace scanner::sim
