// The CPU composition of the presented frame and the screenshots made from it: the framebuffer
// itself when nothing is added, overlays blended exactly when they fit, and PNG files that
// decode to the composed frame, top row first, or are not left behind at all.
#include <stb_image.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>

#include "frontend/frontend_calls.h"
#include "frontend/screenshot.h"
#include "frontend/soft_presenter.h"
#include "gl_test_support.h"
#include "host/frame_driver.h"
#include "host/headless.h"
#include "support/host_run.h"

namespace fs = std::filesystem;

namespace {

// The pixels of a PNG file, or nothing when it does not decode as a w x h picture.
std::vector<u32> decodePng(const fs::path& file, int w, int h) {
    int dw = 0, dh = 0, channels = 0;
    unsigned char* data = stbi_load(file.c_str(), &dw, &dh, &channels, 4);
    if (!data) return {};
    std::vector<u32> out;
    if (dw == w && dh == h) {
        out.resize(size_t(w) * size_t(h));
        std::memcpy(out.data(), data, out.size() * 4);
    }
    stbi_image_free(data);
    return out;
}

class FrontendCompose : public GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        savedOverlay = currentOverlay;
        savedGameplay = inGameplay;
        savedHotbar = hotbarHud;
        savedForms = hotbarForms;
        currentOverlay = nullptr;
        inGameplay = false;
        hotbarHud = false;
        hotbarForms = HotbarForms{};
        discardPendingQuad();
        // A frame whose rows and columns all differ, with some pixels not opaque.
        for (s64 y = 0; y < 48; ++y)
            for (s64 x = 0; x < 64; ++x) framebuffer[size_t(y * 64 + x)] = rgba(u32(x * 4), u32(y * 5), 90, (x + y) % 3 ? 255 : 17);
    }
    void TearDown() override {
        currentOverlay = savedOverlay;
        inGameplay = savedGameplay;
        hotbarHud = savedHotbar;
        hotbarForms = savedForms;
        GlFixture::TearDown();
    }

    const OverlayImage* savedOverlay = nullptr;
    bool savedGameplay = false, savedHotbar = false;
    HotbarForms savedForms;
    ScratchDir dir;
};

TEST_F(FrontendCompose, NothingAddedIsTheFramebufferItself) {
    EXPECT_EQ(&composeSoftwareFrame(), &framebuffer);
    // Field play without the hotbar layout adds nothing either.
    inGameplay = true;
    EXPECT_EQ(&composeSoftwareFrame(), &framebuffer);
}

TEST_F(FrontendCompose, OverlayIsBlendedExactlyWhenItFitsAndLeftOutOtherwise) {
    struct Case {
        const char* what;
        s32 x, y, w, h;
        bool fits;
    } cases[] = {
        {"inside", 10, 12, 5, 4, true},
        {"on the left edge", 0, 12, 5, 4, true},
        {"on the top edge", 10, 0, 5, 4, true},
        {"on the right edge", 59, 12, 5, 4, true},
        {"on the bottom edge", 10, 44, 5, 4, true},
        {"the whole frame", 0, 0, 64, 48, true},
        {"one pixel out to the left", -1, 12, 5, 4, false},
        {"one pixel out at the top", 10, -1, 5, 4, false},
        {"one pixel out to the right", 60, 12, 5, 4, false},
        {"one pixel out at the bottom", 10, 45, 5, 4, false},
        {"10 wider than the frame", 0, 0, 74, 4, false},
    };
    // Every alpha from 0 to 255 and colour bytes that vary independently of it, over the
    // frame's pixels of alpha 255 and 17.
    auto overlayPixel = [](s32 i, s32 j) {
        const u32 n = u32(i * 7 + j * 13), m = u32(i * 131 + j * 71);
        return rgba(m % 256, (m / 3 + 200) % 256, (i * 29 + j * 53) % 256, n % 256);
    };
    const std::vector<u32> before = framebuffer;
    for (const auto& c : cases) {
        OverlayImage overlay;
        overlay.x = c.x;
        overlay.y = c.y;
        overlay.width = c.w;
        overlay.height = c.h;
        overlay.id = 7;
        for (s32 j = 0; j < c.h; ++j)
            for (s32 i = 0; i < c.w; ++i) overlay.pixels.push_back(overlayPixel(i, j));
        currentOverlay = &overlay;
        const std::vector<u32>& out = composeSoftwareFrame();
        EXPECT_EQ(framebuffer, before) << c.what;
        if (!c.fits) {
            EXPECT_EQ(&out, &framebuffer) << c.what;
            continue;
        }
        int wrong = 0;
        for (s64 y = 0; y < 48; ++y)
            for (s64 x = 0; x < 64; ++x) {
                const u32 d = before[size_t(y * 64 + x)];
                u32 want = d;
                const s64 i = x - c.x, j = y - c.y;
                if (i >= 0 && j >= 0 && i < c.w && j < c.h) {
                    const u32 s = overlay.pixels[size_t(j * c.w + i)], a = s >> 24;
                    if (a > 0) {
                        auto mix = [&](int shift) { return (((d >> shift) & 255) * (255 - a) + ((s >> shift) & 255) * a) / 255; };
                        want = rgba(mix(0), mix(8), mix(16), 255);
                    }
                }
                wrong += out[size_t(y * 64 + x)] != want;
            }
        EXPECT_EQ(wrong, 0) << c.what;
    }
}

TEST_F(FrontendCompose, HotbarFormGetsTheFrameTextureInFieldPlay) {
    hotbarHud = true;
    inGameplay = true;
    const TextureObject* seen = nullptr;
    hotbarForms.composeLayout = [&](const TextureObject& frame, std::vector<u32>& out) {
        seen = &frame;
        std::fill(out.begin(), out.end(), 0xFF0000FFu);
    };
    // No 512x256 texture with texels: the frame is shown as drawn.
    textures[2].width = 512;
    textures[2].height = 256;
    EXPECT_EQ(composeSoftwareFrame(), framebuffer);
    EXPECT_EQ(seen, nullptr);
    textures[5].width = 512;
    textures[5].height = 256;
    textures[5].pixels.assign(512 * 256, 0);
    textures[6] = textures[5];
    const std::vector<u32>& out = composeSoftwareFrame();
    EXPECT_EQ(seen, &textures[5]);
    EXPECT_EQ(out, std::vector<u32>(64 * 48, 0xFF0000FFu));
}

TEST_F(FrontendCompose, ScreenshotsDumpsAndShotsDecodeToTheComposedFrame) {
    frontendCalls.saveScreenshotPng = saveScreenshotPng;
    OverlayImage overlay{3, 2, 1, 60, 40, {0x80FFFFFFu, 0xFF0000FFu, 0, 0x01FF0000u, 0x7F00FF00u, 0xFFFFFFFFu}};
    currentOverlay = &overlay;
    const std::vector<u32> composed = composeSoftwareFrame();
    ASSERT_NE(composed, framebuffer);

    ASSERT_TRUE(saveScreenshotPng((dir.path() / "shot.png").string()));
    ASSERT_TRUE(saveFramePng((dir.path() / "frame_00001.png").string()));
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    fireInjectEvent({0, InjectKind::Shot, 42, 0, false});
    fs::current_path(cwd);
    for (const char* name : {"shot.png", "frame_00001.png", "selftest_42.png"}) {
        const std::vector<u32> decoded = decodePng(dir.path() / name, 64, 48);
        ASSERT_EQ(decoded.size(), composed.size()) << name;
        // Row 0 of the file is the top of the frame.
        EXPECT_EQ(decoded, composed) << name;
    }
}

TEST_F(FrontendCompose, FailedScreenshotsLeaveNoFileAndSayNothing) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(saveScreenshotPng((dir.path() / "missing/shot.png").string()));
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
    // A device that takes no bytes: the write fails, and the device is not a file to remove.
    EXPECT_FALSE(saveScreenshotPng("/dev/full"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");

    // A write cut short by the file size limit leaves no partial picture.
    const std::string path = (dir.path() / "partial.png").string();
    auto shotUnderLimit = [&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max = 100;
        setrlimit(RLIMIT_FSIZE, &limit);
        const bool saved = saveScreenshotPng(path);
        std::_Exit(!saved && !fs::exists(path) ? 0 : 1);
    };
    EXPECT_EXIT(shotUnderLimit(), ::testing::ExitedWithCode(0), "");
}

TEST_F(FrontendCompose, FailedShotsPrintOneLineAndLongPathsAreRefusedWhole) {
    // A folder holds the shot's name: the shot fails and says so once.
    fs::create_directory(dir.path() / "selftest_5.png");
    const fs::path cwd = fs::current_path();
    fs::current_path(dir.path());
    ::testing::internal::CaptureStderr();
    fireInjectEvent({0, InjectKind::Shot, 5, 0, false});
    const std::string err = ::testing::internal::GetCapturedStderr();
    fs::current_path(cwd);
    EXPECT_EQ(err, "[dump] not saved: selftest_5.png\n");

    // A path the file system would take, only too long for a dump's name: refused, not cut short.
    const fs::path deep = dir.path() / std::string(200, 'a') / std::string(200, 'b');
    fs::create_directories(deep);
    const std::string longPath = (deep / (std::string(120, 'c') + ".png")).string();
    ASSERT_GT(longPath.size(), 511u);
    EXPECT_FALSE(saveFramePng(longPath));
    EXPECT_TRUE(fs::is_empty(deep));
    EXPECT_TRUE(saveFramePng((deep / "short.png").string()));
}

}  // namespace
