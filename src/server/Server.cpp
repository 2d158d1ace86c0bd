#include "server/Server.h"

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

// Work handed to the io threads from elsewhere (the store's writer thread) is dropped once the
// server stops, so nothing reaches an io_context on its way out.
struct Gate {
  std::mutex mutex;
  bool open = true;
};

}  // namespace

// What the server can do to a live session when it stops.
struct SessionBase {
  virtual ~SessionBase() = default;
  virtual void abort() = 0;
};

struct Server::Impl {
  ServerOptions options;
  std::shared_ptr<const ServerContext> ctx;
  std::optional<ssl::context> tls;
  std::shared_ptr<Gate> gate = std::make_shared<Gate>();
  std::atomic<std::size_t> connections{0};
  std::uint16_t port = 0;
  bool running = false;
  std::vector<std::thread> threads;
  std::mutex sessionsMutex;
  std::vector<std::weak_ptr<SessionBase>> sessions;
  // Last: destroyed first, with the handlers (and sessions) still queued on it.
  net::io_context ioc;
  tcp::acceptor acceptor{ioc};

  void log(const std::string& line) const {
    if (ctx->log) ctx->log(line);
  }
  void accept();
};

namespace {

template <class Stream>
class Session : public SessionBase, public std::enable_shared_from_this<Session<Stream>> {
 public:
  static constexpr bool TLS = !std::is_same_v<Stream, beast::tcp_stream>;

  template <class... Args>
  Session(Server::Impl& server, tcp::socket&& socket, Args&&... args)
      : server_(server), ws_(std::move(socket), std::forward<Args>(args)...) {
    ++server_.connections;
    beast::error_code ec;
    auto ep = beast::get_lowest_layer(ws_).socket().remote_endpoint(ec);
    peer_ = ec ? std::string("?") : ep.address().to_string() + ":" + std::to_string(ep.port());
  }

  ~Session() {
    if (conn_) {
      conn_->close();
      server_.log("connection " + std::to_string(conn_->id()) + " (" + peer_ + "): closed" +
                  (reason_.empty() ? std::string() : " (" + reason_ + ")"));
    }
    --server_.connections;
  }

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
      self->closed_ = true;
      beast::error_code ignored;
      beast::get_lowest_layer(self->ws_).socket().close(ignored);
    });
  }

 private:
  void begin() {
    beast::get_lowest_layer(ws_).expires_after(HANDSHAKE_TIMEOUT);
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

  void refuse(const std::string& why) {
    server_.log("connection from " + peer_ + " refused: " + why);
  }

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
    auto res = std::make_shared<http::response<http::string_body>>(status, 11);
    res->set(http::field::content_type, "text/plain");
    res->set(http::field::connection, "close");
    res->body() = std::move(body);
    res->prepare_payload();
    http::async_write(ws_.next_layer(), *res,
                      [self = this->shared_from_this(), res](beast::error_code, std::size_t) {
                        beast::error_code ignored;
                        beast::get_lowest_layer(self->ws_).socket().shutdown(
                            tcp::socket::shutdown_both, ignored);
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
    beast::get_lowest_layer(ws_).expires_never();
    ws_.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    ws_.read_message_max(server_.ctx->limits.maxMessageBytes);
    ws_.auto_fragment(false);
    std::weak_ptr<Session> weak = this->shared_from_this();
    auto exec = ws_.get_executor();
    auto gate = server_.gate;
    Connection::Post post = [exec, gate](std::function<void()> fn) {
      std::lock_guard lock(gate->mutex);
      if (gate->open) net::post(exec, std::move(fn));
    };
    Connection::Write write = [weak](std::string text) {
      if (auto s = weak.lock()) s->send(std::move(text));
    };
    conn_ = std::make_shared<Connection>(server_.ctx, name, store, peer_, post, write);
    ws_.async_accept(req, [self = this->shared_from_this(), name](beast::error_code ec) {
      if (ec) {
        self->reason_ = "handshake: " + ec.message();
        return;
      }
      self->server_.log("connection " + std::to_string(self->conn_->id()) + " (" + self->peer_ +
                        "): opened to " + name);
      self->conn_->start();
      self->read();
    });
  }

  void read() {
    ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
      self->onRead(ec);
    });
  }

  void onRead(beast::error_code ec) {
    if (ec) {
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
    read();
  }

  void closeAfterWrites(const char* code, const std::string& message) {
    send(nlohmann::json{{"ev", "error"}, {"code", code}, {"message", message}}.dump());
    server_.log("connection " + std::to_string(conn_->id()) + " (" + peer_ + "): closed: " + code +
                ": " + message);
    reason_ = code;
    closing_ = true;
    if (!writing_) doClose();
  }

  void send(std::string text) {
    if (closed_) return;
    queued_ += text.size();
    if (queued_ > server_.ctx->limits.maxQueuedBytes) {
      reason_ = "the client reads too slowly (over " +
                std::to_string(server_.ctx->limits.maxQueuedBytes) + " bytes waiting)";
      closed_ = true;
      beast::error_code ignored;
      beast::get_lowest_layer(ws_).socket().close(ignored);
      return;
    }
    out_.push_back(std::move(text));
    if (!writing_) doWrite();
  }

  void doWrite() {
    writing_ = true;
    ws_.text(true);
    ws_.async_write(net::buffer(out_.front()),
                    [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
                      self->queued_ -= self->out_.front().size();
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

  void doClose() {
    if (closed_) return;
    closed_ = true;
    ws_.async_close(websocket::close_code::policy_error,
                    [self = this->shared_from_this()](beast::error_code) {});
  }

  Server::Impl& server_;
  websocket::stream<Stream> ws_;
  beast::flat_buffer buffer_;
  std::optional<http::request_parser<http::string_body>> parser_;
  std::shared_ptr<Connection> conn_;
  std::string peer_;
  std::string reason_;
  std::deque<std::string> out_;
  std::size_t queued_ = 0;
  bool writing_ = false;
  bool closing_ = false;
  bool closed_ = false;
};

}  // namespace

void Server::Impl::accept() {
  acceptor.async_accept(net::make_strand(ioc), [this](beast::error_code ec, tcp::socket socket) {
    if (ec) {
      if (ec == net::error::operation_aborted) return;
      log("accept failed: " + ec.message());
    } else if (connections >= ctx->limits.maxConnections) {
      beast::error_code ignored;
      auto ep = socket.remote_endpoint(ignored);
      log("connection from " + ep.address().to_string() + " refused: over the limit of " +
          std::to_string(ctx->limits.maxConnections) + " connections");
      socket.close(ignored);
    } else if (tls) {
      std::make_shared<Session<beast::ssl_stream<beast::tcp_stream>>>(*this, std::move(socket),
                                                                      *tls)
          ->run();
    } else {
      std::make_shared<Session<beast::tcp_stream>>(*this, std::move(socket))->run();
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
  auto address = net::ip::make_address(im.options.host, ec);
  if (ec) return rtdb::Error{"cannot listen on \"" + im.options.host + "\": not an IP address"};
  bool haveCert = !im.options.certificateFile.empty();
  bool haveKey = !im.options.keyFile.empty();
  if (haveCert != haveKey) {
    return rtdb::Error{"TLS needs both a certificate file and a key file"};
  }
  if (haveCert) {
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
  tcp::endpoint endpoint(address, im.options.port);
  im.acceptor.open(endpoint.protocol(), ec);
  if (!ec) im.acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) im.acceptor.bind(endpoint, ec);
  if (!ec) im.acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    return rtdb::Error{"cannot listen on " + im.options.host + ":" +
                       std::to_string(im.options.port) + ": " + ec.message()};
  }
  im.port = im.acceptor.local_endpoint().port();
  im.accept();
  im.running = true;
  for (int i = 0; i < std::max(1, im.options.threads); ++i)
    im.threads.emplace_back([&im] { im.ioc.run(); });
  return rtdb::Status::ok();
}

void Server::stop() {
  auto& im = *impl_;
  if (!im.running) return;
  im.running = false;
  {
    std::lock_guard lock(im.gate->mutex);
    im.gate->open = false;
  }
  net::post(im.ioc, [&im] {
    beast::error_code ignored;
    im.acceptor.close(ignored);
  });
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
  live.clear();
  // Let the closed sessions finish on the io threads before they stop.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (im.connections > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  im.ioc.stop();
  for (auto& t : im.threads)
    t.join();
  im.threads.clear();
}

std::uint16_t Server::port() const {
  return impl_->port;
}

std::string Server::address() const {
  return std::string(impl_->tls ? "wss://" : "ws://") + impl_->options.host + ":" +
         std::to_string(impl_->port);
}

std::size_t Server::connectionCount() const {
  return impl_->connections;
}

}  // namespace glimora::server
