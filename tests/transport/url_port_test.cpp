#include "transport/url_port.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace scanner {
namespace {

using Port = Expected<std::uint16_t, PortError>;

// The port, or nothing, and the failure, or nothing: comparable.
std::pair<std::optional<std::uint16_t>, std::optional<PortError>> outcome(const Port& port) {
  if (port)
    return {*port, std::nullopt};
  return {std::nullopt, port.error()};
}

void expect_kinds(std::string_view text, const Port& ws, const Port& literal, const Port& host) {
  SCOPED_TRACE(text);
  EXPECT_EQ(outcome(parse_port(text, WS_URL_PORT)), outcome(ws)) << "ws URL";
  EXPECT_EQ(outcome(parse_port(text, QUIC_LITERAL_PORT)), outcome(literal)) << "quic literal";
  EXPECT_EQ(outcome(parse_port(text, QUIC_HOST_PORT)), outcome(host)) << "quic host";
}

TEST(ParsePort, EachKindOfUrlByItsRules) {
  const auto fails = [](PortError error) { return Port{Unexpected{error}}; };
  // Text, then the result for a ws URL, a quic socket address literal and a
  // quic host with its port.
  const struct {
    std::string_view text;
    Port ws, literal, host;
  } differing[] = {
      {"0", fails(PortError::Zero), 0, 0},
      {"00", fails(PortError::Zero), 0, 0},
      {"+443", fails(PortError::InvalidDigit), fails(PortError::InvalidDigit), 443},
      {"+0", fails(PortError::InvalidDigit), fails(PortError::InvalidDigit), 0},
  };
  for (const auto& c : differing)
    expect_kinds(c.text, c.ws, c.literal, c.host);

  // The same for every kind.
  const struct {
    std::string_view text;
    Port port;
  } alike[] = {
      {"443", 443},
      {"1", 1},
      {"65535", 65535},
      {"0080", 80},
      {"65536", fails(PortError::TooLarge)},
      {"99999999999999999999", fails(PortError::TooLarge)},
      {"", fails(PortError::Empty)},
      {"+", fails(PortError::InvalidDigit)},
      {"++1", fails(PortError::InvalidDigit)},
      {"-1", fails(PortError::InvalidDigit)},
      {" 1", fails(PortError::InvalidDigit)},
      {"4433/path", fails(PortError::InvalidDigit)},
      // A non-digit is named before the size of the number.
      {"99999x", fails(PortError::InvalidDigit)},
  };
  for (const auto& c : alike)
    expect_kinds(c.text, c.port, c.port, c.port);
}

TEST(ParsePort, FailuresAreDescribedAsTheNumberParserDoes) {
  EXPECT_EQ(port_error_text(PortError::Empty), "cannot parse integer from empty string");
  EXPECT_EQ(port_error_text(PortError::InvalidDigit), "invalid digit found in string");
  EXPECT_EQ(port_error_text(PortError::TooLarge), "number too large to fit in target type");
}

}  // namespace
}  // namespace scanner
