// Picture files: decoding downloaded images (PNG and JPEG only) into textures, and writing
// textures as PNG.
//
// Textures keep their rows bottom to top (engine::Texture); files keep them top to bottom, so
// both directions flip. Any thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/engine/Sprite.h"

namespace glimora::media {

// The largest width or height a decoded picture may have.
inline constexpr int MAX_IMAGE_SIDE = 4096;

// Decodes a PNG or JPEG image into RGBA pixels. Refused (nullopt, with the reason in `whyNot`)
// when the bytes are not one, when the header is invalid (checked before decoding), or when a
// side is above `maxSide`.
std::optional<engine::Texture> decodeImage(std::span<const std::uint8_t> bytes,
                                           std::string* whyNot = nullptr,
                                           int maxSide = MAX_IMAGE_SIDE);

// PNG bytes of a texture. Empty (with the reason) for a texture whose size and pixels do not
// agree.
std::vector<std::uint8_t> encodePng(const engine::Texture& texture, std::string* whyNot = nullptr);

// Writes the texture as a PNG file: to a temporary file beside `path`, then renamed over it,
// so readers never see half a picture. Returns the reason it failed, or empty.
std::string writePngFile(const engine::Texture& texture, const std::filesystem::path& path);

}  // namespace glimora::media
