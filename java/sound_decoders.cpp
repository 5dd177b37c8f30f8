// The two sound formats: WAV effects and Ogg Vorbis streams, held whole in memory. Both are
// outside input, so every size is checked against the bytes really there and against the
// caller's bound on decoded samples, and data that cannot be decoded or held in memory fails
// instead of throwing.
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "java/sound.h"

namespace {

u16 readU16(std::span<const u8> b, u64 at) { return u16(b[at] | b[at + 1] << 8); }
u32 readU32(std::span<const u8> b, u64 at) { return u32(readU16(b, at)) | u32(readU16(b, at + 2)) << 16; }
bool hasTag(std::span<const u8> b, u64 at, const char* tag) { return std::memcmp(b.data() + at, tag, 4) == 0; }

// A rate the mixer can step through: 0 would never advance, and the format's own field may
// hold values that do not fit the Pcm's signed rate.
bool usableRate(u64 rate) { return rate > 0 && rate <= u64(std::numeric_limits<s32>::max()); }

std::optional<audio::Pcm> parseWavChunks(std::span<const u8> file, u64 maxSamples) {
    const u64 size = file.size();
    if (size < 12 || !hasTag(file, 0, "RIFF") || !hasTag(file, 8, "WAVE") || size < 20) return std::nullopt;
    u32 format = 0, channels = 0, rate = 0, bits = 0;
    // Offsets are 64-bit, so a chunk size near 4 GiB ends the walk instead of wrapping.
    for (u64 at = 12; at + 8 <= size;) {
        const u32 chunkSize = readU32(file, at + 4);
        const u64 body = at + 8;
        if (hasTag(file, at, "fmt ") && chunkSize >= 16) {
            if (body + 16 > size) return std::nullopt;
            format = readU16(file, body);
            channels = readU16(file, body + 2);
            rate = readU32(file, body + 4);
            bits = readU16(file, body + 14);
        } else if (hasTag(file, at, "data")) {
            if (format != 1 || (channels != 1 && channels != 2) || (bits != 8 && bits != 16)) return std::nullopt;
            if (!usableRate(rate)) return std::nullopt;
            const u64 usable = std::min<u64>(chunkSize, size - body);
            audio::Pcm pcm;
            pcm.channels = s32(channels);
            pcm.sampleRate = s32(rate);
            const u32 count = u32(usable / (bits / 8));
            if (count > maxSamples) return std::nullopt;
            pcm.samples.resize(count);
            const u8* data = file.data() + body;
            for (u32 i = 0; i < count; ++i) {
                // 8-bit data is unsigned around 0x80.
                pcm.samples[i] = bits == 16 ? s16(readU16(file, body + 2 * u64(i))) : s16(u16(data[i] << 8) ^ 0x8000);
            }
            return pcm;
        }
        at = body + chunkSize + (chunkSize & 1);
    }
    return std::nullopt;
}

// The Vorbis comment header states the length of each of its texts, and the decoder reserves
// and fills that many bytes without comparing them to the packet: a file of a hundred bytes can
// make it reserve and write gigabytes, or overrun what it reserved when a length wraps. The
// comment packet (the second in file order, after the one-page identification header) is put
// together here and every length must fit inside it. A file whose pages end early fails too.
bool commentLengthsFit(std::span<const u8> file) {
    const u64 size = file.size();
    std::vector<u8> comment;
    int packet = 0;
    for (u64 page = 0; packet < 2;) {
        if (page + 27 > size || !hasTag(file, page, "OggS")) return false;
        const u64 segments = file[page + 26];
        u64 data = page + 27 + segments;
        if (data > size) return false;
        for (u64 i = 0; i < segments && packet < 2; ++i) {
            const u64 length = file[page + 27 + i];
            if (data + length > size) return false;
            if (packet == 1) comment.insert(comment.end(), file.begin() + ptrdiff_t(data), file.begin() + ptrdiff_t(data + length));
            data += length;
            if (length < 255) ++packet;
        }
        page = data;
    }
    // Type 3 and "vorbis"; anything else the decoder refuses by itself.
    if (comment.size() < 7 || comment[0] != 3) return true;
    const std::span<const u8> body(comment);
    u64 at = 7;
    auto text = [&]() {
        if (at + 4 > body.size()) return false;
        const u64 length = readU32(body, at);
        at += 4;
        if (length > body.size() - at) return false;
        at += length;
        return true;
    };
    if (!text() || at + 4 > body.size()) return false;
    const u32 count = readU32(body, at);
    at += 4;
    for (u32 i = 0; i < count; ++i) {
        if (!text()) return false;
    }
    return true;
}

}  // namespace

std::optional<audio::Pcm> parseWav(std::span<const u8> file, u64 maxSamples) {
    try {
        return parseWavChunks(file, maxSamples);
    } catch (const std::exception&) {  // samples that cannot be held in memory
        return std::nullopt;
    }
}

// Decoded frame by frame with the same calls stb_vorbis_decode_memory makes, so the samples are
// the same, but counted in 64 bits (the one-call decoder's int counters overflow on very long
// streams) and stopped at the first frame that would take the output past maxSamples: a few
// KiB of silent packets can decode to gigabytes, so the bound is kept while decoding, never
// checked after.
std::optional<audio::Pcm> decodeOgg(std::span<const u8> file, u64 maxSamples) {
    if (file.empty() || file.size() > kMaxOggBytes || !commentLengthsFit(file)) return std::nullopt;
    int error = 0;
    stb_vorbis* decoder = stb_vorbis_open_memory(file.data(), int(file.size()), &error, nullptr);
    if (!decoder) return std::nullopt;
    std::unique_ptr<stb_vorbis, void (*)(stb_vorbis*)> closer(decoder, stb_vorbis_close);
    const stb_vorbis_info info = stb_vorbis_get_info(decoder);
    if (info.channels <= 0 || !usableRate(info.sample_rate)) return std::nullopt;
    try {
        audio::Pcm pcm;
        pcm.channels = info.channels;
        pcm.sampleRate = s32(info.sample_rate);
        const u64 channels = u64(info.channels);
        // Growing by doubling would copy and touch the samples several times over; the length
        // the last page claims sizes the buffer once. That claim is outside input, so it is
        // capped by what the file can hold (every packet takes at least one byte of the file,
        // a lacing value, and gives at most one long block's frames) and by the bound, and the
        // buffer is trimmed once the samples decoded are known.
        const u64 claimed = u64(stb_vorbis_stream_length_in_samples(decoder)) * channels;
        const u64 plausible = u64(file.size()) * u64(std::max(info.max_frame_size, 1)) * channels;
        pcm.samples.reserve(size_t(std::min({claimed, plausible, maxSamples})));
        // One frame of the format holds at most 4096 samples per channel.
        std::vector<short> frame(size_t(channels) * 4096);
        for (;;) {
            const int n = stb_vorbis_get_frame_short_interleaved(decoder, info.channels, frame.data(), int(frame.size()));
            if (n <= 0) break;
            const u64 count = u64(n) * channels;
            if (count > maxSamples - pcm.samples.size()) return std::nullopt;
            const u64 need = pcm.samples.size() + count;
            // A claim that fell short: grow by doubling as usual, but never past the bound.
            if (need > pcm.samples.capacity()) {
                pcm.samples.reserve(size_t(std::min(std::max(need, 2 * u64(pcm.samples.capacity())), maxSamples)));
            }
            pcm.samples.insert(pcm.samples.end(), frame.data(), frame.data() + count);
        }
        if (pcm.samples.empty()) return std::nullopt;
        // A claim that overstated the length leaves address space reserved for the whole run.
        if (pcm.samples.capacity() - pcm.samples.size() > pcm.samples.size() / 8) pcm.samples.shrink_to_fit();
        return pcm;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}
