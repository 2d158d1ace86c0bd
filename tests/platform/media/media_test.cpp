// The message dialog, the share sheet and picture files: what they record, what they refuse.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/cloud/services_test_support.h"
#include "platform/media/Dialog.h"
#include "platform/media/ImageCodec.h"
#include "platform/media/ShareSheet.h"

namespace glimora {
namespace {

using media::Dialog;
using media::ShareRequest;
using media::ShareSheet;

// Checks the dialog queue, the share sheet's validation and the picture codec through what they
// return, trace as events or write to the log. Dialogs and shares keep static state, so the tests
// read it back through calls such as current() and history(), and they match refusals by a
// fragment of their message. The picture tests build textures and damaged files in memory, then
// require the decoder to give back the same pixels or a reason. Files go into the fixture's own
// folder.
class MediaTest : public testing::ServicesTest {};

// A dialog is traced when it appears, not when it is queued. Pressing the button runs the callback
// of the current dialog and brings up the next, so the callbacks run in the order of the show
// calls.
TEST_F(MediaTest, DialogsShowOneAtATimeAndRunTheirButton) {
  std::vector<std::string> pressed;
  Dialog::show("Glimora", "Sorry no ad to show. Please try after few seconds", "OK",
               [&] { pressed.push_back("first"); });
  Dialog::show("Glimora", "Second", "", [&] { pressed.push_back("second"); });
  ASSERT_TRUE(Dialog::current());
  EXPECT_EQ(Dialog::current()->message, "Sorry no ad to show. Please try after few seconds");
  EXPECT_EQ(Dialog::count(), 2u);
  auto shown = eventsOfKind("dialog");
  ASSERT_EQ(shown.size(), 1u) << "the second waits its turn";
  EXPECT_EQ(shown[0]["op"], "show");
  EXPECT_EQ(shown[0]["title"], "Glimora");
  EXPECT_EQ(shown[0]["button"], "OK");

  Dialog::pressButton();
  EXPECT_EQ(pressed, std::vector<std::string>{"first"});
  ASSERT_TRUE(Dialog::current());
  EXPECT_EQ(Dialog::current()->button, "OK") << "an empty caption reads OK";
  Dialog::pressButton();
  Dialog::pressButton();  // none left: nothing happens
  EXPECT_EQ(pressed, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(eventsOfKind("dialog").size(), 4u);  // show, dismiss, show, dismiss

  // A dialog without a message is refused before it is queued, which is why the count stays at 0.
  Dialog::show("Glimora", "");
  EXPECT_EQ(Dialog::count(), 0u);
  EXPECT_TRUE(logged("refused a dialog with no message"));

  // A host that draws dialogs presses the button itself.
  std::function<void()> press;
  // The presenter gets the request and a function that presses the button. The test keeps that
  // function and calls it after show has returned, as a real window would.
  Dialog::setPresenter([&](const media::DialogRequest&, std::function<void()> p) { press = p; });
  Dialog::show("T", "M", "Okay", [&] { pressed.push_back("drawn"); });
  ASSERT_TRUE(press);
  press();
  press();  // pressed once only
  EXPECT_EQ(pressed.back(), "drawn");
  EXPECT_EQ(pressed.size(), 3u);
  // The presenter holds a reference to the local variable above, so it has to be removed before
  // the test ends.
  Dialog::setPresenter({});
}

TEST_F(MediaTest, TheShareSheetRecordsRequestsAndRefusesBadOnes) {
  // The file must exist before it is shared, since a missing path is one of the refusals below.
  const auto video = dir / "fshow_2020_10_20.mp4";
  writeFile(video, "mp4");
  ShareRequest ok{"Glimora", "Glimora", "Come and celebrate", "com.whatsapp", video.string()};
  EXPECT_TRUE(ShareSheet::share(ok).ok);
  ASSERT_EQ(ShareSheet::history().size(), 1u);
  auto traced = eventsOfKind("share");
  ASSERT_EQ(traced.size(), 1u);
  EXPECT_EQ(traced[0]["subject"], "Glimora");
  EXPECT_EQ(traced[0]["title"], "Glimora");
  EXPECT_EQ(traced[0]["text"], "Come and celebrate");
  EXPECT_EQ(traced[0]["package"], "com.whatsapp");
  EXPECT_EQ(traced[0]["file"], video.string());
  EXPECT_TRUE(ShareSheet::share({"", "", "just text", "", ""}).ok) << "the chooser, text only";

  struct Bad {
    ShareRequest request;
    const char* why;
  };
  // The third, fourth and fifth fields are the text, the package and the file. Text or a file is
  // enough, and an empty package leaves the choice of app to the player. A package that is given
  // needs at least two parts joined by dots, each starting with a letter, so "com..whatsapp" fails
  // on its empty middle part.
  for (const Bad& bad : {
           Bad{{"s", "t", "", "", ""}, "no text and no file"},
           Bad{{"s", "t", "x", "", (dir / "missing.mp4").string()}, "does not exist"},
           Bad{{"s", "t", "x", "", dir.string()}, "is not a file"},
           Bad{{"s", "t", "x", "whatsapp", ""}, "two or more parts"},
           Bad{{"s", "t", "x", "com..whatsapp", ""}, "starts with a letter"},
           Bad{{"s", "t", "x", "com.9gag", ""}, "starts with a letter"},
           Bad{{"s", "t", "x", "com.what's.app", ""}, "not a letter, digit or '_'"},
       }) {
    auto r = ShareSheet::share(bad.request);
    EXPECT_FALSE(r.ok) << bad.why;
    EXPECT_NE(r.error.find(bad.why), std::string::npos) << r.error;
  }
  // The two entries are the share with the video and the one with text only.
  EXPECT_EQ(ShareSheet::history().size(), 2u) << "refused requests are not handed on";
  // An empty string means the name is valid; otherwise the result is the reason.
  EXPECT_EQ(ShareSheet::checkPackageName("com.instagram.android"), "");
}

// Red follows the column and green the row, so swapped rows or columns change the bytes. Sizes
// must stay small for the values to fit a byte: the 5 x 3 picture reaches 160 in red and 80 in
// green.
engine::Texture gradient(int w, int h) {
  engine::Texture t;
  t.width = w;
  t.height = h;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      t.rgba.insert(t.rgba.end(),
                    {static_cast<std::uint8_t>(x * 40), static_cast<std::uint8_t>(y * 40), 7, 255});
  return t;
}

// Only PNG and JPEG reach the decoder, and a PNG header is checked before it does. A 16-bit
// PNM once overflowed the decoder's buffer: a downloaded picture is hostile input.
TEST_F(MediaTest, PicturesOfOtherFormatsAndBadHeadersAreRefusedBeforeDecoding) {
  auto png = media::encodePng(gradient(2, 2));
  // Copies the valid picture and overwrites only its header fields. PNG stores width and height as
  // four bytes with the highest first, at offsets 16 and 20, so the shift runs 24, 16, 8, 0. Every
  // other byte stays as encoded.
  auto withHeader = [&](std::uint32_t w, std::uint32_t h, std::uint8_t depth, std::uint8_t type) {
    auto b = png;
    for (int i = 0; i < 4; ++i) {
      b[16 + i] = static_cast<std::uint8_t>(w >> (24 - 8 * i));
      b[20 + i] = static_cast<std::uint8_t>(h >> (24 - 8 * i));
    }
    b[24] = depth;
    b[25] = type;
    return b;
  };
  auto text = [](std::string s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  // A maximum of 65535 means two bytes per sample, so 64 x 64 samples need 8192 bytes. The picture
  // is complete, and its format is the only ground for refusing it.
  std::string pnm16 = "P5 64 64 65535\n" + std::string(64 * 64 * 2, '\xff');
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    const char* why;
  } cases[] = {
      {"16-bit PNM", text(pnm16), "not a PNG or JPEG"},
      {"GIF", text("GIF89a\x02\x00\x02\x00\x80\x00\x00"), "not a PNG or JPEG"},
      {"BMP", text("BM" + std::string(60, '\0')), "not a PNG or JPEG"},
      {"PNG of zero width", withHeader(0, 2, 8, 6), "header is invalid"},
      {"PNG of bit depth 3", withHeader(2, 2, 3, 6), "header is invalid"},
      {"PNG of colour type 5", withHeader(2, 2, 8, 5), "header is invalid"},
      {"PNG of 2^31 rows", withHeader(2, 0x80000000u, 8, 6), "header is invalid"},
      {"PNG cut in its header", std::vector<std::uint8_t>(png.begin(), png.begin() + 20),
       "no valid header"},
      {"PNG with a 2 GB chunk",
       [&] {
         // The first 33 bytes are the 8-byte signature and the whole 25-byte header chunk. The
         // header therefore passes, and the check must trip on the next chunk, whose stated length
         // goes far beyond the few bytes that follow.
         auto b = std::vector<std::uint8_t>(png.begin(), png.begin() + 33);
         b.insert(b.end(), {0x7F, 0xFF, 0xFF, 0xF0, 'I', 'D', 'A', 'T', 0, 0, 0, 0});
         return b;
       }(),
       "a chunk runs past its end"},
      {"PNG cut short", std::vector<std::uint8_t>(png.begin(), png.end() - 6), "runs past its end"},
      {"JPEG marker only", {0xFF, 0xD8, 0xFF}, "not a picture"},
      // 16 codes of each length: 256 + 16 codes, more than a table holds.
      {"JPEG Huffman table of 272 codes",
       [] {
         std::vector<std::uint8_t> b{0xFF, 0xD8, 0xFF, 0xC4, 0x01, 0x23, 0x00};
         // Sixteen counts of 17 make 16 * 17 = 272 codes, matched by the 272 values added next.
         // Symbols are one byte, so a table can hold at most 256.
         b.insert(b.end(), 16, 17);
         b.insert(b.end(), 272, 0);
         b.insert(b.end(), {0xFF, 0xD9});
         return b;
       }(),
       "invalid Huffman table"},
  };
  // The reason is checked as well as the failure, so a case cannot pass by being refused at the
  // wrong stage.
  for (const auto& c : cases) {
    std::string why;
    EXPECT_FALSE(media::decodeImage(c.bytes, &why)) << c.name;
    EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
  }
}

TEST_F(MediaTest, PicturesRoundTripThroughPngWithTheirRowsInOrder) {
  const engine::Texture original = gradient(5, 3);
  std::vector<std::uint8_t> png = media::encodePng(original);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png[1], 'P');
  // The file's first row is the picture's top row: the texture's last.
  std::string why;
  auto decoded = media::decodeImage(png, &why);
  ASSERT_TRUE(decoded) << why;
  EXPECT_EQ(decoded->width, 5);
  EXPECT_EQ(decoded->height, 3);
  EXPECT_EQ(decoded->rgba, original.rgba);

  const auto file = dir / "u1.png";
  // An empty string means the file was written. The check for "u1.png.tmp" below makes sure no
  // temporary file stays beside it.
  EXPECT_EQ(media::writePngFile(original, file), "");
  std::string bytes = readFile(file);
  auto fromFile = media::decodeImage(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  ASSERT_TRUE(fromFile);
  EXPECT_EQ(fromFile->rgba, original.rgba);
  EXPECT_FALSE(std::filesystem::exists(dir / "u1.png.tmp"));

  std::vector<std::uint8_t> garbage{'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'};
  EXPECT_FALSE(media::decodeImage(garbage, &why));
  EXPECT_NE(why.find("not a PNG or JPEG picture"), std::string::npos) << why;
  EXPECT_FALSE(media::decodeImage(std::vector<std::uint8_t>{}, &why));
  // The same bytes decoded a moment ago, so only the size limit in the last argument can refuse
  // them: the width of 5 is over 4.
  EXPECT_FALSE(media::decodeImage(png, &why, 4));
  EXPECT_NE(why.find("5 x 3 pixels; at most 4"), std::string::npos) << why;

  engine::Texture broken = original;
  // A 5 x 3 texture needs 5 * 3 * 4 = 60 bytes, so dropping one leaves the 59 named in the error.
  // The encoder returns nothing, and the file writer leaves no file behind.
  broken.rgba.pop_back();
  EXPECT_TRUE(media::encodePng(broken, &why).empty());
  EXPECT_NE(why.find("holds 59 bytes"), std::string::npos) << why;
  EXPECT_NE(media::writePngFile(broken, dir / "broken.png"), "");
  EXPECT_FALSE(std::filesystem::exists(dir / "broken.png"));
}

}  // namespace
}  // namespace glimora
