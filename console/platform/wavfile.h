// WAV files of the voice keyer (and of the sound backends that stand in for
// a sound card in tests): RIFF/WAVE with PCM samples of 8 bit
// (unsigned) or 16 bit (signed, little-endian), one or two channels, any
// rate. In memory the samples are always 16 bit, interleaved; an 8-bit
// file's sample v becomes (v - 128) * 256, and writing 8 bit turns that back
// exactly.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace console::platform {

struct WavSound {
  int rate = 0;      // frames a second
  int channels = 0;  // 1 or 2
  int bits = 16;     // as stored in the file: 8 or 16
  std::vector<int16_t> samples;  // interleaved, 16 bit
  size_t frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
  bool operator==(const WavSound&) const = default;
};

// The sound in a file's bytes, or nullopt with the reason in `problem`
// (no RIFF/WAVE, no fmt or data chunk, not PCM, 24 bit, ...). A data chunk
// longer than the file (a recording cut short) gives what is there.
std::optional<WavSound> ParseWav(std::string_view bytes, std::string& problem);
// The file's bytes: a 44-byte header and the samples at `sound.bits`.
std::string WavBytes(const WavSound& sound);

}  // namespace console::platform
