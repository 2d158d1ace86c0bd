#include "platform/media/ImageCodec.h"

#include <cstring>
#include <fstream>
#include <system_error>

// Private copies of the decoder and the writer: nothing else in the program sees their symbols.
// Pictures come from the network, so the decoder is built for the two formats a profile
// picture arrives in and no others: every extra format is extra code a hostile file can reach.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_FAILURE_USERMSG
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_MAX_DIMENSIONS 16384
// The decoder copies zero bytes to or from a null pointer on some damaged files (an empty
// IDAT chunk), which is undefined even when nothing moves; its copies skip empty ones.
namespace {
void* copyBytes(void* to, const void* from, std::size_t n) {
  return n == 0 ? to : std::memcpy(to, from, n);
}
}  // namespace
#define memcpy(to, from, n) copyBytes(to, from, n)
#include "platform/media/stb_image_checked.inc"
#undef memcpy
#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

namespace glimora::media {
namespace {

void say(std::string* whyNot, std::string text) {
  if (whyNot) *whyNot = std::move(text);
}

// Reverses the row order in place (bottom-to-top <-> top-to-bottom).
void flipRows(std::vector<std::uint8_t>& rgba, int width, int height) {
  const std::size_t stride = static_cast<std::size_t>(width) * 4;
  std::vector<std::uint8_t> row(stride);
  for (int y = 0; y < height / 2; ++y) {
    std::uint8_t* a = rgba.data() + static_cast<std::size_t>(y) * stride;
    std::uint8_t* b = rgba.data() + static_cast<std::size_t>(height - 1 - y) * stride;
    std::memcpy(row.data(), a, stride);
    std::memcpy(a, b, stride);
    std::memcpy(b, row.data(), stride);
  }
}

std::uint32_t bigEndian32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 |
         std::uint32_t(p[3]);
}

// A Huffman table segment (DHT): each table's 16 code counts may name at most 256 codes, and
// the codes must fit in the segment. The decoder builds a table before it checks the count,
// so a table of more than 256 codes would write past its end.
bool huffmanTablesAreSound(std::span<const std::uint8_t> segment) {
  std::size_t at = 0;
  while (at < segment.size()) {
    if ((segment[at] >> 4) > 1 || (segment[at] & 15) > 3 || segment.size() - at < 17) return false;
    std::size_t codes = 0;
    for (std::size_t i = 1; i <= 16; ++i)
      codes += segment[at + i];
    if (codes > 256 || segment.size() - at - 17 < codes) return false;
    at += 17 + codes;
  }
  return true;
}

// Walks a JPEG's segments as the decoder finds them, the entropy-coded data between them
// included (a progressive file defines tables between its scans), and checks every Huffman
// table.
bool jpegTablesAreSound(std::span<const std::uint8_t> bytes, std::string* whyNot) {
  std::size_t at = 2;  // past the start-of-image marker
  while (at + 1 < bytes.size()) {
    // Between segments the decoder skips anything up to the next marker, as it does inside
    // the entropy-coded data of a scan; so does this walk.
    if (bytes[at] != 0xFF) {
      ++at;
      continue;
    }
    const std::uint8_t marker = bytes[at + 1];
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7)) {  // stuffed byte, restart
      at += 2;
      continue;
    }
    if (marker == 0xD9) break;  // end of image
    const std::size_t length =
        at + 4 <= bytes.size() ? std::size_t(bytes[at + 2]) << 8 | bytes[at + 3] : 0;
    if (length < 2 || at + 2 + length > bytes.size()) {
      // The decoder would read zeros past the end as table contents.
      say(whyNot, "the JPEG picture is damaged (a segment runs past its end)");
      return false;
    }
    if (marker == 0xC4 && !huffmanTablesAreSound(bytes.subspan(at + 4, length - 2))) {
      say(whyNot, "the JPEG picture has an invalid Huffman table");
      return false;
    }
    at += 2 + length;
  }
  return true;
}

// Checks the header before the decoder sees the bytes: the format, and for PNG the size,
// bit depth and colour type that the decoder would otherwise trust.
bool headerIsSound(std::span<const std::uint8_t> bytes, std::string* whyNot) {
  static const std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (bytes.size() >= 8 && std::memcmp(bytes.data(), PNG_SIGNATURE, 8) == 0) {
    // The first chunk must be a 13-byte IHDR: width, height, bit depth, colour type, ...
    if (bytes.size() < 8 + 8 + 13 || bigEndian32(bytes.data() + 8) != 13 ||
        std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) {
      say(whyNot, "the PNG picture has no valid header");
      return false;
    }
    const std::uint32_t w = bigEndian32(bytes.data() + 16);
    const std::uint32_t h = bigEndian32(bytes.data() + 20);
    const int depth = bytes[24];
    const int colour = bytes[25];
    const bool depthOk =
        (colour == 0 && (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)) ||
        (colour == 3 && (depth == 1 || depth == 2 || depth == 4 || depth == 8)) ||
        ((colour == 2 || colour == 4 || colour == 6) && (depth == 8 || depth == 16));
    if (w == 0 || h == 0 || w > 0x7FFFFFFFu || h > 0x7FFFFFFFu || !depthOk) {
      say(whyNot, "the PNG picture's header is invalid (" + std::to_string(w) + " x " +
                      std::to_string(h) + ", depth " + std::to_string(depth) + ", colour type " +
                      std::to_string(colour) + ")");
      return false;
    }
    // Every chunk must lie within the file: the decoder reserves memory for a chunk's stated
    // length before it reads it, so a few bytes could otherwise ask for gigabytes.
    for (std::size_t at = 8; at < bytes.size();) {
      if (bytes.size() - at < 12 || bigEndian32(bytes.data() + at) > bytes.size() - at - 12) {
        say(whyNot, "the PNG picture is damaged (a chunk runs past its end)");
        return false;
      }
      const std::uint32_t length = bigEndian32(bytes.data() + at);
      if (std::memcmp(bytes.data() + at + 4, "IEND", 4) == 0) break;
      at += 12 + std::size_t(length);
    }
    return true;
  }
  if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF) {
    return jpegTablesAreSound(bytes, whyNot);
  }
  say(whyNot, "the bytes are not a PNG or JPEG picture");
  return false;
}

void appendBytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(context);
  auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::optional<engine::Texture> decodeImage(std::span<const std::uint8_t> bytes, std::string* whyNot,
                                           int maxSide) {
  if (bytes.empty()) {
    say(whyNot, "the picture is empty");
    return std::nullopt;
  }
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
    say(whyNot, "the picture is too large to decode");
    return std::nullopt;
  }
  if (!headerIsSound(bytes, whyNot)) return std::nullopt;
  const int size = static_cast<int>(bytes.size());
  int w = 0, h = 0, channels = 0;
  // Read the size first, so a huge picture is refused before its pixels are allocated.
  if (!stbi_info_from_memory(bytes.data(), size, &w, &h, &channels)) {
    say(whyNot, std::string("the bytes are not a picture of a known format (") +
                    stbi_failure_reason() + ")");
    return std::nullopt;
  }
  if (channels < 1 || channels > 4) {
    say(whyNot, "the picture has " + std::to_string(channels) + " colour channels");
    return std::nullopt;
  }
  if (w <= 0 || h <= 0 || w > maxSide || h > maxSide) {
    say(whyNot, "the picture is " + std::to_string(w) + " x " + std::to_string(h) +
                    " pixels; at most " + std::to_string(maxSide) + " on a side is accepted");
    return std::nullopt;
  }
  const int infoW = w, infoH = h;
  unsigned char* pixels = stbi_load_from_memory(bytes.data(), size, &w, &h, &channels, 4);
  if (pixels && (w != infoW || h != infoH)) {
    stbi_image_free(pixels);
    say(whyNot, "the picture's size changed while it was decoded");
    return std::nullopt;
  }
  if (!pixels) {
    say(whyNot, std::string("the picture could not be decoded (") + stbi_failure_reason() + ")");
    return std::nullopt;
  }
  engine::Texture tex;
  tex.width = w;
  tex.height = h;
  tex.rgba.assign(pixels, pixels + static_cast<std::size_t>(w) * h * 4);
  stbi_image_free(pixels);
  flipRows(tex.rgba, w, h);
  return tex;
}

std::vector<std::uint8_t> encodePng(const engine::Texture& texture, std::string* whyNot) {
  if (texture.width <= 0 || texture.height <= 0 ||
      texture.rgba.size() != static_cast<std::size_t>(texture.width) * texture.height * 4) {
    say(whyNot, "the texture \"" + texture.name + "\" is " + std::to_string(texture.width) + " x " +
                    std::to_string(texture.height) + " but holds " +
                    std::to_string(texture.rgba.size()) + " bytes of pixels");
    return {};
  }
  std::vector<std::uint8_t> rows = texture.rgba;
  flipRows(rows, texture.width, texture.height);
  std::vector<std::uint8_t> out;
  if (!stbi_write_png_to_func(appendBytes, &out, texture.width, texture.height, 4, rows.data(),
                              texture.width * 4)) {
    say(whyNot, "the PNG encoder failed");
    return {};
  }
  return out;
}

std::string writePngFile(const engine::Texture& texture, const std::filesystem::path& path) {
  std::string why;
  std::vector<std::uint8_t> png = encodePng(texture, &why);
  if (png.empty()) return why;
  std::filesystem::path tmp = path;
  tmp += ".tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    if (!out) return "cannot write " + tmp.string();
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    out.flush();
    if (!out) {
      std::error_code ignored;
      std::filesystem::remove(tmp, ignored);
      return "writing " + tmp.string() + " failed";
    }
  }
  std::error_code ec;
  std::filesystem::rename(tmp, path, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    return "cannot replace " + path.string() + ": " + ec.message();
  }
  return {};
}

}  // namespace glimora::media
