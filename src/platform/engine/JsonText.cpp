#include "platform/engine/JsonText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace glimora::engine {

std::size_t jsonNestingDepth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) {
        deepest = depth;
        if (deepest > limit) return deepest;
      }
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

Result<nlohmann::json> parseJsonText(std::string_view text, std::size_t maxDepth) {
  if (jsonNestingDepth(text, maxDepth) > maxDepth) {
    return Error{"is nested deeper than " + std::to_string(maxDepth) + " levels"};
  }
  // The parser takes a NUL byte for the end of the text and ignores what follows; no JSON
  // text holds one.
  if (auto nul = text.find('\0'); nul != std::string_view::npos)
    return Error{"is not valid JSON (a NUL byte at byte " + std::to_string(nul + 1) + ")"};
  try {
    return Result<nlohmann::json>(nlohmann::json::parse(text));
  } catch (const nlohmann::json::parse_error& e) {
    // The library's text reads "[json.exception.parse_error.101] parse error at line 1,
    // column 2: syntax error while parsing value - ..."; keep the position and the reason.
    std::string what = e.what();
    auto at = what.find(" at line ");
    return Error{
        "is not valid JSON (" +
        (at == std::string::npos ? "at byte " + std::to_string(e.byte) : what.substr(at + 1)) +
        ")"};
  } catch (const nlohmann::json::out_of_range&) {
    // The only one parsing raises: a number beyond what a double holds ("1e400").
    return Error{"holds a number too large to represent"};
  } catch (const nlohmann::json::exception&) {
    return Error{"is not valid JSON"};
  }
}

Result<std::string> readTextFile(const std::filesystem::path& file, std::size_t maxBytes) {
  std::error_code ec;
  if (std::filesystem::is_directory(file, ec)) {
    return Error{file.string() + " is a folder, not a file"};
  }
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(file.c_str(), "rb"), std::fclose);
  if (!in) {
    return Error{"cannot read " + file.string() + ": " + std::strerror(errno)};
  }
  // Read in pieces rather than trusting the size the file system reports: a pipe or a file
  // still growing has none worth believing.
  std::string text;
  char buffer[64 * 1024];
  while (true) {
    std::size_t n = std::fread(buffer, 1, sizeof buffer, in.get());
    if (n > 0) {
      if (text.size() + n > maxBytes) {
        return Error{file.string() + " is larger than " + std::to_string(maxBytes) + " bytes"};
      }
      text.append(buffer, n);
    }
    if (n < sizeof buffer) {
      if (std::ferror(in.get())) {
        return Error{"cannot read " + file.string() + ": " + std::strerror(errno)};
      }
      break;
    }
  }
  return text;
}

}  // namespace glimora::engine
