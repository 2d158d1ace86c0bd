#include "server/Server.h"

#include <algorithm>
#include <array>
#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace glimora::server {
namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;

constexpr auto HANDSHAKE_TIMEOUT = std::chrono::seconds(30);

// The work posted to the connections of one io thread, from any thread: a burst (the
// listeners of one write, the acknowledgements of one commit) wakes the thread once and runs
// in one handler, in posting order. Work posted after the server stops is dropped, so nothing
// reaches an io_context on its way out.
class Inbox : public std::enable_shared_from_this<Inbox> {
 public:
  explicit Inbox(net::io_context& ioc) : exec_(ioc.get_executor()) {}

  // The flag test and the `net::post` share one critical section, so once `close` has returned no
  // caller can touch `exec_` any more. That matters because sessions and callbacks share ownership
  // of the inbox, which can therefore outlive the io_context. While a drain is pending, later
  // calls just append: three posts in a row cost one wakeup.
  void post(std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    if (!open_) return;
    queue_.push_back(std::move(fn));
    if (scheduled_) return;
    scheduled_ = true;
    net::post(exec_, [self = shared_from_this()] { self->drain(); });
  }

  // Stops new work; functions queued earlier still run if the io thread reaches their drain.
  void close() {
    std::lock_guard lock(mutex_);
    open_ = false;
  }

 private:
  // Swaps the queue out under the lock and runs it unlocked, so a function may itself call `post`
  // without deadlocking. `scheduled_` is cleared before the functions run, so such a post
  // schedules another drain instead of being stranded in `queue_`.
  void drain() {
    {
      std::lock_guard lock(mutex_);
      running_.swap(queue_);
      scheduled_ = false;
    }
    for (auto& fn : running_)
      fn();
    // Leaves `running_` empty for the next swap, which hands it to `queue_`; otherwise functions
    // that already ran would be queued again.
    running_.clear();
  }

  net::io_context::executor_type exec_;
  std::mutex mutex_;
  std::vector<std::function<void()>> queue_;
  std::vector<std::function<void()>> running_;  // the io thread's only
  bool scheduled_ = false;
  bool open_ = true;
};

// One io_context run by one thread: its connections need no strand.
struct IoThread {
  net::io_context ioc{1};
  // Keeps `ioc.run()` from returning while the thread has no connection to serve. `Server::stop`
  // resets it.
  net::executor_work_guard<net::io_context::executor_type> work = net::make_work_guard(ioc);
  std::shared_ptr<Inbox> inbox = std::make_shared<Inbox>(ioc);
  // Must be joined before this struct is destroyed, since destroying a joinable `std::thread`
  // terminates the process.
  std::thread thread;
};

constexpr int MAX_DEFAULT_THREADS = 8;

// Plain ws:// runs on the bare socket, bound to its io_context: no timer or type-erased
// executor on every read and write (the HTTP request's time limit is a timer of its own).
using PlainSocket = net::basic_stream_socket<tcp, net::io_context::executor_type>;

}  // namespace

// What the server can do to a live session when it stops.
struct SessionBase {
  virtual ~SessionBase() = default;
  // Says goodbye with a close frame where it can.
  virtual void abort() = 0;
  // Closes the socket.
  virtual void kill() = 0;
};

struct Server::Impl {
  ServerOptions options;
  std::shared_ptr<const ServerContext> ctx;
  std::optional<ssl::context> tls;
  // Raised in the session constructor and lowered at the end of its destructor, so it also counts
  // connections still in their handshake.
  std::atomic<std::size_t> connections{0};
  // The port really bound, filled in by `start`; it differs from `options.port` when that is 0.
  std::uint16_t port = 0;
  bool running = false;
  std::mutex sessionsMutex;
  // Weak, so the list never keeps a finished session alive. Guarded by `sessionsMutex`, because
  // sessions register from the acceptor's thread while `stop` reads the list from its caller's.
  std::vector<std::weak_ptr<SessionBase>> sessions;
  // Last: destroyed first, with the handlers (and sessions) still queued on them.
  std::vector<std::unique_ptr<IoThread>> io;
  std::size_t nextIo = 0;  // the acceptor's thread only
  // Bound to the io_context of `io[0]`. Being declared after `io`, it is destroyed before that
  // context.
  std::optional<tcp::acceptor> acceptor;

  void log(const std::string& line) const {
    if (ctx->log) ctx->log(line);
  }
  void accept();
};

namespace {

template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
 public:
  // Selects the branches at compile time, because the two stream types reach their socket and
  // their time limits in different ways.
  static constexpr bool TLS = !std::is_same_v<Stream, PlainSocket>;

  template <class Socket, class... Args>
  Session(Server::Impl& server, std::shared_ptr<Inbox> inbox, Socket&& accepted, Args&&... args)
      : server_(server),
        inbox_(std::move(inbox)),
        ws_(std::forward<Socket>(accepted), std::forward<Args>(args)...) {
    // Counted at construction, on the acceptor's thread, so the limit check for the next accepted
    // socket already includes this one.
    ++server_.connections;
    beast::error_code ec;
    // Replies and changes are small frames that must go out at once.
    socket().set_option(tcp::no_delay(true), ec);
    // The lookup fails when the client has already gone; the session then goes by "?" in the log.
    auto ep = socket().remote_endpoint(ec);
    peer_ = ec ? std::string("?") : ep.address().to_string() + ":" + std::to_string(ep.port());
  }

  ~Session() {
    // `conn_` is set once a request has passed the checks in `upgrade`. A session turned away
    // earlier was logged by `refuse` and gets no "closed" line.
    if (conn_) {
      conn_->close();
      server_.log("connection " + std::to_string(conn_->id()) + " (" + peer_ + "): closed" +
                  (reason_.empty() ? std::string() : " (" + reason_ + ")"));
    }
    // Comes last because `stop` watches this counter: at zero, no session destructor still has
    // logging or connection work to do.
    --server_.connections;
  }

  // Separate from the constructor because `weak_from_this` and `shared_from_this` work only once a
  // shared pointer owns the session. Expired entries are swept here, so the list doesn't grow with
  // every connection ever made. The dispatch moves the work from the acceptor's thread to this
  // session's own.
  void run() {
    {
      std::lock_guard lock(server_.sessionsMutex);
      std::erase_if(server_.sessions, [](const auto& w) { return w.expired(); });
      server_.sessions.push_back(this->weak_from_this());
    }
    net::dispatch(ws_.get_executor(), [self = this->shared_from_this()] { self->begin(); });
  }

  void abort() override {
    net::post(ws_.get_executor(), [self = this->shared_from_this()] {
      self->reason_ = "the server stops";
      if (self->accepting_ && !self->closed_) {
        // The handshake's answer is on its way: the close frame follows it.
        self->closeCode_ = websocket::close_code::going_away;
        self->closing_ = true;
        return;
      }
      if (self->open_ && !self->closed_) {
        // A close frame, so the client knows the server went away on purpose (after the frame
        // being written, if any; nothing else queued is sent); the server closes the sockets
        // that are left when it stops waiting.
        self->closeCode_ = websocket::close_code::going_away;
        self->closing_ = true;
        if (self->writing_) {
          while (self->out_.size() > 1)
            self->out_.pop_back();
          return;
        }
        self->doClose();
        return;
      }
      self->closed_ = true;
      beast::error_code ignored;
      self->socket().close(ignored);
    });
  }

  // Closing the socket makes pending operations complete with an error, and their handlers then
  // release their references to the session.
  void kill() override {
    net::post(ws_.get_executor(), [self = this->shared_from_this()] {
      self->closed_ = true;
      beast::error_code ignored;
      self->socket().close(ignored);
    });
  }

 private:
  auto& socket() {
    if constexpr (TLS) {
      return beast::get_lowest_layer(ws_).socket();
    } else {
      return ws_.next_layer();
    }
  }

  // Puts one 30 second limit on everything up to the parsed upgrade request. With TLS the limit
  // sits on the TCP stream and isn't renewed between the TLS handshake and the request, so both
  // share it. A bare socket has no such limit, so a timer closes it, which fails the pending read.
  // The timer holds a weak pointer so that it doesn't keep a refused session alive until it fires.
  void begin() {
    if constexpr (TLS) {
      beast::get_lowest_layer(ws_).expires_after(HANDSHAKE_TIMEOUT);
    } else {
      timer_.expires_after(HANDSHAKE_TIMEOUT);
      timer_.async_wait([weak = this->weak_from_this()](beast::error_code ec) {
        auto self = weak.lock();
        if (ec || !self) return;
        beast::error_code ignored;
        self->socket().close(ignored);
      });
    }
    if constexpr (TLS) {
      ws_.next_layer().async_handshake(
          ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
            if (ec) return self->refuse("TLS handshake failed: " + ec.message());
            self->readRequest();
          });
    } else {
      readRequest();
    }
  }

  // Just writes the log line. The session ends because its caller starts no further operation, or
  // starts only the write in `respond`.
  void refuse(const std::string& why) {
    server_.log("connection from " + peer_ + " refused: " + why);
  }

  // Reads the request itself instead of leaving it to the WebSocket stream, so that `upgrade` can
  // look at the target and answer with a plain HTTP status. A request over either limit fails the
  // read and is refused without a response.
  void readRequest() {
    parser_.emplace();
    parser_->body_limit(4096);
    parser_->header_limit(8192);
    http::async_read(ws_.next_layer(), buffer_, *parser_,
                     [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                       if (ec) return self->refuse("bad handshake request: " + ec.message());
                       self->upgrade(self->parser_->release());
                     });
  }

  void respond(http::status status, std::string body) {
    // Shared with the completion handler because the write refers to the response until it
    // finishes. 11 means HTTP/1.1.
    auto res = std::make_shared<http::response<http::string_body>>(status, 11);
    res->set(http::field::content_type, "text/plain");
    res->set(http::field::connection, "close");
    res->body() = std::move(body);
    // Sets the Content-Length from the body, so it has to follow the body assignment.
    res->prepare_payload();
    http::async_write(ws_.next_layer(), *res,
                      [self = this->shared_from_this(), res](beast::error_code, std::size_t) {
                        beast::error_code ignored;
                        self->socket().shutdown(tcp::socket::shutdown_both, ignored);
                      });
  }

  void upgrade(http::request<http::string_body> req) {
    if (!websocket::is_upgrade(req)) {
      refuse("not a WebSocket upgrade");
      return respond(http::status::bad_request, "this server speaks WebSocket only\n");
    }
    std::string target(req.target());
    if (auto q = target.find('?'); q != std::string::npos) target.resize(q);
    std::string name = target.size() > 1 ? target.substr(1) : std::string();
    auto store = server_.ctx->backend->find(name);
    if (!store) {
      std::string served;
      for (const auto& n : server_.ctx->backend->names())
        served += (served.empty() ? "" : ", ") + n;
      refuse("no database \"" + name + "\"");
      return respond(http::status::not_found,
                     "no database \"" + name + "\" here (served: " + served + ")\n");
    }
    if (server_.connections > server_.ctx->limits.maxConnections) {
      refuse("over the limit of " + std::to_string(server_.ctx->limits.maxConnections) +
             " connections");
      return respond(http::status::service_unavailable, "too many connections\n");
    }
    if constexpr (TLS) {
      beast::get_lowest_layer(ws_).expires_never();
    } else {
      timer_.cancel();
    }
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(server_.ctx->limits.maxMessageBytes);
    ws_.auto_fragment(false);
    std::weak_ptr<Session> weak = this->shared_from_this();
    Connection::Post post = [inbox = inbox_](std::function<void()> fn) {
      inbox->post(std::move(fn));
    };
    Connection::Write write = [weak](Frame frame) {
      if (auto s = weak.lock()) s->send(std::move(frame));
    };
    conn_ = std::make_shared<Connection>(server_.ctx, name, store, peer_, post, write);
    conn_->setCut([weak] {
      if (auto s = weak.lock()) s->cut();
    });
    // The timer runs on this io thread, the connection's sequence.
    conn_->setSchedule([weak](std::chrono::seconds delay, std::function<void()> fn) {
      auto s = weak.lock();
      if (!s) return;
      s->later_.expires_after(delay);
      s->later_.async_wait([fn = std::move(fn)](beast::error_code ec) {
        if (!ec) fn();
      });
    });
    // A reader too slow for its own bound or the server's, found on any thread.
    conn_->outbox()->cut = [weak, exec = ws_.get_executor()](const std::string& why) {
      net::post(exec, [weak, why] {
        if (auto s = weak.lock()) s->cutSlow(why);
      });
    };
    server_.ctx->outgoing->enroll(conn_->outbox());
    accepting_ = true;
    ws_.async_accept(req, [self = this->shared_from_this(), name](beast::error_code ec) {
      self->accepting_ = false;
      if (ec) {
        self->reason_ = "handshake: " + ec.message();
        return;
      }
      self->open_ = true;
      if (self->closing_) return self->doClose();  // the server stopped meanwhile
      self->server_.log("connection " + std::to_string(self->conn_->id()) + " (" + self->peer_ +
                        "): opened to " + name);
      self->conn_->start();
      self->read();
    });
  }

  // One read is outstanding at a time, and the next starts after the message was handled, so
  // messages are processed in arrival order.
  void read() {
    ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      self->onRead(ec);
    });
  }

  void onRead(beast::error_code ec) {
    if (ec) {
      // The server closed it on purpose (a slow reader, a cut): that reason stands, not the
      // aborted read's.
      if (!reason_.empty()) return;
      if (ec == websocket::error::closed) {
        reason_ = "by the client";
      } else if (ec == websocket::error::message_too_big) {
        reason_ = "message over " + std::to_string(server_.ctx->limits.maxMessageBytes) + " bytes";
      } else {
        reason_ = ec.message();
      }
      return;
    }
    if (!ws_.got_text()) {
      buffer_.consume(buffer_.size());
      closeAfterWrites("bad_message", "binary frames are not part of the protocol");
      return;
    }
    std::string text = beast::buffers_to_string(buffer_.data());
    buffer_.consume(buffer_.size());
    if (!conn_->onMessage(text)) {
      reason_ = "bad message";
      closing_ = true;
      if (!writing_) doClose();
      return;
    }
    // A client that does not read its answers is not read from either until it catches up:
    // its requests wait in its socket, not in the server's memory.
    if (conn_->outbox()->queued > pauseAbove()) {
      readPaused_ = true;
      return waitToRead();
    }
    read();
  }

  std::size_t pauseAbove() const { return server_.ctx->limits.maxQueuedBytes / 4; }

  // While reading is paused: looks again now and then (the timer keeps the session alive).
  void waitToRead() {
    pauseTimer_.expires_after(std::chrono::milliseconds(20));
    pauseTimer_.async_wait([self = this->shared_from_this()](beast::error_code) {
      if (self->closed_ || self->closing_) return;
      if (self->conn_->outbox()->queued > self->pauseAbove() / 2) return self->waitToRead();
      self->readPaused_ = false;
      self->read();
    });
  }

  // Queues the error frame before setting `closing_`, so the client can read why it is being
  // dropped ahead of the close frame.
  void closeAfterWrites(const char* code, const std::string& message) {
    send(Frame(nlohmann::json{{"ev", "error"}, {"code", code}, {"message", message}}.dump()));
    server_.log("connection " + std::to_string(conn_->id()) + " (" + peer_ + "): closed: " + code +
                ": " + message);
    reason_ = code;
    closing_ = true;
    if (!writing_) doClose();
  }

  void send(Frame frame) {
    if (closed_ || closing_) return;
    if (!frame.charge) {
      // Replies and the like, made here: counted as they are queued (a change's frames were
      // counted when they were made).
      const auto& box = conn_->outbox();
      const auto& budget = server_.ctx->outgoing;
      const std::size_t wire = frame.size();
      const std::size_t held = frame.ownBytes();
      if (!budget->charge(box, wire, held, server_.ctx->limits)) return;  // being cut
      frame.charge = std::make_shared<const Charge>(box, budget, wire, held);
    }
    out_.push_back(std::move(frame));
    if (!writing_) doWrite();
  }

  // Drops a reader that is too far behind, and what waits for it.
  void cutSlow(const std::string& why) {
    if (closed_) return;
    reason_ = why;
    closed_ = true;
    while (out_.size() > (writing_ ? 1u : 0u))
      out_.pop_back();
    beast::error_code ignored;
    socket().close(ignored);
  }

  void doWrite() {
    writing_ = true;
    ws_.text(true);
    const Frame& f = out_.front();
    std::array<net::const_buffer, 3> parts{net::buffer(f.head),
                                           f.body ? net::buffer(*f.body) : net::const_buffer(),
                                           net::buffer(f.tail.data(), f.tail.size())};
    ws_.async_write(parts, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      self->out_.pop_front();
      self->writing_ = false;
      if (ec) {
        self->closed_ = true;
        return;
      }

      if (!self->out_.empty()) return self->doWrite();
      if (self->closing_) self->doClose();
    });
  }

  // Drops the socket at once: what is queued is not sent.
  void cut() {
    if (closed_) return;
    reason_ = "cut";
    closed_ = true;
    beast::error_code ignored;
    socket().close(ignored);
  }

  void doClose() {
    if (closed_) return;
    closed_ = true;
    ws_.async_close(closeCode_, [self = this->shared_from_this()](beast::error_code) {});
  }

  Server::Impl& server_;
  std::shared_ptr<Inbox> inbox_;
  websocket::stream<Stream> ws_;
  net::steady_timer timer_{ws_.get_executor()};  // plain: the HTTP request's time limit
  net::steady_timer later_{ws_.get_executor()};  // the connection's scheduled work
  net::steady_timer pauseTimer_{ws_.get_executor()};
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<Connection> conn_;
  std::string peer_;
  std::string reason_;
  std::deque<Frame> out_;
  bool accepting_ = false;  // the WebSocket handshake's answer is being written
  bool open_ = false;       // the WebSocket handshake is done
  bool writing_ = false;
  bool readPaused_ = false;  // too much waits for the client: its requests are not read
  bool closing_ = false;
  bool closed_ = false;
  // The code of the close frame: a refused client's, or the stopping server's.
  websocket::close_code closeCode_ = websocket::close_code::policy_error;
};

}  // namespace

// Arms a single accept, and the handler arms the next, so the loop ends when closing the acceptor
// yields `operation_aborted`. The new socket is bound to the chosen thread's io_context, while the
// handler runs on the acceptor's. With three threads the targets go 0, 1, 2, 0.
void Server::Impl::accept() {
  IoThread& target = *io[nextIo];
  nextIo = (nextIo + 1) % io.size();
  auto inbox = target.inbox;
  // Whether a new connection may stay; false when it was closed.
  auto admit = [this](beast::error_code ec, auto& socket) {
    if (ec) {
      if (ec != net::error::operation_aborted) log("accept failed: " + ec.message());
      return false;
    }
    // The new socket is not counted yet, hence `>=`: with a limit of 100 and 100 live sessions,
    // this one is closed.
    if (connections >= ctx->limits.maxConnections) {
      beast::error_code ignored;
      auto ep = socket.remote_endpoint(ignored);
      log("connection from " + ep.address().to_string() + " refused: over the limit of " +
          std::to_string(ctx->limits.maxConnections) + " connections");
      socket.close(ignored);
      return false;
    }
    return true;
  };
  if (tls) {
    acceptor->async_accept(target.ioc,
                           [this, inbox, admit](beast::error_code ec, tcp::socket socket) {
                             if (ec == net::error::operation_aborted) return;
                             if (admit(ec, socket)) {
                               std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(
                                   *this, inbox, std::move(socket), *tls)
                                   ->run();
                             }
                             accept();
                           });
    return;
  }
  // The accept writes into this socket, so the handler shares it to keep it alive until it is
  // moved into a session.
  auto peer = std::make_shared<PlainSocket>(target.ioc.get_executor());
  acceptor->async_accept(*peer, [this, inbox, admit, peer](beast::error_code ec) {
    if (ec == net::error::operation_aborted) return;
    if (admit(ec, *peer)) {
      std::make_shared<Session<PlainSocket>>(*this, inbox, std::move(*peer))->run();
    }
    accept();
  });
}

Server::Server(ServerOptions options, std::shared_ptr<const ServerContext> context)
    : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
  impl_->ctx = std::move(context);
}

Server::~Server() {
  stop();
}

rtdb::Status Server::start() {
  auto& im = *impl_;
  beast::error_code ec;
  // Parses numeric addresses and does no name lookup, so "localhost" is rejected.
  auto address = net::ip::make_address(im.options.host, ec);
  if (ec) return rtdb::Error{"cannot listen on \"" + im.options.host + "\": not an IP address"};
  bool haveCert = !im.options.certificateFile.empty();
  bool haveKey = !im.options.keyFile.empty();
  if (haveCert != haveKey) {
    return rtdb::Error{"TLS needs both a certificate file and a key file"};
  }
  if (haveCert) {
    // The SSL context reports unreadable or mismatched files by throwing; this turns that into a
    // returned error and drops the half-configured context.
    try {
      im.tls.emplace(ssl::context::tls_server);
      im.tls->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                          ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                          ssl::context::no_tlsv1_1);
      im.tls->use_certificate_chain_file(im.options.certificateFile.string());
      im.tls->use_private_key_file(im.options.keyFile.string(), ssl::context::pem);
    } catch (const std::exception& e) {
      im.tls.reset();
      return rtdb::Error{"TLS certificate " + im.options.certificateFile.string() + " or key " +
                         im.options.keyFile.string() + ": " + e.what()};
    }
  } else if (!address.is_loopback()) {
    return rtdb::Error{"refusing to serve plain ws:// on " + im.options.host +
                       ", which is not a loopback address: set a TLS certificate and key"};
  }
  int threads = im.options.threads;
  if (threads <= 0) {
    // `hardware_concurrency` may return 0 when the count is unknown, which becomes 1; 16 cores
    // give 8.
    threads =
        std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, MAX_DEFAULT_THREADS);
  }
  im.io.clear();
  for (int i = 0; i < threads; ++i)
    im.io.push_back(std::make_unique<IoThread>());
  tcp::endpoint endpoint(address, im.options.port);
  im.acceptor.emplace(im.io[0]->ioc);
  // Each step runs only if the previous ones succeeded, so `ec` keeps the first failure for the
  // message below.
  im.acceptor->open(endpoint.protocol(), ec);
  if (!ec) im.acceptor->set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) im.acceptor->bind(endpoint, ec);
  if (!ec) im.acceptor->listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    // The acceptor goes first, since it is bound to a context that `io` owns.
    im.acceptor.reset();
    im.io.clear();
    return rtdb::Error{"cannot listen on " + im.options.host + ":" +
                       std::to_string(im.options.port) + ": " + ec.message()};
  }
  im.port = im.acceptor->local_endpoint().port();
  // Runs before any io thread exists, so it can use `nextIo` without a lock.
  im.accept();
  im.running = true;
  for (auto& t : im.io)
    t->thread = std::thread([&ioc = t->ioc] { ioc.run(); });
  return rtdb::Status::ok();
}

// Does nothing unless a `start` succeeded, so an explicit call followed by the destructor's is
// fine.
void Server::stop() {
  auto& im = *impl_;
  if (!im.running) return;
  im.running = false;
  for (auto& t : im.io)
    t->inbox->close();
  // The acceptor is used by the first io thread, so it is closed there rather than from this one.
  net::post(im.io[0]->ioc, [&im] {
    beast::error_code ignored;
    im.acceptor->close(ignored);
  });
  // Strong copies taken under the lock, so the sessions can be told to stop after it is released.
  std::vector<std::shared_ptr<SessionBase>> live;
  {
    std::lock_guard lock(im.sessionsMutex);
    for (auto& w : im.sessions) {
      if (auto s = w.lock()) live.push_back(std::move(s));
    }
    im.sessions.clear();
  }
  for (auto& s : live)
    s->abort();
  // Let the sessions finish on the io threads before they stop: the clients' answers to the
  // close frames, then whatever is left is cut off.
  auto waitClosed = [&](std::chrono::milliseconds most) {
    auto deadline = std::chrono::steady_clock::now() + most;
    while (im.connections > 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
  waitClosed(std::chrono::milliseconds(1000));
  for (auto& s : live)
    s->kill();
  // These references would keep the sessions alive and the count above zero, so they go before the
  // second wait.
  live.clear();
  waitClosed(std::chrono::milliseconds(1000));
  // Every context is told to stop before any thread is joined, so the threads wind down side by
  // side.
  for (auto& t : im.io) {
    t->work.reset();
    t->ioc.stop();
  }
  for (auto& t : im.io)
    t->thread.join();
}

std::uint16_t Server::port() const {
  return impl_->port;
}

std::string Server::address() const {
  // An IPv6 address goes in brackets, as in any URL ("ws://[::1]:9700").
  const std::string& host = impl_->options.host;
  const bool v6 = host.find(':') != std::string::npos && !host.starts_with('[');
  return std::string(impl_->tls ? "wss://" : "ws://") + (v6 ? "[" + host + "]" : host) + ":" +
         std::to_string(impl_->port);
}

std::size_t Server::connectionCount() const {
  return impl_->connections;
}

}  // namespace glimora::server
