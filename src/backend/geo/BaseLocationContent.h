// The optional payload of a stored position: a content type that tells readers what the
// position stands for (a rocket, an effigy). Kinds of content with more fields derive from it
// and extend `toMap`; a location parser that knows them builds them in its `parseContent`.
//
// Stored form: {"type": <int>} under the entry's "content" child.
// Ownership: shared by the GeoLocation values that carry it (std::shared_ptr).
// Threading: no internal locking; use from one thread at a time.
#pragma once

#include <memory>
#include <string>

#include "platform/cloud/Json.h"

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
  virtual Json toMap() const;
  // The stored form as JSON text.
  virtual std::string ToString() const;

  // Reads the stored form back. A map without "type" gives OBJECT_TYPE_UNKNOWN, as a position
  // written without a type would have.
  // Throws std::invalid_argument "Not a valid location content: <json>" unless `map` is an
  // object whose "type", when present, is a whole number that fits an int.
  static std::shared_ptr<BaseLocationContent> fromMap(const Json& map);

 protected:
  int type = Constants::OBJECT_TYPE_UNKNOWN;
};

}  // namespace glimora
