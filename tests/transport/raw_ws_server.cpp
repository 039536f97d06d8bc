/*
 * Serves WebSocket clients from coroutines on one background thread. Each accepted connection gets
 * an entry in a list and a coroutine that does the optional TLS handshake, answers the upgrade
 * request and then only reads until the client ends. The times of these stages go into the list
 * under a mutex, because the test's thread copies it meanwhile. The free functions at the end
 * build raw frame bytes.
 */
#include "raw_ws_server.hpp"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/read_until.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>

namespace scanner {

namespace asio = boost::asio;
using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Makes an awaited operation return its error as the first tuple element instead of throwing, so
// an ended connection is an ordinary case.
constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

// The Sec-WebSocket-Accept value for the request's key: base64 of the SHA-1
// of the key and the protocol's fixed GUID.
std::string accept_key(const std::string& request) {
  const std::string name = "Sec-WebSocket-Key: ";
  const auto start = request.find(name) + name.size();
  const auto key = request.substr(start, request.find("\r\n", start) - start);
  const std::string keyed = key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11";
  std::array<unsigned char, SHA_DIGEST_LENGTH> digest{};
  SHA1(reinterpret_cast<const unsigned char*>(keyed.data()), keyed.size(), digest.data());
  // The 20 digest bytes become 28 characters, and EVP_EncodeBlock adds a terminating NUL that its
  // returned size leaves out.
  std::array<unsigned char, 4 * SHA_DIGEST_LENGTH> encoded{};
  const int size = EVP_EncodeBlock(encoded.data(), digest.data(), digest.size());
  return std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(size));
}

// Reads and drops until the stream ends or fails.
template <class Stream>
asio::awaitable<void> drain(Stream& stream) {
  std::array<char, 4096> discarded{};
  while (true) {
    auto [error, size] = co_await stream.async_read_some(asio::buffer(discarded), as_result);
    if (error)
      co_return;
  }
}

}  // namespace

RawWsServer::RawWsServer(std::string extra_headers, std::string after_reply,
                         const std::optional<TestCertificate>& certificate)
    : extra_headers_(std::move(extra_headers)),
      after_reply_(std::move(after_reply)),
      acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
  if (certificate) {
    tls_.emplace(asio::ssl::context::tls_server);
    tls_->use_certificate_chain(asio::buffer(certificate->certificate_pem));
    tls_->use_private_key(asio::buffer(certificate->private_key_pem), asio::ssl::context::pem);
  }
  // Spawned before the thread starts, so that run() finds work and does not return at once.
  asio::co_spawn(io_, accept_loop(), asio::detached);
  thread_ = std::thread([this] { io_.run(); });
}

RawWsServer::~RawWsServer() {
  // The accept loop never runs out of work by itself, so joining without this stop would hang.
  io_.stop();
  thread_.join();
}

std::string RawWsServer::url() const {
  return (tls_ ? "wss" : "ws") + std::string("://127.0.0.1:") +
         std::to_string(acceptor_.local_endpoint().port()) + "/feed";
}

std::vector<RawConnection> RawWsServer::connections() const {
  std::lock_guard lock(mutex_);
  return connections_;
}

asio::awaitable<void> RawWsServer::accept_loop() {
  while (true) {
    auto [error, socket] = co_await acceptor_.async_accept(as_result);
    if (error)
      co_return;
    std::size_t index = 0;
    {
      std::lock_guard lock(mutex_);
      // Connections are known by index, not by reference, since a later push_back may move the
      // elements.
      index = connections_.size();
      connections_.push_back({.accepted = Clock::now()});
    }
    asio::co_spawn(io_, serve(std::move(socket), index), asio::detached);
  }
}

asio::awaitable<void> RawWsServer::serve(tcp::socket socket, std::size_t index) {
  if (!tls_) {
    co_await speak(socket, index);
  } else {
    // Borrows the socket instead of owning it, so the plain TCP stream can still be read once TLS
    // has ended.
    asio::ssl::stream<tcp::socket&> tls(socket, *tls_);
    auto [error] = co_await tls.async_handshake(asio::ssl::stream_base::server, as_result);
    if (error)
      co_return;
    co_await speak(tls, index);
    co_await drain(socket);  // the client's close_notify ended the reading; its TCP end follows
  }
  note(index, &RawConnection::client_closed);
}

template <class Stream>
asio::awaitable<void> RawWsServer::speak(Stream& stream, std::size_t index) {
  std::string request;
  // The read may take in bytes beyond the blank line; header_size counts only up to its end, and
  // the key is looked for in that part alone.
  auto [read_error, header_size] =
      co_await asio::async_read_until(stream, asio::dynamic_buffer(request), "\r\n\r\n", as_result);
  if (read_error)
    co_return;
  const std::string reply =
      "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n"
      "Connection: Upgrade\r\nSec-WebSocket-Accept: " +
      accept_key(request.substr(0, header_size)) + "\r\n" + extra_headers_ + "\r\n" + after_reply_;
  auto [write_error, written] = co_await asio::async_write(stream, asio::buffer(reply), as_result);
  if (write_error)
    co_return;
  note(index, &RawConnection::answered);
  co_await drain(stream);
}

void RawWsServer::note(std::size_t index, std::optional<Clock::time_point> RawConnection::*when) {
  std::lock_guard lock(mutex_);
  // The member pointer picks which of the two times to set.
  connections_.at(index).*when = Clock::now();
}

std::string frame(std::uint8_t first, const std::string& payload) {
  std::string bytes(1, static_cast<char>(first));
  // Lengths up to 125 fit in one byte. From 126 on, the marker 126 and two bytes follow, high byte
  // first: 300 gives 126, 1, 44. This form holds at most 65535.
  if (payload.size() < 126) {
    bytes += static_cast<char>(payload.size());
  } else {
    bytes += static_cast<char>(126);
    bytes += static_cast<char>(payload.size() >> 8);
    bytes += static_cast<char>(payload.size() & 0xff);
  }
  return bytes + payload;
}

std::string text_header_announcing(std::uint64_t length) {
  std::string bytes = {static_cast<char>(0x81), static_cast<char>(127)};
  // Eight bytes, highest first: 65536 gives 0, 0, 0, 0, 0, 1, 0, 0.
  for (int shift = 56; shift >= 0; shift -= 8)
    bytes += static_cast<char>((length >> shift) & 0xff);
  return bytes;
}

std::string masked_text(const std::string& payload) {
  const std::array<char, 4> key = {1, 2, 3, 4};
  // The payload may have at most 125 bytes, as 126 and 127 in these seven bits announce a longer
  // length field.
  std::string bytes = {static_cast<char>(0x81), static_cast<char>(0x80 | payload.size())};
  bytes.append(key.begin(), key.end());
  // The key repeats every four bytes: a leading "A" (0x41) is sent as 0x40, and the fifth byte
  // uses key 1 again.
  for (std::size_t i = 0; i < payload.size(); ++i)
    bytes += static_cast<char>(payload[i] ^ key[i % 4]);
  return bytes;
}

}  // namespace scanner
