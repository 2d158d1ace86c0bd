// A bare WebSocket client for the tests that need what the game's client never does: frames of
// any text (numbers no double holds, stray bytes), and a reader that stops reading. Blocking,
// one thread.
#pragma once

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace glimora::server::testing {

class RawSocket {
 public:
  // Connects to ws://127.0.0.1:PORT/NAME. `receiveBuffer` > 0 shrinks the socket's receive
  // buffer first, so that a reader that stops reading holds the server up soon.
  RawSocket(std::uint16_t port, const std::string& name, int receiveBuffer = 0) : ws_(ioc_) {
    auto& sock = ws_.next_layer();
    sock.open(boost::asio::ip::tcp::v4());
    if (receiveBuffer > 0)
      sock.set_option(boost::asio::socket_base::receive_buffer_size(receiveBuffer));
    sock.connect({boost::asio::ip::make_address("127.0.0.1"), port});
    ws_.handshake("127.0.0.1", "/" + name);
    ws_.read_message_max(64 * 1024 * 1024);
  }

  // False once the server has closed the connection.
  bool send(const std::string& text) {
    ws_.text(true);
    boost::beast::error_code ec;
    ws_.write(boost::asio::buffer(text), ec);
    return !ec;
  }
  bool send(const nlohmann::json& msg) { return send(msg.dump()); }

  // The next frame, or none once the server has closed the connection.
  std::optional<std::string> read() {
    boost::beast::flat_buffer buffer;
    boost::beast::error_code ec;
    ws_.read(buffer, ec);
    if (ec) return std::nullopt;
    return boost::beast::buffers_to_string(buffer.data());
  }

  // The reply numbered `r`, skipping the greeting and data messages; null when the connection
  // closed first.
  nlohmann::json replyTo(std::uint64_t r) {
    while (auto text = read()) {
      auto msg = nlohmann::json::parse(*text, nullptr, false);
      if (msg.is_object() && msg.value("r", nlohmann::json()) == r) return msg;
      if (msg.is_object() && msg.value("ev", "") == "error") return msg;
    }
    return nullptr;
  }

  nlohmann::json call(nlohmann::json msg) {
    const std::uint64_t r = next_++;
    msg["r"] = r;
    send(msg);
    return replyTo(r);
  }

 private:
  boost::asio::io_context ioc_;
  boost::beast::websocket::stream<boost::asio::ip::tcp::socket> ws_;
  std::uint64_t next_ = 1000000;
};

}  // namespace glimora::server::testing
