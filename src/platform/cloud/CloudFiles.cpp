#include "platform/cloud/CloudFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace glimora::cloud {
namespace {

Error fail(const std::string& what, const std::filesystem::path& path) {
  return Error{what + " " + path.string() + ": " + std::strerror(errno)};
}

void syncFolder(const std::filesystem::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;  // the rename is done; a folder we cannot open is not worth failing for
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Status writeFileDurably(const std::filesystem::path& path, const std::string& text, unsigned mode) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (ec) return Error{"cannot create " + path.parent_path().string() + ": " + ec.message()};
  // The temporary file shares the target's folder so that the rename stays within one file system,
  // where it is atomic.
  const std::filesystem::path temp = path.string() + ".tmp";
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return fail("cannot write", temp);
  // An existing temporary file keeps its old mode under O_CREAT; set it explicitly.
  ::fchmod(fd, mode);
  const char* data = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    // write may take fewer bytes than asked, so the loop advances by what was accepted and retries
    // when a signal interrupts it.
    ssize_t n = ::write(fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      // close may overwrite errno, which fail reads for its message.
      int saved = errno;
      ::close(fd);
      errno = saved;
      return fail("cannot write", temp);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  // The content must reach the disk before the rename, or a crash could leave the final name on
  // incomplete data.
  if (::fsync(fd) != 0) {
    int saved = errno;
    ::close(fd);
    errno = saved;
    return fail("cannot flush", temp);
  }
  ::close(fd);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail("cannot replace", path);
  // Flushing the folder makes the rename itself last through a power loss.
  syncFolder(path.parent_path());
  return Status::ok();
}

Result<std::optional<nlohmann::json>> readJsonObjectFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec) && !ec) return std::optional<nlohmann::json>();
    return Error{"cannot read " + path.string()};
  }
  std::stringstream text;
  text << in.rdbuf();
  // A NUL byte is no part of JSON text (the parser would stop at it and ignore the rest).
  const std::string all = text.str();
  nlohmann::json parsed = all.find('\0') == std::string::npos
                              ? nlohmann::json::parse(all, nullptr, false)
                              : nlohmann::json(nlohmann::json::value_t::discarded);
  if (parsed.is_discarded()) return Error{path.string() + " is not valid JSON"};
  if (!parsed.is_object()) {
    return Error{path.string() + " must hold a JSON object, not " +
                 std::string(parsed.type_name())};
  }
  return std::optional<nlohmann::json>(std::move(parsed));
}

std::filesystem::path setAsideRejected(const std::filesystem::path& path) {
  std::filesystem::path aside = path.string() + ".rejected";
  std::error_code ec;
  // The rename replaces an earlier rejected file, so only the latest one is kept.
  std::filesystem::rename(path, aside, ec);
  return ec ? std::filesystem::path() : aside;
}

}  // namespace glimora::cloud
