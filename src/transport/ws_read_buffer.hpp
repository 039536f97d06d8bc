#pragma once
// A read buffer between the WebSocket stream and the connection under it.
//
// Beast reads each frame's header into a small buffer of its own and then the
// rest of the frame's payload on its own, so a server that sends a message as
// many small frames (Beast's own default is 4 kB) costs two reads of the
// socket, or of the TLS stream, per frame, and each read a turn of the event
// loop (a system call to wait, another to read). Reading through this layer
// takes whatever has arrived, up to READ_BUFFER_SIZE, in one read, and serves
// the small reads from memory.
//
// A read that the buffer can serve completes at once when it was started by
// the reader that this layer is completing, that is by Beast continuing its
// frame (a handler may not run inside the call that starts its operation, but
// here that call is itself a completion). Those nest, so MAX_NESTED_READS
// bounds the stack; past it, and for a read started from anywhere else, the
// completion is posted, a turn of the event loop but no system call to read.
// Whoever starts reads on this stream from inside a completion of its own must
// therefore be prepared to be completed at once; the WebSocket stream is.

#include <boost/asio/async_result.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/async_base.hpp>
#include <boost/beast/core/bind_handler.hpp>
#include <boost/beast/core/flat_static_buffer.hpp>
#include <boost/beast/core/role.hpp>
#include <boost/beast/core/stream_traits.hpp>
#include <boost/system/error_code.hpp>
#include <cstddef>
#include <utility>

namespace scanner {

inline constexpr std::size_t READ_BUFFER_SIZE = 64 * 1024;
inline constexpr int MAX_NESTED_READS = 16;

namespace read_buffer_detail {
// How many completions of buffered streams this thread is inside. Kept per
// thread, not per stream: a handler may destroy the stream it completes, and
// the count must still be restored afterwards.
inline thread_local int completions_in_progress = 0;
}  // namespace read_buffer_detail

template <class Next>
class ReadBufferedStream {
 public:
  using next_layer_type = Next;
  using executor_type = boost::beast::executor_type<Next>;

  template <class... Args>
  explicit ReadBufferedStream(Args&&... args) : next_(std::forward<Args>(args)...) {}

  Next& next_layer() noexcept { return next_; }
  const Next& next_layer() const noexcept { return next_; }
  executor_type get_executor() noexcept { return next_.get_executor(); }

  template <class ConstBuffers, class WriteToken>
  auto async_write_some(const ConstBuffers& buffers, WriteToken&& token) {
    return next_.async_write_some(buffers, std::forward<WriteToken>(token));
  }

  template <class MutableBuffers, class ReadToken>
  auto async_read_some(const MutableBuffers& buffers, ReadToken&& token) {
    return boost::asio::async_initiate<ReadToken, void(boost::system::error_code, std::size_t)>(
        [this](auto handler, const MutableBuffers& into) {
          ReadOp<MutableBuffers, std::decay_t<decltype(handler)>>(std::move(handler), *this, into);
        },
        token, buffers);
  }

 private:
  template <class MutableBuffers, class Handler>
  class ReadOp : public boost::beast::async_base<Handler, executor_type> {
   public:
    ReadOp(Handler&& handler, ReadBufferedStream& stream, const MutableBuffers& into)
        : boost::beast::async_base<Handler, executor_type>(std::move(handler),
                                                           stream.get_executor()),
          stream_(stream),
          into_(into) {
      using read_buffer_detail::completions_in_progress;
      // Closing the connection (say from a WebSocket control callback) ends
      // reading at once, as it would without the buffer.
      if (!boost::beast::get_lowest_layer(stream_.next_).socket().is_open())
        stream_.buffered_.clear();
      if (stream_.buffered_.size() == 0) {
        stream_.next_.async_read_some(stream_.buffered_.prepare(READ_BUFFER_SIZE),
                                      std::move(*this));
      } else if (completions_in_progress > 0 && completions_in_progress < MAX_NESTED_READS) {
        complete_from_buffer({});
      } else {
        boost::asio::post(
            stream_.get_executor(),
            boost::beast::bind_front_handler(std::move(*this), boost::system::error_code{}, 0));
      }
    }

    ReadOp(ReadOp&&) = default;

    // The read from the layer below, or the posted completion, is done.
    void operator()(boost::system::error_code error, std::size_t received) {
      stream_.buffered_.commit(received);
      complete_from_buffer(error);
    }

   private:
    void complete_from_buffer(boost::system::error_code error) {
      const std::size_t copied = boost::asio::buffer_copy(into_, stream_.buffered_.data());
      stream_.buffered_.consume(copied);
      ++read_buffer_detail::completions_in_progress;
      this->complete_now(error, copied);  // may destroy the stream
      --read_buffer_detail::completions_in_progress;
    }

    ReadBufferedStream& stream_;
    MutableBuffers into_;
  };

  Next next_;
  boost::beast::flat_static_buffer<READ_BUFFER_SIZE> buffered_;
};

// Closing a WebSocket ends with the layer under it: TCP's shutdown, or TLS's
// close_notify exchange and then TCP's. The WebSocket stream would wait for
// that without a limit, inside its read, while the server may never close its
// side; so the connection's owner does it itself once reading has ended, with
// a bound of its own, and here tearing down leaves the connection as it is.
template <class Next>
void teardown(boost::beast::role_type, ReadBufferedStream<Next>&,
              boost::system::error_code& error) {
  error = {};
}

template <class Next, class TeardownHandler>
void async_teardown(boost::beast::role_type, ReadBufferedStream<Next>& stream,
                    TeardownHandler&& handler) {
  boost::asio::post(stream.get_executor(),
                    boost::beast::bind_front_handler(std::forward<TeardownHandler>(handler),
                                                     boost::system::error_code{}));
}

}  // namespace scanner
