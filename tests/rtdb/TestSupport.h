// Helpers shared by the database engine tests: scratch folders, JSON shorthands and a sink
// that records events as readable lines.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rtdb/Database.h"

namespace glimora::rtdb::testing {

// Gives the engine tests their common ground: an emptied scratch folder whose name carries the
// process id, short forms that turn strings into paths, nodes, options and query parts, and a
// readable text form for events. Recorder's sink runs delivered events through describe and keeps
// the lines until take hands them over, so a test can compare one batch at a time.
inline std::filesystem::path scratchDir(const std::string& name) {
  auto dir = std::filesystem::temp_directory_path() /
             ("glimora-rtdb-" + name + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

inline Options options(std::filesystem::path file = {}, std::vector<IndexDeclaration> indexes = {},
                       std::size_t maxValueBytes = 16 << 20) {
  Options o;
  o.file = std::move(file);
  o.indexes = std::move(indexes);
  o.maxValueBytes = maxValueBytes;
  return o;
}

// The parse result is dereferenced unchecked, so the text must be a valid path.
inline Path P(const std::string& text) {
  return *Path::parse(text);
}

// Bad JSON marks the test as failed but does not stop it; the caller goes on with nullptr.
inline NodePtr V(const std::string& json) {
  auto n = parseJson(json, Path(), 0);
  EXPECT_TRUE(n.isOk()) << n.message();
  return n.isOk() ? *n : nullptr;
}

inline std::string text(const NodePtr& n) {
  return toJsonText(n);
}

// A missing previous key prints as "-", so a first child b holding 2 reads "added b 2 after -".
inline std::string describe(const Event& e) {
  switch (e.type) {
    case EventType::Value: {
      std::string s = "value " + toJsonText(e.snapshot.node);
      if (e.snapshot.order) {
        s += " [";
        for (std::size_t i = 0; i < e.snapshot.order->size(); ++i)
          s += (i ? "," : "") + (*e.snapshot.order)[i];
        s += "]";
      }
      return s;
    }
    case EventType::ChildAdded:
      return "added " + e.snapshot.key + " " + toJsonText(e.snapshot.node) + " after " +
             e.previousKey.value_or("-");
    case EventType::ChildChanged:
      return "changed " + e.snapshot.key + " " + toJsonText(e.snapshot.node) + " after " +
             e.previousKey.value_or("-");
    case EventType::ChildRemoved:
      return "removed " + e.snapshot.key + " " + toJsonText(e.snapshot.node);
    case EventType::ChildMoved:
      return "moved " + e.snapshot.key + " after " + e.previousKey.value_or("-");
  }
  return "?";
}

// Records events; `take` returns and clears what arrived since the last call.
struct Recorder {
  std::vector<std::string> lines;
  // The sink captures this, so the recorder must stay in place and outlive its use.
  EventSink sink() {
    return [this](std::vector<Event>&& events) {
      for (const auto& e : events)
        lines.push_back(describe(e));
    };
  }
  std::vector<std::string> take() {
    auto out = std::move(lines);
    // A moved-from vector has no promised content; clearing makes it empty for the next batch.
    lines.clear();
    return out;
  }
};

inline QueryParams byChild(const std::string& key) {
  QueryParams q;
  q.orderBy = OrderBy::Child;
  q.childPath = P(key);
  return q;
}

inline Bound bound(const nlohmann::json& v) {
  return Bound{*OrderValue::fromJson(v), std::nullopt};
}

}  // namespace glimora::rtdb::testing
