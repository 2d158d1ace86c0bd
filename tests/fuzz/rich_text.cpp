// Rich text: any text as a label's markup. Every character of the text that is not markup
// lands in exactly one run.
#include "platform/ui/Text.h"
#include "support/FuzzSupport.h"

using namespace glimora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input = fuzz::text(data, size);
  auto runs = ui::parseRichText(input, ui::Color{1.0f}, 24.0f, ui::FontStyle::Normal);
  std::size_t chars = 0;
  for (const auto& run : runs)
    chars += run.text.size();
  if (chars > input.size()) fuzz::fail("the runs hold more text than the markup");
  (void)ui::parseColor(input);
  return 0;
}
