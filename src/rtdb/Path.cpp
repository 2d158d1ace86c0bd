#include "rtdb/Path.h"

#include "rtdb/Key.h"

namespace glimora::rtdb {

Result<Path> Path::parse(std::string_view text) {
  Path path;
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t end = text.find('/', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view key = text.substr(i, end - i);
    if (!key.empty()) {
      if (Status s = validateKey(key); !s) {
        return Error{"invalid path \"" + std::string(text) + "\": " + s.message()};
      }
      path.keys_.emplace_back(key);
    }
    i = end + 1;
  }
  if (path.size() > MAX_DEPTH) {
    return Error{"invalid path \"" + std::string(text) + "\": deeper than " +
                 std::to_string(MAX_DEPTH) + " levels"};
  }
  return path;
}

Path Path::child(std::string key) const {
  Path p = *this;
  p.keys_.push_back(std::move(key));
  return p;
}

Result<Path> Path::child(std::string_view relative) const {
  auto rel = parse(relative);
  if (!rel) return rel.error();
  if (size() + rel->size() > MAX_DEPTH) {
    return Error{"invalid path \"" + toString() + "/" + std::string(relative) + "\": deeper than " +
                 std::to_string(MAX_DEPTH) + " levels"};
  }
  return concat(*rel);
}

Path Path::concat(const Path& relative) const {
  Path p = *this;
  p.keys_.insert(p.keys_.end(), relative.keys_.begin(), relative.keys_.end());
  return p;
}

Path Path::parent() const {
  return prefix(keys_.size() - 1);
}

Path Path::prefix(std::size_t n) const {
  Path p;
  p.keys_.assign(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(n));
  return p;
}

Path Path::suffix(std::size_t n) const {
  Path p;
  p.keys_.assign(keys_.begin() + static_cast<std::ptrdiff_t>(n), keys_.end());
  return p;
}

bool Path::contains(const Path& other) const {
  if (keys_.size() > other.keys_.size()) return false;
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (keys_[i] != other.keys_[i]) return false;
  }
  return true;
}

std::string Path::toString() const {
  std::string out;
  for (std::size_t i = 0; i < keys_.size(); ++i) {
    if (i) out += '/';
    out += keys_[i];
  }
  return out;
}

}  // namespace glimora::rtdb
