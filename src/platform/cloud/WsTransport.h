// The WebSocket link to a database server (ws:// or wss://), kept open: when it drops or
// cannot be opened it tries again after a pause that doubles from `minBackoff` up to
// `maxBackoff`, until stopped.
//
// wss:// verifies the server's certificate and host name against the system's authorities and
// the PEM file of the "database_tls_ca_file" setting when given (read by the caller).
//
// Thread safety: `send`, `isOpen` and `stop` may be called from any thread. The handlers run
// on the link's own thread, one at a time; they must not call `stop` (the destructor does).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "rtdb/Status.h"

namespace glimora::cloud {

struct WsAddress {
  bool tls = false;
  std::string host;
  std::string port;
  std::string database;
  std::string text;  // as given

  // "ws://HOST:PORT/NAME" or "wss://HOST[:PORT]/NAME"; NAME as for embedded databases.
  static rtdb::Result<WsAddress> parse(const std::string& url);
  static bool looksLike(const std::string& url);
};

class WsTransport {
 public:
  struct Handlers {
    std::function<void()> onOpen;
    std::function<void(std::string&& text)> onMessage;
    // The link is down (`why` says how); a new attempt follows unless stopped.
    std::function<void(const std::string& why)> onClose;
  };
  struct Options {
    std::size_t maxMessageBytes = 256 * 1024 * 1024;
    std::chrono::milliseconds minBackoff{50};
    std::chrono::milliseconds maxBackoff{5000};
    std::string caFile;  // extra trusted authorities for wss://
  };

  WsTransport(WsAddress address, Handlers handlers, Options options);
  // Stops (saying goodbye with a close frame when open) and joins the link's thread.
  ~WsTransport();
  WsTransport(const WsTransport&) = delete;
  WsTransport& operator=(const WsTransport&) = delete;

  void start();
  void stop();
  // Queues one text frame; false (nothing queued) while the link is not open.
  bool send(std::string text);
  bool isOpen() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace glimora::cloud
