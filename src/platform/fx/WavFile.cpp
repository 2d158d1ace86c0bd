/*
 * Converts between WAV bytes and interleaved float samples in [-1, 1]. Reading loads the whole
 * file, walks its chunks to find the format and the data, and converts samples only once both are
 * known. Writing always produces 16-bit PCM: WavWriter::open puts down a header with a data size
 * of 0, append adds samples and counts frames, and close goes back to fill in the real size. Bad
 * file contents and failed writes come back as errors, while a bad channel count or sample rate
 * passed to the writer throws.
 */
#include "platform/fx/WavFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace glimora::fx {
namespace {

// Assembled byte by byte, so neither the alignment of `p` nor the host's byte order matters.
std::uint32_t u32(const unsigned char* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
         std::uint32_t(p[3]) << 24;
}
std::uint16_t u16(const unsigned char* p) {
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

void put32(std::ostream& o, std::uint32_t v) {
  char b[4] = {char(v & 0xff), char(v >> 8 & 0xff), char(v >> 16 & 0xff), char(v >> 24 & 0xff)};
  o.write(b, 4);
}
void put16(std::ostream& o, std::uint16_t v) {
  char b[2] = {char(v & 0xff), char(v >> 8 & 0xff)};
  o.write(b, 2);
}

void checkFormat(int channels, int sampleRate) {
  if (channels < 1 || channels > 8) {
    throw std::invalid_argument("a WAV file has 1 to 8 channels, not " + std::to_string(channels));
  }
  if (sampleRate < 1 || sampleRate > 384000) {
    throw std::invalid_argument("a WAV sample rate must be 1 to 384000 Hz, not " +
                                std::to_string(sampleRate));
  }
}

// Always writes 44 bytes, so close() can overwrite the first header in place without touching the
// samples.
void writeHeader(std::ostream& o, int channels, int sampleRate, std::uint32_t dataBytes) {
  o.write("RIFF", 4);
  // The RIFF size leaves out its own 8-byte chunk head: 44 - 8 = 36, plus the samples.
  put32(o, 36 + dataBytes);
  o.write("WAVEfmt ", 8);
  put32(o, 16);
  put16(o, 1);  // PCM
  put16(o, static_cast<std::uint16_t>(channels));
  put32(o, static_cast<std::uint32_t>(sampleRate));
  // Bytes per second, 2 per sample: 48000 Hz in stereo gives 192000. The next field is the size of
  // one frame, here 4.
  put32(o, static_cast<std::uint32_t>(sampleRate * channels * 2));
  put16(o, static_cast<std::uint16_t>(channels * 2));
  put16(o, 16);
  o.write("data", 4);
  put32(o, dataBytes);
}

std::int16_t toPcm16(float v) {
  // A NaN would pass through the clamp, and lround has no defined result for it.
  if (!(v == v)) v = 0.0f;  // NaN
  v = std::clamp(v, -1.0f, 1.0f);
  // Scaling by 32767 keeps both ends in range: 1 gives 32767 and -1 gives -32767.
  return static_cast<std::int16_t>(std::lround(v * 32767.0f));
}

}  // namespace

Result<WavData> readWav(const std::filesystem::path& file) {
  const std::string name = file.string();
  std::ifstream in(file, std::ios::binary);
  if (!in) return Error{name + ": cannot be read"};
  std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), {});
  if (in.bad()) return Error{name + ": cannot be read"};
  return decodeWav(bytes, name);
}

Result<WavData> decodeWav(std::span<const unsigned char> bytes, const std::string& name) {
  auto fail = [&](const std::string& why) { return Error{name + ": " + why}; };
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0) {
    return fail("not a WAV file (no RIFF/WAVE header)");
  }
  int format = 0, channels = 0, rate = 0, bits = 0;
  const unsigned char* data = nullptr;
  std::size_t dataSize = 0;
  std::size_t pos = 12;
  // Needs a full 8-byte chunk head; fewer bytes left at the end are ignored.
  while (pos + 8 <= bytes.size()) {
    const unsigned char* chunk = bytes.data() + pos;
    std::uint32_t size = u32(chunk + 4);
    std::size_t bodyStart = pos + 8;
    std::size_t available = bytes.size() - bodyStart;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16 || size > available) return fail("the format chunk is truncated");
      format = u16(chunk + 8);
      channels = u16(chunk + 10);
      // A rate too large for int turns negative here and is refused by the range check below.
      rate = static_cast<int>(u32(chunk + 12));
      bits = u16(chunk + 22);
      // The sub-format begins 24 bytes into the chunk body, and its first two bytes carry the
      // ordinary format code.
      if (format == 0xFFFE && size >= 40) format = u16(chunk + 32);  // extensible: sub-format
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      data = chunk + 8;
      dataSize = std::min<std::size_t>(size, available);
      if (size > available) return fail("the data chunk is truncated");
    }
    // Chunks start on even offsets, so an odd body is followed by a padding byte: a size of 5
    // moves on by 8 + 5 + 1 = 14.
    pos = bodyStart + size + (size & 1);
  }
  // The checks wait until the walk is over because the chunks are accepted in either order.
  if (!format) return fail("no format chunk");
  if (!data) return fail("no data chunk");
  if (channels < 1 || channels > 8)
    return fail("unsupported channel count " + std::to_string(channels));
  if (rate < 1 || rate > 384000) return fail("unsupported sample rate " + std::to_string(rate));
  const bool pcm = format == 1, floating = format == 3;
  if (!(pcm && (bits == 8 || bits == 16 || bits == 24 || bits == 32)) &&
      !(floating && bits == 32)) {
    return fail("unsupported sample format (code " + std::to_string(format) + ", " +
                std::to_string(bits) + " bits)");
  }
  const std::size_t width = static_cast<std::size_t>(bits / 8);
  // Rounds down to whole frames. For 16-bit stereo, 11 bytes give 5 samples, then 2 frames, so 4
  // samples are kept.
  const std::size_t count = dataSize / width / channels * channels;
  WavData out;
  out.channels = channels;
  out.sampleRate = rate;
  out.samples.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* p = data + i * width;
    float v = 0.0f;
    if (floating) {
      std::uint32_t raw = u32(p);
      std::memcpy(&v, &raw, 4);
      if (!std::isfinite(v)) return fail("sample " + std::to_string(i) + " is not a finite number");
      // Float files may go past full scale; the mixer takes [-1, 1], as a DAC would clip.
      v = std::clamp(v, -1.0f, 1.0f);
    } else if (bits == 8) {
      // 8-bit samples are unsigned with silence at 128: 0 gives -1 and 255 gives 0.9921875.
      v = (static_cast<float>(p[0]) - 128.0f) / 128.0f;
    } else if (bits == 16) {
      v = static_cast<float>(static_cast<std::int16_t>(u16(p))) / 32768.0f;
    } else if (bits == 24) {
      std::int32_t s = std::int32_t(p[0]) | std::int32_t(p[1]) << 8 | std::int32_t(p[2]) << 16;
      // Extends the sign from bit 23: 0xFFFFFF becomes 16777215 - 16777216 = -1.
      if (s & 0x800000) s -= 0x1000000;
      v = static_cast<float>(s) / 8388608.0f;
    } else {
      v = static_cast<float>(static_cast<std::int32_t>(u32(p))) / 2147483648.0f;
    }
    out.samples[i] = v;
  }
  return out;
}

Status writeWav(const std::filesystem::path& file, std::span<const float> interleaved, int channels,
                int sampleRate) {
  WavWriter w;
  if (Status s = w.open(file, channels, sampleRate); !s) return s;
  // Returns no status; a failed write stays recorded in the stream and is reported by close().
  w.append(interleaved);
  return w.close();
}

WavWriter::~WavWriter() {
  // Nobody is left to tell; callers that need to know close explicitly.
  (void)close();
}

Status WavWriter::open(const std::filesystem::path& file, int channels, int sampleRate) {
  // Comes first, so a bad argument throws before the current file is closed or the new one
  // truncated.
  checkFormat(channels, sampleRate);
  (void)close();
  out_.open(file, std::ios::binary | std::ios::trunc);
  if (!out_) return Error{file.string() + ": cannot be written"};
  path_ = file;
  channels_ = channels;
  sampleRate_ = sampleRate;
  frames_ = 0;
  writeHeader(out_, channels, sampleRate, 0);
  return Status::ok();
}

// Expects whole frames: every sample is written, but the division below counts complete frames
// only.
void WavWriter::append(std::span<const float> interleaved) {
  if (!out_.is_open() || interleaved.empty()) return;
  scratch_.resize(interleaved.size());
  for (std::size_t i = 0; i < interleaved.size(); ++i)
    scratch_[i] = toPcm16(interleaved[i]);
  // WAV is little-endian, as is every host this runs on.
  out_.write(reinterpret_cast<const char*>(scratch_.data()),
             static_cast<std::streamsize>(scratch_.size() * 2));
  frames_ += static_cast<std::int64_t>(interleaved.size()) / channels_;
}

Status WavWriter::close() {
  // Makes a second close harmless, such as the destructor's after an explicit one.
  if (!out_.is_open()) return Status::ok();
  const auto dataBytes = static_cast<std::uint32_t>(frames_ * channels_ * 2);
  out_.seekp(0);
  writeHeader(out_, channels_, sampleRate_, dataBytes);
  out_.flush();
  // Taken before the stream closes. A failure in any earlier append is still set here, so it is
  // reported as well.
  const bool written = static_cast<bool>(out_);
  out_.close();
  if (!written || out_.fail()) {
    return Error{path_.string() + ": cannot be written completely (is the disk full?)"};
  }
  return Status::ok();
}

}  // namespace glimora::fx
