#include "transport/url_port.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace scanner {
namespace {

TEST(ParsePort, EachKindOfUrlByItsRules) {
  using P = std::optional<std::uint16_t>;
  struct Case {
    std::string_view text;
    // The port, or the failure, for a ws URL, a quic socket address literal
    // and a quic host with its port.
    Expected<std::uint16_t, PortError> ws, literal, host;
  };
  const auto fails = [](PortError error) { return Unexpected{error}; };
  const Case cases[] = {
      {"443", 443, 443, 443},
      {"1", 1, 1, 1},
      {"65535", 65535, 65535, 65535},
      {"0080", 80, 80, 80},
      {"0", fails(PortError::Zero), 0, 0},
      {"00", fails(PortError::Zero), 0, 0},
      {"65536", fails(PortError::TooLarge), fails(PortError::TooLarge), fails(PortError::TooLarge)},
      {"99999999999999999999", fails(PortError::TooLarge), fails(PortError::TooLarge),
       fails(PortError::TooLarge)},
      {"", fails(PortError::Empty), fails(PortError::Empty), fails(PortError::Empty)},
      {"+443", fails(PortError::InvalidDigit), fails(PortError::InvalidDigit), 443},
      {"+0", fails(PortError::InvalidDigit), fails(PortError::InvalidDigit), 0},
      {"+", fails(PortError::InvalidDigit), fails(PortError::InvalidDigit),
       fails(PortError::InvalidDigit)},
      {"++1", fails(PortError::InvalidDigit), fails(PortError::InvalidDigit),
       fails(PortError::InvalidDigit)},
      {"-1", fails(PortError::InvalidDigit), fails(PortError::InvalidDigit),
       fails(PortError::InvalidDigit)},
      {" 1", fails(PortError::InvalidDigit), fails(PortError::InvalidDigit),
       fails(PortError::InvalidDigit)},
      {"4433/path", fails(PortError::InvalidDigit), fails(PortError::InvalidDigit),
       fails(PortError::InvalidDigit)},
      // A non-digit is named before the size of the number.
      {"99999x", fails(PortError::InvalidDigit), fails(PortError::InvalidDigit),
       fails(PortError::InvalidDigit)},
  };
  const auto as_optional = [](const Expected<std::uint16_t, PortError>& port) {
    return port ? P{*port} : P{};
  };
  const auto error_of = [](const Expected<std::uint16_t, PortError>& port) {
    return port ? std::optional<PortError>{} : std::optional<PortError>{port.error()};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const struct {
      const char* kind;
      PortSyntax syntax;
      const Expected<std::uint16_t, PortError>& expected;
    } kinds[] = {{"ws", WS_URL_PORT, c.ws},
                 {"quic literal", QUIC_LITERAL_PORT, c.literal},
                 {"quic host", QUIC_HOST_PORT, c.host}};
    for (const auto& kind : kinds) {
      SCOPED_TRACE(kind.kind);
      const auto port = parse_port(c.text, kind.syntax);
      EXPECT_EQ(as_optional(port), as_optional(kind.expected));
      EXPECT_EQ(error_of(port), error_of(kind.expected));
    }
  }
}

TEST(ParsePort, FailuresAreDescribedAsTheNumberParserDoes) {
  EXPECT_EQ(port_error_text(PortError::Empty), "cannot parse integer from empty string");
  EXPECT_EQ(port_error_text(PortError::InvalidDigit), "invalid digit found in string");
  EXPECT_EQ(port_error_text(PortError::TooLarge), "number too large to fit in target type");
}

}  // namespace
}  // namespace scanner
