/*
 * Keeps one WebSocket link going on a thread of its own, over plain TCP or TLS. An attempt
 * resolves the host, connects, does the TLS handshake if the address asks for it, then the
 * WebSocket handshake, and settles into a read that re-arms itself after each message. A failure
 * at any of these steps goes through `lost`, which reports it and arms the retry timer. Once the
 * link is started, public calls reach the connection state by posting to the io_context, with
 * atomics for what other threads read, so there is no lock. Handlers carry the generation they
 * began under and return once it has moved on.
 */
#include "platform/cloud/WsTransport.h"

#include <atomic>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <optional>
#include <thread>
#include <variant>

namespace glimora::cloud {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

// One deadline for the TCP connect, the TLS handshake and the WebSocket handshake together:
// `connect` sets it once and no later step renews it. Name resolution comes earlier and is not
// counted.
constexpr auto CONNECT_TIMEOUT = std::chrono::seconds(10);
constexpr auto CLOSE_TIMEOUT = std::chrono::milliseconds(500);

bool validName(std::string_view name) {
  return !name.empty() && name.size() <= 100 &&
         name.find_first_not_of(
             "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_") ==
             std::string_view::npos;
}

using PlainWs = websocket::stream<beast::tcp_stream>;
using TlsWs = websocket::stream<beast::ssl_stream<beast::tcp_stream>>;

}  // namespace

bool WsAddress::looksLike(const std::string& url) {
  return url.rfind("ws://", 0) == 0 || url.rfind("wss://", 0) == 0;
}

rtdb::Result<WsAddress> WsAddress::parse(const std::string& url) {
  WsAddress a;
  a.text = url;
  std::string_view rest = url;
  if (rest.substr(0, 6) == "wss://") {
    a.tls = true;
    rest.remove_prefix(6);
  } else if (rest.substr(0, 5) == "ws://") {
    rest.remove_prefix(5);
  } else {
    return rtdb::Error{"database address \"" + url + "\" is not ws://HOST:PORT/NAME"};
  }
  auto slash = rest.find('/');
  if (slash == std::string_view::npos) {
    return rtdb::Error{"database address \"" + url + "\" names no database (ws://HOST:PORT/NAME)"};
  }
  std::string_view hostPort = rest.substr(0, slash);
  std::string_view name = rest.substr(slash + 1);
  if (!validName(name)) {
    return rtdb::Error{"invalid database address \"" + url +
                       "\": the name takes 1 to 100 letters, digits, \"-\" or \"_\""};
  }
  std::string_view host = hostPort, port = a.tls ? "443" : "80";
  if (!hostPort.empty() && hostPort.front() == '[') {
    auto close = hostPort.find(']');
    if (close == std::string_view::npos)
      return rtdb::Error{"invalid database address \"" + url + "\": unclosed ["};
    // Brackets keep the colons of an IPv6 host apart from the port's colon. For "[::1]:8443" the
    // bracket closes at index 4, so the host is "::1" and the port starts at index 6, "8443".
    host = hostPort.substr(1, close - 1);
    if (close + 1 < hostPort.size()) {
      if (hostPort[close + 1] != ':')
        return rtdb::Error{"invalid database address \"" + url + "\""};
      port = hostPort.substr(close + 2);
    }
  } else if (auto colon = hostPort.rfind(':'); colon != std::string_view::npos) {
    host = hostPort.substr(0, colon);
    port = hostPort.substr(colon + 1);
  }
  if (host.empty() || host.size() > 253 ||
      host.find_first_of(" /?#@\\") != std::string_view::npos) {
    return rtdb::Error{"invalid database address \"" + url + "\": bad host"};
  }
  // The order matters: the length and digit checks come first, so `std::stoi` sees at most 99999
  // and can neither throw nor overflow. The range test then leaves 1 to 65535.
  if (port.empty() || port.size() > 5 ||
      port.find_first_not_of("0123456789") != std::string_view::npos ||
      std::stoi(std::string(port)) > 65535 || std::stoi(std::string(port)) == 0) {
    return rtdb::Error{"invalid database address \"" + url + "\": bad port"};
  }
  a.host = host;
  a.port = port;
  a.database = name;
  return a;
}

struct WsTransport::Impl : std::enable_shared_from_this<WsTransport::Impl> {
  WsAddress address;
  Handlers handlers;
  Options options;
  net::io_context ioc;
  std::optional<ssl::context> tls;
  tcp::resolver resolver{ioc};
  net::steady_timer retry{ioc};
  std::variant<std::monostate, std::unique_ptr<PlainWs>, std::unique_ptr<TlsWs>> ws;
  beast::flat_buffer buffer;
  // Frames in sending order; while `writing` is true the front one belongs to the write in
  // progress.
  std::deque<std::string> out;
  bool writing = false;
  std::atomic<bool> open{false};
  std::atomic<bool> stopping{false};
  std::chrono::milliseconds backoff{0};
  std::uint64_t generation = 0;  // bumps per attempt, so late handlers of an old one do nothing
  std::thread thread;
  // Keeps `ioc.run()` from returning when no operation is pending; `stop` releases it so that the
  // thread can end.
  std::optional<net::executor_work_guard<net::io_context::executor_type>> work;

  template <class F>
  void withWs(F&& f) {
    if (auto* p = std::get_if<std::unique_ptr<PlainWs>>(&ws)) return f(**p);
    if (auto* t = std::get_if<std::unique_ptr<TlsWs>>(&ws)) return f(**t);
  }

  void attempt() {
    if (stopping) return;
    const std::uint64_t gen = ++generation;
    auto self = shared_from_this();
    resolver.async_resolve(
        address.host, address.port,
        [self, gen](beast::error_code ec, tcp::resolver::results_type results) {
          if (gen != self->generation) return;
          if (ec) return self->lost("cannot resolve " + self->address.host + ": " + ec.message());
          self->connect(gen, results);
        });
  }

  void connect(std::uint64_t gen, const tcp::resolver::results_type& results) {
    auto self = shared_from_this();
    auto onConnected = [self, gen](auto& stream) {
      // Requests are small frames, often several in a row: none may wait for an ACK.
      beast::error_code ignored;
      beast::get_lowest_layer(stream).socket().set_option(tcp::no_delay(true), ignored);
      stream.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
      stream.read_message_max(self->options.maxMessageBytes);
      std::string host = self->address.host + ":" + self->address.port;
      stream.async_handshake(host, "/" + self->address.database,
                             [self, gen, &stream](beast::error_code ec) {
                               if (gen != self->generation) return;
                               if (ec)
                                 return self->lost("WebSocket handshake with " +
                                                   self->address.text + " failed: " + ec.message());
                               // Without this the connect deadline would still stand and cut a
                               // working link ten seconds after connecting began.
                               beast::get_lowest_layer(stream).expires_never();
                               self->opened(gen);
                             });
    };
    if (!address.tls) {
      auto p = std::make_unique<PlainWs>(ioc);
      // The stream lives on the heap, so this reference stays good when the pointer moves into
      // `ws`. A later attempt replaces the stream, which is why handlers compare generations
      // before they touch it.
      PlainWs& s = *p;
      ws = std::move(p);
      beast::get_lowest_layer(s).expires_after(CONNECT_TIMEOUT);
      beast::get_lowest_layer(s).async_connect(
          results, [self, gen, &s, onConnected](beast::error_code ec, const tcp::endpoint&) {
            if (gen != self->generation) return;
            if (ec)
              return self->lost("cannot connect to " + self->address.text + ": " + ec.message());
            onConnected(s);
          });
      return;
    }
    auto p = std::make_unique<TlsWs>(ioc, *tls);
    TlsWs& s = *p;
    ws = std::move(p);
    // The name has to be set before the handshake, since a server that hosts several names uses it
    // to choose its certificate.
    if (!SSL_set_tlsext_host_name(s.next_layer().native_handle(), address.host.c_str())) {
      return lost("TLS: cannot set the server name");
    }
    s.next_layer().set_verify_callback(ssl::host_name_verification(address.host));
    beast::get_lowest_layer(s).expires_after(CONNECT_TIMEOUT);
    beast::get_lowest_layer(s).async_connect(
        results, [self, gen, &s, onConnected](beast::error_code ec, const tcp::endpoint&) {
          if (gen != self->generation) return;
          if (ec)
            return self->lost("cannot connect to " + self->address.text + ": " + ec.message());
          s.next_layer().async_handshake(
              ssl::stream_base::client, [self, gen, &s, onConnected](beast::error_code ec2) {
                if (gen != self->generation) return;
                if (ec2)
                  return self->lost("TLS handshake with " + self->address.text +
                                    " failed: " + ec2.message());
                onConnected(s);
              });
        });
  }

  void opened(std::uint64_t gen) {
    // Only a completed handshake resets the pause, so a server that accepts connections but
    // refuses the handshake still meets growing pauses.
    backoff = std::chrono::milliseconds(0);
    open = true;
    if (handlers.onOpen) handlers.onOpen();
    read(gen);
  }

  void read(std::uint64_t gen) {
    auto self = shared_from_this();
    withWs([&](auto& s) {
      s.async_read(buffer, [self, gen](beast::error_code ec, std::size_t) {
        if (gen != self->generation) return;
        if (ec) return self->lost("connection to " + self->address.text + " lost: " + ec.message());
        std::string text = beast::buffers_to_string(self->buffer.data());
        self->buffer.consume(self->buffer.size());
        if (self->handlers.onMessage) self->handlers.onMessage(std::move(text));
        self->read(gen);
      });
    });
  }

  // Beast allows one outstanding write per stream, so `writing` holds further frames back and the
  // completion handler sends the next. The frame is popped only after its write completes because
  // `net::buffer` refers to the string without copying it; a `push_back` on the deque leaves that
  // string in place.
  void write() {
    if (writing || out.empty() || !open) return;
    writing = true;
    auto self = shared_from_this();
    const std::uint64_t gen = generation;
    withWs([&](auto& s) {
      s.text(true);
      s.async_write(net::buffer(out.front()), [self, gen](beast::error_code ec, std::size_t) {
        if (gen != self->generation) return;
        self->writing = false;
        if (ec) return self->lost("connection to " + self->address.text + " lost: " + ec.message());
        self->out.pop_front();
        self->write();
      });
    });
  }

  void lost(const std::string& why) {
    bool wasOpen = open.exchange(false);
    // This must come before the socket is closed: the aborted read and write complete with errors,
    // and under the old generation each would call `lost` again and arm another retry.
    ++generation;
    writing = false;
    // Frames not yet written are dropped, not carried over to the next connection.
    out.clear();
    // Closing the socket ends the old attempt's operations; their handlers see a newer
    // generation and do nothing.
    withWs([](auto& s) {
      beast::error_code ignored;
      beast::get_lowest_layer(s).socket().close(ignored);
    });
    buffer.consume(buffer.size());
    (void)wasOpen;
    // This also runs for an attempt that never opened, so `onClose` can come several times in a
    // row with no `onOpen` between.
    if (handlers.onClose) handlers.onClose(why);
    if (stopping) return;
    // With the default options the pauses run 50, 100, 200, 400, 800, 1600, 3200 and then 5000 ms,
    // where they stay until a link opens.
    backoff = backoff.count() == 0 ? options.minBackoff : std::min(backoff * 2, options.maxBackoff);
    retry.expires_after(backoff);
    auto self = shared_from_this();
    retry.async_wait([self](beast::error_code ec) {
      if (ec) return;
      // The old stream's handlers must have run before it goes: post the new attempt after them.
      net::post(self->ioc, [self] { self->attempt(); });
    });
  }
};

WsTransport::WsTransport(WsAddress address, Handlers handlers, Options options)
    : impl_(std::make_shared<Impl>()) {
  impl_->address = std::move(address);
  impl_->handlers = std::move(handlers);
  impl_->options = std::move(options);
  if (impl_->address.tls) {
    impl_->tls.emplace(ssl::context::tls_client);
    impl_->tls->set_default_verify_paths();
    if (!impl_->options.caFile.empty()) {
      beast::error_code ec;
      impl_->tls->load_verify_file(impl_->options.caFile, ec);
    }
    // Makes a failed certificate check end the handshake; a client context that does not verify
    // its peer would carry on regardless.
    impl_->tls->set_verify_mode(ssl::verify_peer);
  }
}

WsTransport::~WsTransport() {
  stop();
}

void WsTransport::start() {
  auto impl = impl_;
  impl->work.emplace(net::make_work_guard(impl->ioc));
  net::post(impl->ioc, [impl] { impl->attempt(); });
  impl->thread = std::thread([impl] { impl->ioc.run(); });
}

void WsTransport::stop() {
  auto& im = *impl_;
  // The flag is raised before anything is posted, so an attempt or retry already queued on the
  // link's thread sees it and starts nothing new.
  if (im.stopping.exchange(true)) return;
  if (!im.thread.joinable()) return;
  auto impl = impl_;
  net::post(im.ioc, [impl] {
    impl->retry.cancel();
    impl->resolver.cancel();
    const bool wasOpen = impl->open.exchange(false);
    // The pending read ends when the link closes; with the generation moved on, its handler
    // neither calls `onClose` nor arms a retry.
    ++impl->generation;
    impl->work.reset();
    auto closeSocket = [impl] {
      impl->withWs([](auto& s) {
        beast::error_code ignored;
        beast::get_lowest_layer(s).socket().close(ignored);
      });
    };
    if (!wasOpen) return closeSocket();
    // A close frame, so the server knows the client left on purpose; its answer is waited for
    // a moment at most.
    impl->retry.expires_after(CLOSE_TIMEOUT);
    // The error code is ignored on purpose: the timer running out and its cancellation by the
    // answered close both lead to closing the socket.
    impl->retry.async_wait([closeSocket](beast::error_code) { closeSocket(); });
    impl->withWs([&](auto& s) {
      s.async_close(websocket::close_code::normal,
                    [impl](beast::error_code) { impl->retry.cancel(); });
    });
  });
  // With the close answered (or given up on), the socket closed and the guard gone, the loop
  // runs out of work.
  im.thread.join();
}

bool WsTransport::send(std::string text) {
  if (!impl_->open || impl_->stopping) return false;
  auto impl = impl_;
  net::post(impl->ioc, [impl, text = std::move(text)]() mutable {
    // The link may have dropped between the caller's check and this task, and then the frame is
    // discarded. A true result from `send` therefore means accepted, not delivered.
    if (!impl->open) return;
    impl->out.push_back(std::move(text));
    impl->write();
  });
  return true;
}

bool WsTransport::isOpen() const {
  return impl_->open;
}

}  // namespace glimora::cloud
