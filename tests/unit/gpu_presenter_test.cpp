// The OpenGL presenter on Mesa's llvmpipe: the frame letterboxed into windows of several sizes,
// the FBO bound again after every present, skipped frames for a zero drawable, the overlay and
// its texture, the one-time window capture, and set-up failures that leave nothing behind.
#include <sys/resource.h>

#include <csignal>
#include <cstring>
#include <fstream>

#include "frontend/frontend_calls.h"
#include "gl_test_support.h"
#include "gpu_test_support.h"
#include "host/frame_driver.h"
#include "support/host_run.h"

namespace fs = std::filesystem;

namespace {

constexpr u32 kTopColour = 0xFF3264C8u;     // rgba(200, 100, 50, 255)
constexpr u32 kBottomColour = 0xFFC86432u;  // rgba(50, 100, 200, 255)
constexpr u32 kBlack = 0xFF000000u;

class GpuPresenter : public GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        saved = {inGameplay, hotbarHud, winshotFrames, winshotDone};
        nearestOnly = true;
        inGameplay = false;
        hotbarHud = false;
        winshotFrames = 0;
        winshotDone = false;
    }
    void TearDown() override {
        session.stop();
        unsetenv("VQ_WINSHOT");
        inGameplay = saved.inGameplay;
        hotbarHud = saved.hotbarHud;
        winshotFrames = saved.winshotFrames;
        winshotDone = saved.winshotDone;
        GlFixture::TearDown();
    }
    bool start(int windowW, int windowH, s32 fbW = 1600, s32 fbH = 960) {
        useFramebuffer(fbW, fbH);
        return session.start(windowW, windowH);
    }
    // The frame in the FBO: its top half (rows from the top) one colour, its bottom half another.
    void drawTwoHalves() {
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, framebufferWidth, framebufferHeight / 2);
        glClearColor(50 / 255.0f, 100 / 255.0f, 200 / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glScissor(0, framebufferHeight / 2, framebufferWidth, framebufferHeight - framebufferHeight / 2);
        glClearColor(200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_SCISSOR_TEST);
    }

    struct Saved {
        bool inGameplay, hotbarHud;
        s32 winshotFrames;
        bool winshotDone;
    } saved;
    GpuSession session;
};

// Where the letterbox puts the frame in window rows from the top: black bars around it, the
// frame's top half above its bottom half, the edges within one pixel.
TEST_F(GpuPresenter, FrameIsLetterboxedIntoTheWindow) {
    struct Case {
        int w, h;
        float scale, ox, oy;  // as the letterbox must place it; < 0: not checked
    } cases[] = {
        {1920, 1080, 1.125f, 60, 0}, {1600, 1200, 1, 0, 120}, {1600, 960, 1, 0, 0},
        {1601, 961, -1, -1, -1},     {333, 201, -1, -1, -1},  {1, 1, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        ASSERT_TRUE(start(c.w, c.h));
        const auto box = fitLetterbox(c.w, c.h, framebufferWidth, framebufferHeight);
        ASSERT_TRUE(box.has_value());
        if (c.scale > 0) {
            EXPECT_EQ(box->scale, c.scale);
            EXPECT_EQ(box->offsetX, c.ox);
            EXPECT_EQ(box->offsetY, c.oy);
        }
        drawTwoHalves();
        const PresentedFrame frame = presentAndRead();
        ASSERT_TRUE(frame.swapped);
        ASSERT_EQ(frame.width, c.w);
        ASSERT_EQ(frame.height, c.h);
        EXPECT_EQ(boundFramebuffer(), fbo) << "the game draws into the FBO again";

        // Frame rectangle in window pixels, rows from the top.
        const float left = box->offsetX, right = left + float(framebufferWidth) * box->scale;
        const float top = float(c.h) - box->offsetY - float(framebufferHeight) * box->scale;
        const float bottom = float(c.h) - box->offsetY, middle = (top + bottom) / 2;
        int wrong = 0;
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
                auto near = [](float a, float b) { return std::fabs(a - b) < 1.0f; };
                if (near(cx, left) || near(cx, right) || near(cy, top) || near(cy, bottom) || near(cy, middle)) continue;
                const bool inside = cx > left && cx < right && cy > top && cy < bottom;
                const u32 expected = !inside ? kBlack : cy < middle ? kTopColour : kBottomColour;
                if (frame.at(x, y) != expected && wrong++ < 3)
                    ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << frame.at(x, y) << " expected "
                                  << expected;
            }
        EXPECT_EQ(wrong, 0);
        session.stop();
    }
}

// A minimised window has a zero drawable: nothing is drawn, nothing swapped, the FBO stays bound,
// and the next frame with a drawable is whole.
TEST_F(GpuPresenter, ZeroDrawableSkipsTheFrame) {
    ASSERT_TRUE(start(400, 240, 400, 240));
    drawTwoHalves();
    GLint viewport[4];
    for (auto [w, h] : {std::pair{0, 0}, {0, 240}, {400, 0}}) {
        gpuPresenterSeams.drawableSize = [w, h](SDL_Window*, int* dw, int* dh) {
            *dw = w;
            *dh = h;
        };
        glViewport(1, 2, 3, 4);
        const PresentedFrame frame = presentAndRead();
        EXPECT_FALSE(frame.swapped);
        EXPECT_EQ(boundFramebuffer(), fbo);
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[2], 3) << "no drawing state changed";
    }
    gpuPresenterSeams.drawableSize = nullptr;
    const PresentedFrame frame = presentAndRead();
    ASSERT_TRUE(frame.swapped);
    EXPECT_EQ(frame.at(10, 10), kTopColour);
    EXPECT_EQ(frame.at(10, 230), kBottomColour);
}

// The overlay is blended over the frame where it sits in framebuffer pixels; its texture is
// made again when its id or its size changes or the context is new, and only then.
TEST_F(GpuPresenter, OverlayIsBlendedAndReuploadedOnNewIdOrSize) {
    ASSERT_TRUE(start(800, 480, 800, 480));
    drawTwoHalves();
    OverlayImage overlay;
    overlay.width = 40;
    overlay.height = 20;
    overlay.id = 7;
    overlay.x = 100;
    overlay.y = 50;
    // Top rows opaque red, the rest half-transparent green.
    overlay.pixels.assign(800, rgba(0, 255, 0, 128));
    std::fill(overlay.pixels.begin(), overlay.pixels.begin() + 40 * 5, rgba(255, 0, 0, 255));
    const u32 top = kTopColour;
    auto halfGreenOver = [](u32 under) {
        const int r = channel(under, 0), g = channel(under, 1), b = channel(under, 2);
        return std::array<int, 3>{r * 127 / 255, (255 * 128 + g * 127) / 255, b * 127 / 255};
    };
    auto near = [](u32 pixel, std::array<int, 3> want) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(channel(pixel, c) - want[size_t(c)]) > 2) return false;
        return true;
    };

    PresentedFrame frame = presentAndRead(-1, &overlay);
    EXPECT_EQ(frame.at(110, 52), rgba(255, 0, 0, 255) | 0xFF000000u) << "top rows of the picture at its top";
    EXPECT_TRUE(near(frame.at(130, 65), halfGreenOver(top))) << std::hex << frame.at(130, 65);
    EXPECT_EQ(frame.at(99, 60), top) << "left of the picture";
    EXPECT_EQ(frame.at(140, 60), top) << "right of the picture";
    EXPECT_EQ(frame.at(120, 70), top) << "below the picture";

    // Same id, same size, new pixels: the old picture stays.
    overlay.pixels.assign(800, rgba(0, 0, 255, 255));
    frame = presentAndRead(-1, &overlay);
    EXPECT_EQ(frame.at(110, 52), rgba(255, 0, 0, 255) | 0xFF000000u);
    // A new id: the new picture.
    overlay.id = 8;
    frame = presentAndRead(-1, &overlay);
    EXPECT_EQ(frame.at(110, 52), rgba(0, 0, 255, 255));
    // Same id, another size: a new picture as well.
    overlay.width = 20;
    overlay.pixels.assign(400, rgba(255, 255, 0, 255));
    frame = presentAndRead(-1, &overlay);
    EXPECT_EQ(frame.at(110, 52), rgba(255, 255, 0, 255));
    EXPECT_EQ(frame.at(125, 52), top);
    // A new context holds no picture: the same key and size are sent again.
    session.stop();
    ASSERT_TRUE(start(800, 480, 800, 480));
    drawTwoHalves();
    overlay.pixels.assign(400, rgba(0, 255, 255, 255));
    frame = presentAndRead(-1, &overlay);
    EXPECT_EQ(frame.at(110, 52), rgba(0, 255, 255, 255));
    // A picture whose pixels do not fill it is not shown.
    overlay.id = 9;
    overlay.pixels.resize(10);
    frame = presentAndRead(-1, &overlay);
    EXPECT_EQ(frame.at(110, 52), top);
    EXPECT_EQ(boundFramebuffer(), fbo);
}

// In field play with the hotbar on, the layout is drawn from the first 512x256 texture that has
// a host texture, in place of the FBO's frame; in every other case the frame itself.
TEST_F(GpuPresenter, HotbarLayoutReplacesTheFrameInFieldPlay) {
    renderScale = 1;
    ASSERT_TRUE(start(800, 480, 800, 480));
    drawTwoHalves();
    struct Case {
        const char* what;
        bool hotbar, gameplay, mirrored, gpuOnly;
        bool layout;
    } cases[] = {
        {"field play, hotbar on", true, true, true, false, true},
        {"picture only on the GPU", true, true, true, true, true},
        {"not in field play", true, false, true, false, false},
        {"hotbar off", false, true, true, false, false},
        {"no host texture yet", true, true, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        textures.clear();
        TextureObject& frame = textures[9];
        frame.width = 512;
        frame.height = 256;
        frame.pixels.assign(size_t(512) * 256, rgba(0, 255, 0, 255));
        if (c.mirrored) {
            GLuint name = 0;
            glGenTextures(1, &name);
            glBindTexture(GL_TEXTURE_2D, name);
            glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 512, 256, 0, GL_RGBA, GL_UNSIGNED_BYTE, frame.pixels.data());
            frame.hostName = name;
            frame.dirty = false;
        }
        if (c.gpuOnly) {
            frame.gpuOnly = true;
            std::vector<u32>().swap(frame.pixels);
        }
        hotbarHud = c.hotbar;
        inGameplay = c.gameplay;
        const PresentedFrame shown = presentAndRead();
        EXPECT_EQ(shown.at(100, 100), c.layout ? rgba(0, 255, 0, 255) : kTopColour);
        EXPECT_EQ(boundFramebuffer(), fbo);
        if (frame.hostName) glDeleteTextures(1, &frame.hostName);
    }
}

u32 le32(const std::string& bytes, size_t at) {
    u32 v = 0;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
}
u16 le16(const std::string& bytes, size_t at) {
    u16 v = 0;
    std::memcpy(&v, bytes.data() + at, 2);
    return v;
}

// VQ_WINSHOT: the 90th presented frame of field play is written once as a bottom-up 32-bit BMP
// holding the back buffer as drawn; frames outside field play do not count.
TEST_F(GpuPresenter, WindowCaptureIsTheNinetiethFieldPlayFrame) {
    ScratchDir dir;
    const fs::path shot = dir.path() / "win.bmp";
    setenv("VQ_WINSHOT", shot.c_str(), 1);
    ASSERT_TRUE(start(320, 200, 160, 96));
    drawTwoHalves();
    inGameplay = false;
    for (int i = 0; i < 20; ++i) presentGpu(-1, nullptr);
    inGameplay = true;
    for (int i = 0; i < 89; ++i) presentGpu(-1, nullptr);
    EXPECT_FALSE(fs::exists(shot));
    // The 90th differs from the others, so the capture shows which frame it took.
    glClearColor(0, 1, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    const PresentedFrame frame = presentAndRead();
    ASSERT_TRUE(fs::exists(shot));

    const std::string bmp = readFileOrEmpty(shot);
    ASSERT_EQ(bmp.size(), 54u + 4u * 320 * 200);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    struct Field {
        size_t at, size;
        u32 value;
    } fields[] = {{2, 4, u32(bmp.size())}, {6, 4, 0}, {10, 4, 54}, {14, 4, 40}, {18, 4, 320}, {22, 4, 200},
                  {26, 2, 1},              {28, 2, 32}, {30, 4, 0}, {34, 4, 0}, {38, 4, 0},   {42, 4, 0},
                  {46, 4, 0},              {50, 4, 0}};
    for (const Field& f : fields) EXPECT_EQ(f.size == 4 ? le32(bmp, f.at) : le16(bmp, f.at), f.value) << "offset " << f.at;
    int wrong = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const size_t at = 54 + 4 * (size_t(199 - y) * 320 + size_t(x));  // bottom row first
            const u32 bgra = le32(bmp, at);
            const u32 asRgba = (bgra & 0xFF00FF00u) | (bgra >> 16 & 0xFF) | (bgra & 0xFF) << 16;
            if (asRgba != frame.at(x, y)) ++wrong;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(frame.at(160, 100), rgba(0, 255, 0, 255));

    fs::remove(shot);
    for (int i = 0; i < 100; ++i) presentGpu(-1, nullptr);
    EXPECT_FALSE(fs::exists(shot)) << "one capture per run";
}

// The capture file: every place it cannot be written to (no such folder, a folder at the name, a
// place nobody may write to, a device), a picture too large for a BMP file and a write that fails
// part way each print one line naming the file, and leave nothing behind.
TEST(WindowCaptureFile, FailuresLeaveNoFileAndSayWhich) {
    ScratchDir dir;
    const std::vector<u8> pixels(16, 0x7F);
    fs::create_directory(dir.path() / "taken.bmp");
    for (const std::string& path : {(dir.path() / "missing" / "w.bmp").string(), (dir.path() / "taken.bmp").string(),
                                   std::string("/proc/w.bmp"), std::string("/dev/full")}) {
        SCOPED_TRACE(path);
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(writeWindowCapture(path, 2, 2, pixels));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[gpu] window capture not written: " + path + "\n");
    }
    EXPECT_TRUE(fs::is_directory(dir.path() / "taken.bmp"));
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));

    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(writeWindowCapture((dir.path() / "big.bmp").string(), 40000, 30000, {}));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "[gpu] window capture 40000x30000 too large for a BMP file\n");
    EXPECT_FALSE(fs::exists(dir.path() / "big.bmp"));

    const std::string cut = (dir.path() / "cut.bmp").string();
    auto writeIntoSmallFile = [&cut] {
        // The file may hold 100 bytes: the pixel write fails part way.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{100, 100};
        setrlimit(RLIMIT_FSIZE, &limit);
        std::exit(writeWindowCapture(cut, 8, 8, std::vector<u8>(256, 1)) ? 1 : 0);
    };
    EXPECT_EXIT(writeIntoSmallFile(), ::testing::ExitedWithCode(0), "\\[gpu\\] window capture not written: .*cut\\.bmp");
    EXPECT_FALSE(fs::exists(cut));

    EXPECT_TRUE(writeWindowCapture((dir.path() / "ok.bmp").string(), 2, 2, pixels));
    EXPECT_EQ(fs::file_size(dir.path() / "ok.bmp"), 54u + 16u);
}

// Each failure of the set-up prints its line and leaves no context, no FBO and gpuActive off.
TEST_F(GpuPresenter, SetupFailuresReleaseEverything) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string line;
    } cases[] = {
        {"no context",
         [] {
             gpuPresenterSeams.createContext = [](SDL_Window*) -> SDL_GLContext {
                 SDL_SetError("made-up failure");
                 return nullptr;
             };
         },
         "[gpu] no OpenGL context: made-up failure\n"},
        {"incomplete framebuffer", [] { gpuPresenterSeams.framebufferStatus = [] { return 0x8CDDu; }; },
         "[gpu] 320x200 framebuffer not supported\n"},
        {"render size beyond the host's textures", [] { framebufferWidth = 1 << 20; },
         "[gpu] 1048576x200 framebuffer not supported\n"},
        {"GL error during set-up", [] { gpuPresenterSeams.beforeSetupErrorCheck = [] { glEnable(0xFFFF); }; },
         "[gpu] OpenGL error 0x500 during set-up\n"},
        {"neither version nor extension list", [] { gpuPresenterSeams.getString = [](u32) -> const u8* { return nullptr; }; },
         "[gpu] framebuffer objects not available\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        useFramebuffer(320, 200);
        ASSERT_TRUE(openGpuTestDisplay());
        SDL_Window* window = SDL_CreateWindow("t", 0, 0, 320, 200, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        ASSERT_NE(window, nullptr);
        c.arrange();
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(initGpuPresenter(window));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(gpuContext, nullptr);
        EXPECT_FALSE(gpuActive);
        EXPECT_EQ(fbo, 0u);
        EXPECT_EQ(fboTexture, 0u);
        EXPECT_EQ(SDL_GL_GetCurrentContext(), nullptr);
        gpuPresenterSeams = GpuPresenterSeams{};
        SDL_DestroyWindow(window);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
}

// A driver may answer glGetString with null: the renderer line shows "?" in its place, and a
// context whose extension list still offers framebuffer objects starts as usual.
TEST_F(GpuPresenter, NullStringsPrintAsQuestionMarks) {
    struct Case {
        std::vector<GLenum> missing;
        bool rendererShown, versionShown;
    } cases[] = {{{GL_RENDERER}, false, true}, {{GL_RENDERER, GL_VERSION}, false, false}, {{GL_VERSION}, true, false}};
    // The server's own start-up chatter stays out of the captured lines.
    ASSERT_FALSE(sharedXvfbDisplay().empty());
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.missing.size()) + " missing, first " + std::to_string(c.missing[0]));
        useFramebuffer(320, 200);
        gpuPresenterSeams.getString = [&c](u32 name) -> const u8* {
            if (std::find(c.missing.begin(), c.missing.end(), name) != c.missing.end()) return nullptr;
            return glGetString(name);
        };
        ::testing::internal::CaptureStderr();
        const bool started = session.start(320, 200);
        const std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(started) << err;
        const std::string renderer = c.rendererShown ? reinterpret_cast<const char*>(glGetString(GL_RENDERER)) : "?";
        const std::string version = c.versionShown ? reinterpret_cast<const char*>(glGetString(GL_VERSION)) : "?";
        EXPECT_EQ(err, "[gpu] OpenGL renderer: " + renderer + " (" + version + ")\n");
        EXPECT_TRUE(gpuActive);
        session.stop();
    }
}

// Through the real program: the presenter starts on llvmpipe and draws the demo's frames; a
// context without framebuffer objects gives its line and the run goes on in software.
TEST(GpuStartup, RealProgramStartsOrFallsBack) {
    ASSERT_FALSE(sharedXvfbDisplay().empty());
    const fs::path demo = fs::path(VQ_HOST_BINARY).parent_path() / "demo";
    const std::string args = "--apk '" + (demo / "demo.apk").string() + "' --data '" + (demo / "data").string() +
                             "' --headless 5 --gpu";
    struct Case {
        const char* env;
        std::vector<std::string> present, absent;
    } cases[] = {
        {"LIBGL_ALWAYS_SOFTWARE=1", {"[gpu] OpenGL renderer: llvmpipe"}, {"GPU renderer unavailable"}},
        {"LIBGL_ALWAYS_SOFTWARE=1 MESA_GL_VERSION_OVERRIDE=2.1 MESA_EXTENSION_OVERRIDE=-GL_ARB_framebuffer_object",
         {"[gpu] framebuffer objects not available", "GPU renderer unavailable, using the software renderer"},
         {"[gpu] OpenGL renderer"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.env);
        ScratchDir dir;
        // Sanitizer builds: the system's GL and D-Bus libraries leak at exit in the child too.
        const HostRun run = runVqhost(dir.path(), args, std::string("timeout 60 env ASAN_OPTIONS=detect_leaks=0 ") + c.env);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        for (const auto& line : c.present) EXPECT_EQ(run.linesStartingWith(line).size(), 1u) << run.err;
        for (const auto& line : c.absent) EXPECT_EQ(run.linesStartingWith(line).size(), 0u) << run.err;
        EXPECT_EQ(run.linesStartingWith("headless run done: 5 frames").size(), 1u) << run.err;
    }
}

}  // namespace
