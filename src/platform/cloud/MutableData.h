// MutableData: the working copy a transaction handler reads and changes, and TransactionResult,
// the handler's verdict (write this, or abort).
//
// A MutableData and the children taken from it share one copy; changing a child changes the
// whole. Invalid values (bad keys, non-finite numbers) make the transaction fail with a
// message instead of writing. Main thread only.
#pragma once

#include <cstddef>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "rtdb/Node.h"
#include "rtdb/Path.h"

namespace glimora::cloud {

class MutableData {
 public:
  // The data at `at` as the transaction found it.
  MutableData(rtdb::Path at, rtdb::NodePtr current, double nowMs);

  std::string key() const;
  nlohmann::json value() const;
  void setValue(const nlohmann::json& value);
  nlohmann::json priority() const;
  void setPriority(const nlohmann::json& priority);
  bool hasChildren() const;
  std::size_t childrenCount() const;
  bool hasChild(std::string_view path) const;
  MutableData child(std::string_view path) const;
  std::vector<MutableData> children() const;

  // The whole working copy and the first problem met while changing it.
  const rtdb::NodePtr& root() const { return state_->root; }
  const std::string& error() const { return state_->error; }

 private:
  struct State {
    rtdb::Path at;
    rtdb::NodePtr root;
    double nowMs = 0;
    std::string error;
  };
  MutableData(std::shared_ptr<State> state, rtdb::Path rel)
      : state_(std::move(state)), rel_(std::move(rel)) {}
  rtdb::NodePtr here() const { return rtdb::lookup(state_->root, rel_); }
  void fail(const std::string& message) const;

  std::shared_ptr<State> state_;
  rtdb::Path rel_;
};

class TransactionResult {
 public:
  static TransactionResult success(MutableData data) { return TransactionResult(std::move(data)); }
  static TransactionResult abort() { return TransactionResult(); }
  bool isSuccess() const { return data_ != nullptr; }
  // REQUIRES: isSuccess().
  const MutableData& data() const { return *data_; }

 private:
  TransactionResult() = default;
  explicit TransactionResult(MutableData data)
      : data_(std::make_shared<MutableData>(std::move(data))) {}
  std::shared_ptr<MutableData> data_;
};

}  // namespace glimora::cloud
