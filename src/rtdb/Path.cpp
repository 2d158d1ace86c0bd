/*
 * Turns slash-separated text into a validated list of keys and builds new paths from existing
 * ones. Text enters through parse, which applies validateKey and the MAX_DEPTH limit; child with a
 * string_view builds on it and then checks the joined depth. The other builders copy the key list
 * unchecked, so callers must meet the preconditions in the header.
 */
#include "rtdb/Path.h"

#include "rtdb/Key.h"

namespace glimora::rtdb {

namespace {

// A path as it goes into a message, cut short when long (paths come from outside).
std::string quoted(std::string_view text) {
  if (text.size() <= 120) return "\"" + std::string(text) + "\"";
  // A byte of the form 10xxxxxx continues a UTF-8 character, so the cut moves back to where a
  // character starts.
  std::size_t cut = 120;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
    --cut;
  return "\"" + std::string(text.substr(0, cut)) + "…\" (" + std::to_string(text.size()) +
         " bytes)";
}

}  // namespace

Result<Path> Path::parse(std::string_view text) {
  Path path;
  std::size_t i = 0;
  // The bound includes text.size() so that empty text or a closing slash yields one last empty
  // key, which is skipped.
  while (i <= text.size()) {
    std::size_t end = text.find('/', i);
    if (end == std::string_view::npos) end = text.size();
    std::string_view key = text.substr(i, end - i);
    // One slash may open or close a path; between two keys there is always a key.
    if (key.empty() && i != 0 && end != text.size()) {
      return Error{"invalid path " + quoted(text) + ": an empty key (two slashes in a row)"};
    }
    if (!key.empty()) {
      if (Status s = validateKey(key); !s) {
        return Error{"invalid path " + quoted(text) + ": " + s.message()};
      }
      // Stop at the first key past the limit rather than splitting the rest.
      if (path.keys_.size() == MAX_DEPTH) {
        return Error{"invalid path " + quoted(text) + ": deeper than " + std::to_string(MAX_DEPTH) +
                     " levels"};
      }
      path.keys_.emplace_back(key);
    }
    i = end + 1;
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
  // parse limited only the relative part: 30 keys here plus 3 in relative make 33, over the 32
  // allowed.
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

// Compares whole keys, so users/u1 does not contain users/u10, as a text prefix test would claim.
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
