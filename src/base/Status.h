// Outcomes of operations that can fail on outside input or I/O: success, or an error with a
// message meant for the person who supplied the input ("invalid key \"a.b\" at
// \"users/a.b\": ..."). Every layer uses these; exceptions are for programming errors only.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace glimora {

struct Error {
  std::string message;
};

// Success, or an error with a message.
class Status {
 public:
  Status() = default;
  Status(Error error) : message_(std::move(error.message)), ok_(false) {}  // NOLINT: implicit

  static Status ok() { return {}; }
  bool isOk() const { return ok_; }
  explicit operator bool() const { return ok_; }
  // Empty when ok.
  const std::string& message() const { return message_; }

 private:
  std::string message_;
  bool ok_ = true;
};

// A value of type T, or an error.
template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}      // NOLINT: implicit
  Result(Error error) : v_(std::move(error)) {}  // NOLINT: implicit

  bool isOk() const { return v_.index() == 0; }
  explicit operator bool() const { return isOk(); }
  // REQUIRES: isOk().
  T& value() & { return std::get<0>(v_); }
  const T& value() const& { return std::get<0>(v_); }
  T&& value() && { return std::get<0>(std::move(v_)); }
  T* operator->() { return &std::get<0>(v_); }
  const T* operator->() const { return &std::get<0>(v_); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  // REQUIRES: !isOk().
  const std::string& message() const { return std::get<1>(v_).message; }
  Error error() const { return std::get<1>(v_); }
  Status status() const { return isOk() ? Status() : Status(std::get<1>(v_)); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace glimora
