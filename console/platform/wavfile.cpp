/*
 * Turns RIFF/WAVE bytes into 16-bit samples in memory and back. ParseWav walks the chunks from
 * offset 12, keeps what the format chunk says and returns at the first data chunk, so the format
 * has to come before the data; chunks with other names are stepped over. WavBytes writes a fixed
 * header and then the samples. Both use the little-endian helpers below, so the host's byte order
 * has no influence.
 */
#include "console/platform/wavfile.h"

#include <algorithm>

namespace console::platform {

namespace {

// Goes from the highest byte to the lowest: 0x44 0xAC gives 0xAC44 = 44100. The cast to uint8_t
// keeps a byte from 0x80 up from being sign-extended over the others. The range is not checked
// here; callers test the length first.
uint32_t Le(std::string_view b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(b[at + static_cast<size_t>(i)]);
  return v;
}

void PutLe(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(v >> (8 * i) & 0xFF));
}

constexpr uint16_t kPcm = 1, kExtensible = 0xFFFE;

}  // namespace

std::optional<WavSound> ParseWav(std::string_view bytes, std::string& problem) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE") {
    problem = "not a WAV file";
    return std::nullopt;
  }
  WavSound sound;
  bool haveFormat = false;
  int blockAlign = 0;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    std::string_view id = bytes.substr(at, 4);
    // Held in 64 bits, so that adding a size near 4 GB to body cannot wrap and send the walk
    // backwards.
    uint64_t size = Le(bytes, at + 4, 4);
    size_t body = at + 8;
    size_t available = bytes.size() - body;
    if (id == "fmt ") {
      if (size < 16 || available < 16) {
        problem = "WAV format chunk too short";
        return std::nullopt;
      }
      uint32_t format = Le(bytes, body, 2);
      // The extensible header names its format in the first two bytes of
      // its sub-format GUID.
      if (format == kExtensible && size >= 40 && available >= 26) format = Le(bytes, body + 24, 2);
      sound.channels = static_cast<int>(Le(bytes, body + 2, 2));
      sound.rate = static_cast<int>(Le(bytes, body + 4, 4));
      blockAlign = static_cast<int>(Le(bytes, body + 12, 2));
      sound.bits = static_cast<int>(Le(bytes, body + 14, 2));
      if (format != kPcm) {
        problem = "WAV not PCM (format " + std::to_string(format) + ")";
        return std::nullopt;
      }
      if (sound.bits != 8 && sound.bits != 16) {
        problem = "WAV " + std::to_string(sound.bits) + " bit (8 or 16 only)";
        return std::nullopt;
      }
      if (sound.channels != 1 && sound.channels != 2) {
        problem = "WAV " + std::to_string(sound.channels) + " channels (1 or 2 only)";
        return std::nullopt;
      }
      // A rate beyond the int range turns negative in the cast and is refused here too. A
      // blockAlign that passes is 1, 2 or 4, so the remainder taken for the data chunk never
      // divides by zero.
      if (sound.rate <= 0 || sound.rate > 384000 || blockAlign != sound.channels * sound.bits / 8) {
        problem = "WAV format chunk damaged";
        return std::nullopt;
      }
      haveFormat = true;
    } else if (id == "data") {
      if (!haveFormat) {
        problem = "WAV data before its format";
        return std::nullopt;
      }
      size_t length = static_cast<size_t>(std::min<uint64_t>(size, available));
      // Only whole frames count: 10 bytes of 16-bit stereo become 8, which is 4 samples.
      length -= length % static_cast<size_t>(blockAlign);
      std::string_view data = bytes.substr(body, length);
      if (sound.bits == 8) {
        sound.samples.resize(data.size());
        for (size_t i = 0; i < data.size(); ++i)
          sound.samples[i] = static_cast<int16_t>((static_cast<uint8_t>(data[i]) - 128) * 256);
      } else {
        sound.samples.resize(data.size() / 2);
        for (size_t i = 0; i < sound.samples.size(); ++i)
          sound.samples[i] = static_cast<int16_t>(static_cast<uint16_t>(Le(data, 2 * i, 2)));
      }
      return sound;
    }
    // Chunks are padded to an even length.
    uint64_t next = body + size + (size & 1);
    if (next > bytes.size()) break;
    at = static_cast<size_t>(next);
  }
  problem = haveFormat ? "WAV without data" : "WAV without format";
  return std::nullopt;
}

std::string WavBytes(const WavSound& sound) {
  int bytesPerSample = sound.bits == 8 ? 1 : 2;
  auto dataBytes = static_cast<uint32_t>(sound.samples.size() * static_cast<size_t>(bytesPerSample));
  std::string out;
  out.reserve(44 + dataBytes);
  out += "RIFF";
  // 36 is the 44-byte header without the RIFF name and this size field.
  PutLe(out, 36 + dataBytes, 4);
  out += "WAVEfmt ";
  PutLe(out, 16, 4);
  PutLe(out, kPcm, 2);
  PutLe(out, static_cast<uint32_t>(sound.channels), 2);
  PutLe(out, static_cast<uint32_t>(sound.rate), 4);
  PutLe(out, static_cast<uint32_t>(sound.rate * sound.channels * bytesPerSample), 4);
  PutLe(out, static_cast<uint32_t>(sound.channels * bytesPerSample), 2);
  PutLe(out, static_cast<uint32_t>(8 * bytesPerSample), 2);
  out += "data";
  PutLe(out, dataBytes, 4);
  for (int16_t s : sound.samples) {
    // 8 bit keeps the high byte: 32512 gives 127 + 128 = 255. A low byte other than zero is lost.
    if (bytesPerSample == 1)
      out.push_back(static_cast<char>((s >> 8) + 128));
    else
      PutLe(out, static_cast<uint16_t>(s), 2);
  }
  return out;
}

}  // namespace console::platform
