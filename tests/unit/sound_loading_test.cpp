// Loading sounds: the WAV chunk walk on bytes built here, Ogg Vorbis against the decoder's own
// whole-file call, and the cache over real files (effects in a data folder, streams in a
// fixture APK).
#define STB_VORBIS_HEADER_ONLY
#include <stb_vorbis.h>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "host/config.h"
#include "host/process.h"
#include "host/startup.h"
#include "sound_fixture.h"
#include "sound_test_support.h"
#include "support/guest_env.h"
#include "support/host_run.h"

namespace fs = std::filesystem;

namespace {

using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

using Bytes = std::vector<u8>;

void put16(Bytes& b, u32 v) {
    b.push_back(u8(v));
    b.push_back(u8(v >> 8));
}
void put32(Bytes& b, u32 v) {
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}

// A chunk: id, the size field (which may lie), and the bytes that follow in the file. An odd
// number of body bytes gets its pad byte unless the chunk is the last.
struct Chunk {
    std::string id;
    u32 size;
    Bytes body;
};

Chunk fmt(u32 format, u32 channels, u32 rate, u32 bits, u32 size = 16) {
    Bytes b;
    put16(b, format);
    put16(b, channels);
    put32(b, rate);
    put32(b, rate * channels * bits / 8);
    put16(b, channels * bits / 8);
    put16(b, bits);
    b.resize(size < 16 ? size : b.size(), 0);
    return {"fmt ", size, b};
}
Chunk data(Bytes body) { return {"data", u32(body.size()), body}; }
Chunk data16(std::vector<s16> samples) {
    Bytes b;
    for (s16 s : samples) put16(b, u16(s));
    return data(b);
}

Bytes wav(const std::vector<Chunk>& chunks) {
    Bytes out = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    for (size_t i = 0; i < chunks.size(); ++i) {
        const Chunk& c = chunks[i];
        out.insert(out.end(), c.id.begin(), c.id.end());
        put32(out, c.size);
        out.insert(out.end(), c.body.begin(), c.body.end());
        if ((c.body.size() & 1) && i + 1 < chunks.size()) out.push_back(0);
    }
    const u32 riff = u32(out.size() - 8);
    for (int k = 0; k < 4; ++k) out[4 + k] = u8(riff >> (8 * k));
    return out;
}

struct WavCase {
    const char* name;
    Bytes file;
    bool loads;
    s32 channels = 0;
    s32 rate = 0;
    std::vector<s16> samples = {};
};

TEST(SoundLoading, WavChunkWalk) {
    const Chunk mono16 = fmt(1, 1, 22050, 16);
    Bytes riffOnly = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'd', 'a', 't', 'a'};
    Bytes notWave = wav({mono16, data16({1})});
    notWave[8] = 'A';
    Bytes cutFmt = wav({{"fmt ", 16, {1, 0, 1, 0}}});
    const WavCase cases[] = {
        {"16-bit mono", wav({mono16, data16({1, -1, 32767, -32768})}), true, 1, 22050, {1, -1, 32767, -32768}},
        {"16-bit stereo", wav({fmt(1, 2, 44100, 16), data16({1, 2, 3, 4})}), true, 2, 44100, {1, 2, 3, 4}},
        {"8-bit mono", wav({fmt(1, 1, 8000, 8), data({0x80, 0xFF, 0x00})}), true, 1, 8000, {0, 32512, -32768}},
        {"8-bit stereo", wav({fmt(1, 2, 11025, 8), data({0x81, 0x7F})}), true, 2, 11025, {256, -256}},
        {"odd chunk and its pad byte before fmt",
         wav({{"LIST", 3, {'a', 'b', 'c'}}, mono16, data16({7})}), true, 1, 22050, {7}},
        {"later fmt overrides", wav({fmt(1, 2, 8000, 8), mono16, data16({5})}), true, 1, 22050, {5}},
        {"short fmt is skipped", wav({fmt(1, 1, 22050, 16, 14), mono16, data16({6})}), true, 1, 22050, {6}},
        {"short fmt alone leaves no format", wav({fmt(1, 1, 22050, 16, 14), data16({6})}), false},
        {"data size larger than the file", wav({mono16, {"data", 1000, {1, 0, 2, 0}}}), true, 1, 22050, {1, 2}},
        {"data cut inside a sample", wav({mono16, {"data", 5, {1, 0, 2, 0, 3}}}), true, 1, 22050, {1, 2}},
        {"less than one sample", wav({mono16, {"data", 1, {9}}}), true, 1, 22050, {}},
        {"only what data says is read", wav({mono16, {"data", 2, {1, 0}}, {"junk", 2, {2, 0}}}), true, 1, 22050, {1}},
        {"fmt after data", wav({data16({1}), mono16}), false},
        {"no data chunk", wav({mono16}), false},
        {"chunk size past the end ends the walk", wav({{"LIST", 0xFFFFFFF0u, {}}, mono16, data16({1})}), false},
        {"fmt cut by the end of the file", cutFmt, false},
        {"float samples", wav({fmt(3, 1, 22050, 16), data16({1})}), false},
        {"no channels", wav({fmt(1, 0, 22050, 16), data16({1})}), false},
        {"three channels", wav({fmt(1, 3, 22050, 16), data16({1, 2, 3})}), false},
        {"24-bit samples", wav({fmt(1, 1, 22050, 24), data({1, 2, 3})}), false},
        {"rate 0", wav({fmt(1, 1, 0, 16), data16({1})}), false},
        {"rate past the signed range", wav({fmt(1, 1, 0x80000000u, 16), data16({1})}), false},
        {"largest rate", wav({fmt(1, 1, 0x7FFFFFFFu, 16), data16({1})}), true, 1, 0x7FFFFFFF, {1}},
        {"not WAVE", notWave, false},
        {"shorter than 20 bytes", riffOnly, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        const std::optional<audio::Pcm> pcm = parseWav(c.file);
        ASSERT_EQ(pcm.has_value(), c.loads) << c.name;
        if (!pcm) continue;
        EXPECT_EQ(pcm->channels, c.channels) << c.name;
        EXPECT_EQ(pcm->sampleRate, c.rate) << c.name;
        EXPECT_EQ(pcm->samples, c.samples) << c.name;
    }
}

Bytes fixtureStream(const std::string& name) {
    const std::string text = readFileOrEmpty(guestFixturePath("sound_fixture.raw/" + name));
    return Bytes(text.begin(), text.end());
}

TEST(SoundLoading, OggGivesTheDecodersSamples) {
    const struct {
        const char* name;
        s32 channels;
        s32 rate;
    } cases[] = {{"melody.ogg", 1, 22050}, {"stereo.ogg", 2, 44100}};
    for (const auto& c : cases) {
        const Bytes file = fixtureStream(c.name);
        ASSERT_FALSE(file.empty()) << c.name;
        int channels = 0, rate = 0;
        short* whole = nullptr;
        const int frames = stb_vorbis_decode_memory(file.data(), int(file.size()), &channels, &rate, &whole);
        ASSERT_GT(frames, 0) << c.name;
        const std::vector<s16> expected(whole, whole + size_t(frames) * size_t(channels));
        std::free(whole);

        const std::optional<audio::Pcm> pcm = decodeOgg(file);
        ASSERT_TRUE(pcm) << c.name;
        EXPECT_EQ(pcm->channels, c.channels) << c.name;
        EXPECT_EQ(pcm->sampleRate, c.rate) << c.name;
        EXPECT_EQ(pcm->samples, expected) << c.name;
    }
    for (const char* name : {"empty.ogg", "headers.ogg", "cut.ogg"}) EXPECT_FALSE(decodeOgg(fixtureStream(name))) << name;
    Bytes damaged = fixtureStream("melody.ogg");
    for (size_t i = 0; i < damaged.size(); i += 3) damaged[i] ^= 0x5A;
    EXPECT_FALSE(decodeOgg(damaged));
    // The comment header's lengths must fit its packet: the decoder would reserve and fill
    // whatever they say.
    const Bytes melody = fixtureStream("melody.ogg");
    const std::string marker = "\x03vorbis";
    const size_t comment = std::string(melody.begin(), melody.end()).find(marker);
    ASSERT_NE(comment, std::string::npos);
    const struct {
        const char* name;
        size_t offset;  // from the packet's start
        u32 value;
        bool loads;
    } lengths[] = {
        {"vendor as long as it is", 7, 11, true},
        {"vendor past the packet", 7, 0x7FFFFFF0, false},
        {"vendor wrapping around", 7, 0xFFFFFFFF, false},
        {"more comments than bytes", 22, 0x40000000, false},
    };
    for (const auto& c : lengths) {
        Bytes patched = melody;
        for (int k = 0; k < 4; ++k) patched[comment + c.offset + k] = u8(c.value >> (8 * k));
        EXPECT_EQ(decodeOgg(patched).has_value(), c.loads) << c.name;
    }
    // The decoder takes the length as an int: a longer file is refused before it is read.
    const Bytes small = fixtureStream("melody.ogg");
    EXPECT_FALSE(decodeOgg(std::span<const u8>(small.data(), size_t(1) << 31)));
}

// An entry of the sound-bounds game's APK of hostile files (tests/guest/sound_bounds).
Bytes boundsEntry(const std::string& name) {
    int error = 0;
    zip_t* apk = zip_open(guestFixturePath("sound_bounds.apk").c_str(), ZIP_RDONLY, &error);
    Bytes bytes;
    if (!apk) return bytes;
    zip_stat_t st;
    zip_file_t* file = zip_stat(apk, name.c_str(), 0, &st) == 0 ? zip_fopen(apk, name.c_str(), 0) : nullptr;
    if (file) {
        bytes.resize(size_t(st.size));
        bytes.resize(size_t(std::max<zip_int64_t>(0, zip_fread(file, bytes.data(), bytes.size()))));
        zip_fclose(file);
    }
    zip_close(apk);
    return bytes;
}

// Decoding stops at the caller's bound on samples: a sound of exactly the bound loads, one more
// sample fails, and the decoded samples are held in a buffer no larger than they need, whatever
// length the file claims.
TEST(SoundLoading, DecodedSamplesStayWithinTheBound) {
    const Bytes melody = fixtureStream("melody.ogg");
    const Bytes forged = boundsEntry("res/raw/forged0.ogg");  // claims 2^32 - 16 frames
    ASSERT_FALSE(forged.empty());
    const Bytes tone = wav({fmt(1, 1, 22050, 16), data16({1, 2, 3, 4, 5})});
    auto decode = [](const Bytes& file, bool ogg, u64 bound) { return ogg ? decodeOgg(file, bound) : parseWav(file, bound); };
    const struct {
        const char* what;
        Bytes file;
        bool ogg;
    } cases[] = {{"Ogg", melody, true}, {"Ogg claiming 2^32 frames", forged, true}, {"WAV", tone, false}};
    for (const auto& c : cases) {
        const auto whole = decode(c.file, c.ogg, kMaxDecodedSamples);
        ASSERT_TRUE(whole) << c.what;
        const u64 n = whole->samples.size();
        const auto atBound = decode(c.file, c.ogg, n);
        ASSERT_TRUE(atBound) << c.what;
        EXPECT_EQ(atBound->samples, whole->samples) << c.what;
        EXPECT_LE(atBound->samples.capacity(), n * 9 / 8) << c.what;
        EXPECT_LE(whole->samples.capacity(), n * 9 / 8) << c.what;
        EXPECT_FALSE(decode(c.file, c.ogg, n - 1)) << c.what;
    }
    // The bomb: 18 KB that would decode to 1 GiB.
    EXPECT_FALSE(decodeOgg(boundsEntry("res/raw/bomb.ogg"), 1 << 20));
}

// Loading runs with allocation failures turned into a failed sound: a sound that this machine
// cannot hold fails with its line and the game goes on, while any other failed allocation still
// ends the run with the fatal line.
// In a forked child: the hostile APK open, the run's allocation-failure handler installed, the
// address space limited to 32 MiB more than is in use, then a stream of 125 MiB, a small one,
// and an allocation outside any sound.
void loadUnderTightAddressSpace() {
    int error = 0;
    apkZip = zip_open(guestFixturePath("sound_bounds.apk").c_str(), ZIP_RDONLY, &error);
    apkOpen = apkZip != nullptr;
    resetSoundModel();
    installOutOfMemoryHandler();
    std::ifstream statm("/proc/self/statm");
    u64 pages = 0;
    statm >> pages;
    rlimit as;
    as.rlim_cur = as.rlim_max = rlim_t(pages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(32) << 20);
    setrlimit(RLIMIT_AS, &as);
    soundCreate("quiet.ogg", true);
    if (soundCreate("theme.ogg", true) == 1001 && sounds.at(1001).pcm) std::fputs("ran on\n", stderr);
    std::vector<u8> large(size_t(256) << 20);
    std::fprintf(stderr, "allocated %zu\n", large.size());
}

TEST(SoundLoading, AFailedAllocationFailsOnlyTheSoundBeingLoaded) {
    if (!addressSpaceLimited()) GTEST_SKIP() << "the sanitizers' shadow memory takes the address space";
    EXPECT_EXIT(loadUnderTightAddressSpace(), ::testing::ExitedWithCode(1),
                "^\\[audio\\] could not load 'quiet.ogg' \\(stream\\)\nran on\nFATAL: out of host memory\n$");
}

// Streams come from the fixture APK, effects from a scratch copy of its data folder.
class SoundCache : public ::testing::Test {
protected:
    void SetUp() override {
        resetSoundModel();
        ASSERT_EQ(openSoundFixture(), 0);
        fs::copy(guestFixturePath("sound_fixture.data"), scratch_.path(), fs::copy_options::recursive);
        savedDataDir_ = dataDir;
        dataDir = scratch_.path().string();
    }
    void TearDown() override {
        dataDir = savedDataDir_;
        resetSoundModel();
    }
    fs::path effectFile(const std::string& name) const { return scratch_.path() / "Tarnix/com.tarnix.velkin/SE" / name; }

    ScratchDir scratch_;
    std::string savedDataDir_;
};

TEST_F(SoundCache, EachFileLoadsOnceUnderAnyOfItsNames) {
    CaptureStderr();
    const s32 first = soundCreate("tone.wav", false);
    ASSERT_EQ(first, 1);
    ASSERT_TRUE(fs::remove(effectFile("tone.wav")));
    EXPECT_EQ(soundCreate("tone.wav", false), 2);  // from the cache: the file is gone
    EXPECT_EQ(sounds.at(2).pcm, sounds.at(1).pcm);
    // Other spellings of the same file's path find the same entry.
    for (const char* spelling : {"./tone.wav", "././tone.wav", ".//tone.wav"}) {
        const s32 again = soundCreate(spelling, false);
        ASSERT_NE(again, 0) << spelling;
        EXPECT_EQ(sounds.at(again).pcm, sounds.at(1).pcm) << spelling;
    }
    const std::vector<s16> tone = {0, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000};
    EXPECT_EQ(sounds.at(1).pcm->samples, tone);

    const s32 eight = soundCreate("tone8.wav", false);
    ASSERT_NE(eight, 0);
    EXPECT_EQ(sounds.at(eight).pcm->channels, 2);
    EXPECT_EQ(sounds.at(eight).pcm->sampleRate, 11025);
    EXPECT_EQ(sounds.at(eight).pcm->samples, (std::vector<s16>{0, 32512, -32768, -16384}));

    // Two streams of one name: two handles, two voices, one Pcm; the entry's name is looked up
    // without regard to case, so every spelling of it is the same entry.
    const s32 a = soundCreate("stereo.ogg", true);
    const s32 b = soundCreate("stereo.ogg", true);
    const s32 c = soundCreate("STEREO.Ogg", true);
    EXPECT_EQ(a, 1000);
    EXPECT_EQ(b, 1001);
    const audio::Voice va = voiceOfHandle(a);
    const audio::Voice vb = voiceOfHandle(b);
    EXPECT_NE(va.id, vb.id);
    ASSERT_NE(va.pcm, nullptr);
    EXPECT_EQ(va.pcm, vb.pcm);
    EXPECT_EQ(voiceOfHandle(c).pcm, va.pcm);
    EXPECT_EQ(va.pcm->channels, 2);
    EXPECT_EQ(GetCapturedStderr(), "");

    // A stream and an effect of one name are different files: the SE folder has no stereo.ogg
    // and the APK no tone.wav, whichever was loaded first.
    CaptureStderr();
    EXPECT_EQ(soundCreate("stereo.ogg", false), 0);
    const s32 asStream = soundCreate("tone.wav", true);
    EXPECT_EQ(sounds.at(asStream).pcm, nullptr);
    EXPECT_EQ(GetCapturedStderr(),
              "[audio] could not load 'stereo.ogg' (effect)\n"
              "[audio] could not load 'tone.wav' (stream)\n");
}

TEST_F(SoundCache, FailuresAreCachedAndReportedOnce) {
    fs::copy_file(guestFixturePath("sound_fixture.raw/melody.ogg"), effectFile("melody.ogg"));
    const struct {
        const char* name;
        bool stream;
        s32 answer;  // the first answer; a stream's handle goes up by one each time
    } cases[] = {
        {"missing.wav", false, 0},
        {"../resources.mzq", false, 0},  // outside the SE folder: refused
        {"", false, 0},                  // the SE folder itself
        {"melody.ogg", false, 0},        // not a WAV
        {"missing.ogg", true, 1000},
        {"empty.ogg", true, 1002},
        {"headers.ogg", true, 1004},
        {"cut.ogg", true, 1006},
        {"MISSING.ogg", true, 1008},  // another spelling of a missing entry: still one line
    };
    for (const auto& c : cases) {
        CaptureStderr();
        const s32 first = soundCreate(c.name, c.stream);
        const s32 second = soundCreate(c.name, c.stream);
        const std::string err = GetCapturedStderr();
        EXPECT_EQ(first, c.answer) << c.name;
        EXPECT_EQ(second, c.stream ? c.answer + 1 : 0) << c.name;
        const bool firstUse = std::string(c.name) != "MISSING.ogg";
        const std::string line = std::string("[audio] could not load '") + c.name + "' (" +
                                 (c.stream ? "stream" : "effect") + ")\n";
        EXPECT_EQ(err, firstUse ? line : "") << c.name;
        if (c.stream) {
            EXPECT_EQ(sounds.at(first).streamVoice, 0u) << c.name;
            EXPECT_EQ(soundPlay(first, true), 0) << c.name;
        }
    }
    std::lock_guard lock(audioMutex);
    EXPECT_TRUE(voices.empty());
}

}  // namespace
