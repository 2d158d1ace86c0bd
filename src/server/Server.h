// The network database server: WebSocket (plain on loopback, TLS for anything else) over
// Boost.Asio, one Connection per client, the databases of a DataBackend.
//
// A client opens ws://HOST:PORT/NAME (or wss://) where NAME is one of the served databases;
// any other target is answered 404. Each io thread runs its own io_context; a connection stays
// on the one it was accepted on (round robin), so its handlers never run two at once.
//
// Thread safety: `start` and `stop` from one thread; `port` and `connectionCount` from any.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "rtdb/Status.h"
#include "server/Connection.h"

namespace glimora::server {

struct ServerOptions {
  std::string host = "127.0.0.1";
  std::uint16_t port = 0;  // 0: any free port
  int threads = 0;         // 0: one per core, at most 8
  // TLS: both files (PEM) or neither. Without them, only a loopback address is served.
  std::filesystem::path certificateFile;
  std::filesystem::path keyFile;
};

class Server {
 public:
  Server(ServerOptions options, std::shared_ptr<const ServerContext> context);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Binds and starts serving; fails with a message (address in use, a non-loopback address
  // without TLS, unreadable certificate).
  rtdb::Status start();
  // Closes every connection and joins the io threads.
  void stop();

  std::uint16_t port() const;
  // "ws://127.0.0.1:9700" or "wss://…".
  std::string address() const;
  std::size_t connectionCount() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace glimora::server
