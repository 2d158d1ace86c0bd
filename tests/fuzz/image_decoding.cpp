// Picture decoding: any bytes as a downloaded picture. Refused with a reason, or decoded into
// a texture whose pixels fill its size exactly.
#include "platform/media/ImageCodec.h"
#include "support/FuzzSupport.h"

using namespace glimora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string why;
  auto texture = media::decodeImage({data, size}, &why, 512);
  if (!texture) {
    if (why.empty()) fuzz::fail("a refused picture gives no reason");
    return 0;
  }
  if (texture->width < 1 || texture->height < 1 || texture->width > 512 || texture->height > 512)
    fuzz::fail("a decoded picture breaks the size limit");
  if (texture->rgba.size() != static_cast<std::size_t>(texture->width) * texture->height * 4)
    fuzz::fail("the pixels do not fill the picture");
  return 0;
}
