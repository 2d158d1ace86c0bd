// The optional payload of a stored position: a content type that tells readers what the
// position stands for (a rocket, an effigy). Kinds of content with more fields derive from it.
//
// Ownership: shared by the GeoLocation values that carry it (std::shared_ptr).
// Threading: no internal locking; use from one thread at a time.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "backend/geo/Constants.h"

namespace glimora {

class BaseLocationContent {
 public:
  BaseLocationContent() = default;
  explicit BaseLocationContent(int type) : type(type) {}
  virtual ~BaseLocationContent() = default;

  int contentType() const { return type; }
  void setContentType(int value) { type = value; }

  // The stored form: {"type": type}.
  virtual nlohmann::json toMap() const;
  // The stored form as JSON text.
  virtual std::string ToString() const;

 protected:
  int type = Constants::OBJECT_TYPE_UNKNOWN;
};

}  // namespace glimora
