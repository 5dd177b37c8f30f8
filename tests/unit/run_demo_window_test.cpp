// The demo in a real window under Xvfb, on both presenters, played as a user would: xdotool
// types into the window, the test reads the window's pixels and its icon back from the X
// server. The title shows the keyboard hints, the QZ badge and the menu highlight, which the
// arrows move from row to row; the Android
// back key there asks the exit question (Escape keeps the game, Return ends it with 0); Return
// starts field play, which --hotbar lays out with the host's hotbar; two held arrows move the
// face diagonally and Shift dashes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <optional>
#include <regex>
#include <thread>

#include "support/guest_env.h"
#include "support/host_run.h"
#include "support/xvfb.h"

// Xlib last: its macros (None, Bool, Status) would clash with the test framework's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef None
#undef Bool
#undef Status

namespace fs = std::filesystem;

namespace {

const fs::path kDemo = fs::path(VQ_HOST_BINARY).parent_path() / "demo";
const char kTitle[] = "Velkin Quarrow QZ";
// Every wait below is for something that takes well under a second on an idle machine.
constexpr double kPatience = 30;

struct Rgb {
    int r, g, b;
};

// A window's pixels as the X server holds them.
struct Capture {
    int w = 0, h = 0;
    std::vector<Rgb> pixels;
    // Pixels within tolerance of c in the rectangle (x, y, w, h).
    int count(Rgb c, int x0, int y0, int cw, int ch, int tolerance = 2) const {
        int n = 0;
        for (int y = std::max(y0, 0); y < std::min(y0 + ch, h); ++y) {
            for (int x = std::max(x0, 0); x < std::min(x0 + cw, w); ++x) {
                const Rgb& p = pixels[size_t(y) * size_t(w) + size_t(x)];
                if (std::abs(p.r - c.r) <= tolerance && std::abs(p.g - c.g) <= tolerance &&
                    std::abs(p.b - c.b) <= tolerance)
                    ++n;
            }
        }
        return n;
    }
};

bool waitFor(const std::function<bool()>& done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kPatience);
    while (std::chrono::steady_clock::now() < until) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return done();
}

// The demo running interactively in its own process group (SDL shows the exit question from a
// child process, which goes with it).
class DemoWindow {
public:
    DemoWindow(const std::string& display, const std::vector<std::string>& options) : display_(display) {
        // Windows come and go while they are looked at (SDL replaces its first window, the
        // question closes): a request about a window gone fails that request, not the test.
        XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        x_ = XOpenDisplay(display.c_str());
        std::vector<std::string> words = {VQ_HOST_BINARY, "--apk", (kDemo / "demo.apk").string(), "--data",
                                          (kDemo / "data").string(), "--save", (dir_.path() / "save").string()};
        words.insert(words.end(), options.begin(), options.end());
        // Sanitizer builds: the X, GL and D-Bus client libraries keep allocations until exit.
        std::vector<std::string> env = {"SDL_AUDIODRIVER=dummy", "LIBGL_ALWAYS_SOFTWARE=1",
                                        "ASAN_OPTIONS=detect_leaks=0", "DISPLAY=" + display};
        const size_t own = env.size();
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            bool replaced = false;
            for (size_t k = 0; k < own; ++k)
                replaced = replaced || entry.rfind(env[k].substr(0, env[k].find('=') + 1), 0) == 0;
            if (!replaced) env.push_back(entry);
        }
        std::vector<char*> argv, envp;
        for (auto& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        errPath_ = dir_.path() / "err.txt";
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&files, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&files, 2, 1);
        // In the scratch folder, where the F12 screenshots land.
        posix_spawn_file_actions_addchdir_np(&files, dir_.path().c_str());
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        if (posix_spawn(&pid_, argv[0], &files, &attr, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&files);
        posix_spawnattr_destroy(&attr);
    }
    ~DemoWindow() {
        if (pid_ > 0 && !exitCode_) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (x_) XCloseDisplay(x_);
    }
    DemoWindow(const DemoWindow&) = delete;
    DemoWindow& operator=(const DemoWindow&) = delete;

    bool started() const { return x_ && pid_ > 0; }
    const fs::path& folder() const { return dir_.path(); }
    void signal(int number) const { kill(pid_, number); }
    // What a window manager sends when the user closes the window: WM_DELETE_WINDOW.
    void askToClose(Window w) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(x_, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = long(XInternAtom(x_, "WM_DELETE_WINDOW", False));
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(x_, w, False, NoEventMask, &e);
        XFlush(x_);
    }
    std::string err() const { return readFileOrEmpty(errPath_); }
    bool waitForLine(const std::string& text) {
        return waitFor([&] { return err().find(text) != std::string::npos; });
    }
    // The exit code once the process has ended (waiting up to the patience when asked to).
    std::optional<int> exitCode(bool wait) {
        if (!exitCode_) {
            auto poll = [&] {
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
                exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return true;
            };
            if (wait)
                waitFor(poll);
            else
                poll();
        }
        return exitCode_;
    }

    // The game's window: the mapped top-level window of the program's class; the question: the
    // mapped top-level window with the program's title and no class (SDL's message box).
    Window gameWindow() { return findWindow(true); }
    Window questionWindow() { return findWindow(false); }

    Capture capture(Window w) {
        Capture c;
        XWindowAttributes a;
        if (!w || !XGetWindowAttributes(x_, w, &a)) return c;
        XImage* image = XGetImage(x_, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        if (!image) return c;
        c.w = a.width;
        c.h = a.height;
        c.pixels.resize(size_t(c.w) * size_t(c.h));
        for (int y = 0; y < c.h; ++y) {
            for (int x = 0; x < c.w; ++x) {
                const unsigned long p = XGetPixel(image, x, y);
                c.pixels[size_t(y) * size_t(c.w) + size_t(x)] = {int(p >> 16 & 0xFF), int(p >> 8 & 0xFF),
                                                                 int(p & 0xFF)};
            }
        }
        XDestroyImage(image);
        return c;
    }
    // Waits until a capture of the game window satisfies seen.
    bool waitForPicture(const std::function<bool(const Capture&)>& seen) {
        return waitFor([&] { return seen(capture(gameWindow())); });
    }

    // _NET_WM_ICON: width, height, then ARGB pixels.
    std::vector<unsigned long> icon() {
        std::vector<unsigned long> out;
        Atom type;
        int format;
        unsigned long n = 0, rest = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(x_, gameWindow(), XInternAtom(x_, "_NET_WM_ICON", False), 0, 1 << 20, False, XA_CARDINAL,
                               &type, &format, &n, &rest, &data) == Success &&
            data && format == 32) {
            const auto* words = reinterpret_cast<const unsigned long*>(data);
            out.assign(words, words + n);
        }
        if (data) XFree(data);
        return out;
    }

    // Focuses a window and runs xdotool commands (each a line) against it.
    bool type(Window w, const std::string& commands) {
        const std::string script = "export DISPLAY=" + display_ + "\nxdotool windowfocus --sync " + std::to_string(w) +
                                   " && sleep 0.2\n" + commands + "\n";
        return w && runCommand(script).exitCode == 0;
    }

private:
    Window findWindow(bool ofProgram) {
        Window root, parent, *children = nullptr;
        unsigned n = 0;
        Window found = 0;
        if (!XQueryTree(x_, DefaultRootWindow(x_), &root, &parent, &children, &n)) return 0;
        const Atom netName = XInternAtom(x_, "_NET_WM_NAME", False);
        for (unsigned i = 0; i < n && !found; ++i) {
            XWindowAttributes a;
            if (!XGetWindowAttributes(x_, children[i], &a) || a.map_state != IsViewable) continue;
            XClassHint hint{};
            const bool hasClass = XGetClassHint(x_, children[i], &hint) != 0;
            const bool ours = hasClass && std::string(hint.res_class ? hint.res_class : "") == "vqhost";
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
            XTextProperty name{};
            bool titled = false;
            if (XGetTextProperty(x_, children[i], &name, netName) && name.value) {
                titled = std::string(reinterpret_cast<char*>(name.value), name.nitems) == kTitle;
                XFree(name.value);
            }
            if (ofProgram ? ours : (!hasClass && titled)) found = children[i];
        }
        if (children) XFree(children);
        return found;
    }

    std::string display_;
    ScratchDir dir_;
    fs::path errPath_;
    Display* x_ = nullptr;
    pid_t pid_ = -1;
    std::optional<int> exitCode_;
};

// The 1600x960 window shows the 1600x960 frame unscaled: game unit (x, y) is pixel (2x, 2y).
constexpr Rgb kBadgeLetters{255, 238, 176};
constexpr Rgb kKeyCap{230, 230, 230};
constexpr Rgb kHighlightFrame{110, 200, 255};
constexpr Rgb kLightRing{238, 182, 65};
constexpr Rgb kDarkRing{148, 85, 24};

// The top edge of the highlight box of title row 0, 1 or 2 (centres at game y 220, 296, 368).
bool highlightOnRow(const Capture& c, int row) {
    const int top = 2 * ((row == 0 ? 220 : row == 1 ? 296 : 368) - 27);
    return c.count(kHighlightFrame, 960, top, 600, 4) > 1000;
}

bool titleMenuOnRow(const Capture& c, int row) {
    return c.w == 1600 && c.h == 960 && c.count(kBadgeLetters, 1392, 300, 152, 76) > 500 &&  // the badge box
           c.count(kKeyCap, 800, 860, 800, 100) > 1000 &&  // the hint panel's key caps
           highlightOnRow(c, row) && !highlightOnRow(c, (row + 1) % 3) && !highlightOnRow(c, (row + 2) % 3);
}

bool titleMenuShown(const Capture& c) { return titleMenuOnRow(c, 0); }

bool hotbarShown(const Capture& c) {
    // Five slots' rings below the field, from game (268.75, 403.3) on.
    return c.count(kLightRing, 500, 800, 600, 60) > 1000 && c.count(kDarkRing, 500, 800, 600, 60) > 1000;
}

class DemoInWindow : public ::testing::TestWithParam<const char*> {};

TEST_P(DemoInWindow, TitleQuestionFieldPlayHotbarDiagonalAndDash) {
    const std::string display = sharedXvfbDisplay();
    ASSERT_FALSE(display.empty());
    DemoWindow demo(display, {GetParam(), "--hotbar"});
    ASSERT_TRUE(demo.started());
    ASSERT_TRUE(waitFor([&] { return demo.gameWindow() != 0; })) << demo.err();
    if (std::string(GetParam()) == "--gpu") {
        EXPECT_TRUE(demo.waitForLine("[gpu] OpenGL renderer")) << demo.err();
    }

    // The title: keyboard hints, badge and highlight; the recoloured launcher icon with its badge.
    ASSERT_TRUE(demo.waitForPicture(titleMenuShown)) << demo.err();
    const std::vector<unsigned long> icon = demo.icon();
    ASSERT_GE(icon.size(), 2u + 72 * 72);
    EXPECT_EQ(icon[0], 72u);
    EXPECT_EQ(icon[1], 72u);
    auto iconAt = [&](int x, int y) { return icon[2 + size_t(y) * 72 + size_t(x)] & 0xFFFFFFFFu; };
    EXPECT_EQ(iconAt(33, 47), 0xFFF0B846u) << "the badge's frame";
    EXPECT_EQ(iconAt(5, 36), 0xFF27C8BAu) << "the orange-red disc, turned blue-green";

    // Down and Up move the highlight from row to row.
    ASSERT_TRUE(demo.type(demo.gameWindow(), "xdotool key Down"));
    EXPECT_TRUE(demo.waitForPicture([](const Capture& c) { return titleMenuOnRow(c, 1); })) << demo.err();
    ASSERT_TRUE(demo.type(demo.gameWindow(), "xdotool key Up Up"));
    EXPECT_TRUE(demo.waitForPicture([](const Capture& c) { return titleMenuOnRow(c, 2); })) << demo.err();
    ASSERT_TRUE(demo.type(demo.gameWindow(), "xdotool key Down"));
    ASSERT_TRUE(demo.waitForPicture(titleMenuShown)) << demo.err();

    // The Android back key asks; Escape in the question keeps the game.
    ASSERT_TRUE(demo.type(demo.gameWindow(), "xdotool key XF86Back"));
    ASSERT_TRUE(waitFor([&] { return demo.questionWindow() != 0; })) << demo.err();
    ASSERT_TRUE(demo.type(demo.questionWindow(), "xdotool key Escape"));
    ASSERT_TRUE(waitFor([&] { return demo.questionWindow() == 0; }));
    EXPECT_FALSE(demo.exitCode(false)) << demo.err();

    // Return on the title starts field play, laid out with the hotbar.
    ASSERT_TRUE(demo.type(demo.gameWindow(), "xdotool key Return"));
    ASSERT_TRUE(demo.waitForLine("[log:vqdemo] field play 1 at 184,100")) << demo.err();
    EXPECT_TRUE(demo.waitForPicture(hotbarShown)) << demo.err();

    // Right and Down held: the game gets them in turn, one per tick, and the face moves on both
    // axes (with only the newer key it would go straight down). Escape ends field play and the
    // demo logs where the face stopped.
    ASSERT_TRUE(demo.type(demo.gameWindow(),
                          "xdotool keydown Right keydown Down\nsleep 1\nxdotool keyup Down keyup Right\n"
                          "sleep 0.2\nxdotool key Escape"));
    ASSERT_TRUE(demo.waitForLine("field play ends at ")) << demo.err();
    std::smatch m;
    const std::string err = demo.err();
    ASSERT_TRUE(std::regex_search(err, m, std::regex(R"(\[log:vqdemo\] field play ends at (\d+),(\d+) with)"))) << err;
    EXPECT_GT(std::stoi(m[1]), 184) << err;
    EXPECT_GT(std::stoi(m[2]), 100) << err;

    // Back on the title, field play again: Shift with Left held dashes left.
    ASSERT_TRUE(demo.waitForPicture(titleMenuShown)) << demo.err();
    ASSERT_TRUE(demo.type(demo.gameWindow(), "xdotool key Return"));
    ASSERT_TRUE(demo.waitForLine("[log:vqdemo] field play 2 at 184,100")) << demo.err();
    ASSERT_TRUE(demo.type(demo.gameWindow(),
                          "xdotool keydown Left\nsleep 0.2\nxdotool key Shift_L\nsleep 0.2\n"
                          "xdotool keyup Left\nxdotool key Escape"));
    EXPECT_TRUE(demo.waitForLine("[log:vqdemo] dash left")) << demo.err();

    // On the title again: the question, and Return in it ends the run with 0.
    ASSERT_TRUE(demo.waitForPicture(titleMenuShown)) << demo.err();
    ASSERT_TRUE(demo.type(demo.gameWindow(), "xdotool key XF86Back"));
    ASSERT_TRUE(waitFor([&] { return demo.questionWindow() != 0; })) << demo.err();
    ASSERT_TRUE(demo.type(demo.questionWindow(), "xdotool key Return"));
    EXPECT_EQ(demo.exitCode(true), std::optional<int>(0)) << demo.err();
}

// The demo's save record: "VQDP", the best score, the number of plays, the game's ticks.
struct DemoSave {
    bool valid = false;
    s32 best = 0, plays = 0;
};
DemoSave readDemoSave(const fs::path& file) {
    const std::string bytes = readFileOrEmpty(file);
    DemoSave save;
    if (bytes.size() != 16 || bytes.substr(0, 4) != "VQDP") return save;
    save.valid = true;
    std::memcpy(&save.best, bytes.data() + 4, 4);
    std::memcpy(&save.plays, bytes.data() + 8, 4);
    return save;
}

// A run ended by the user keeps what was played: the game is paused before the end, as on the
// phone, and the demo saves there. Field play is started and the run ended a moment later, long
// before the demo's own save every 5 seconds of game time.
TEST(DemoEndings, ProgressIsKeptHoweverTheRunEnds) {
    const std::string display = sharedXvfbDisplay();
    ASSERT_FALSE(display.empty());
    const struct {
        const char* what;
        int signal;  // 0: the window is closed
        int exitCode;
    } cases[] = {
        {"Ctrl+C", SIGINT, 130},
        {"SIGTERM", SIGTERM, 143},
        {"the window closed", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DemoWindow demo(display, {"--soft"});
        ASSERT_TRUE(demo.started());
        ASSERT_TRUE(demo.waitForPicture(titleMenuShown)) << demo.err();
        ASSERT_TRUE(demo.type(demo.gameWindow(), "xdotool key Return"));
        ASSERT_TRUE(demo.waitForLine("[log:vqdemo] field play 1 at 184,100")) << demo.err();
        EXPECT_FALSE(fs::exists(demo.folder() / "save/demo_progress.dat")) << "saved before the end";
        if (c.signal) {
            demo.signal(c.signal);
        } else {
            demo.askToClose(demo.gameWindow());
        }
        EXPECT_EQ(demo.exitCode(true), std::optional<int>(c.exitCode)) << demo.err();
        const DemoSave save = readDemoSave(demo.folder() / "save/demo_progress.dat");
        EXPECT_TRUE(save.valid) << demo.err();
        EXPECT_EQ(save.plays, 1) << demo.err();
    }
}

// A held key's auto-repeats act as one press: F12 writes one screenshot, F11 switches to full
// screen once and stays there, and the next press of F11 switches back.
TEST(DemoHeldKeys, F11AndF12ActOncePerPress) {
    const std::string display = sharedXvfbDisplay();
    ASSERT_FALSE(display.empty());
    DemoWindow demo(display, {"--soft"});
    ASSERT_TRUE(demo.started());
    ASSERT_TRUE(demo.waitForPicture(titleMenuShown)) << demo.err();

    // Held for a second and a half, well past the X server's repeat delay. Down afterwards, once
    // the highlight shows it, tells that every event of the hold has been handled.
    ASSERT_TRUE(demo.type(demo.gameWindow(), "xdotool keydown F12\nsleep 1.5\nxdotool keyup F12\nxdotool key Down"));
    ASSERT_TRUE(demo.waitForPicture([](const Capture& c) { return titleMenuOnRow(c, 1); })) << demo.err();
    std::vector<std::string> shots;
    for (const auto& entry : fs::directory_iterator(demo.folder()))
        if (entry.path().filename().string().rfind("screenshot_", 0) == 0) shots.push_back(entry.path().filename());
    std::sort(shots.begin(), shots.end());
    EXPECT_EQ(shots, std::vector<std::string>{"screenshot_000.png"}) << demo.err();
    EXPECT_EQ(pngSize(demo.folder() / "screenshot_000.png"), (std::pair<u32, u32>(1600, 960)));

    // The window's size, watched from a connection of its own while F11 is held.
    Display* watcher = XOpenDisplay(display.c_str());
    ASSERT_NE(watcher, nullptr);
    const int screenW = DisplayWidth(watcher, 0), screenH = DisplayHeight(watcher, 0);
    const Window game = demo.gameWindow();
    auto fullScreen = [&] {
        XWindowAttributes a;
        return XGetWindowAttributes(watcher, game, &a) && a.width == screenW && a.height == screenH;
    };
    std::atomic<bool> holding{true};
    int switches = 0;
    std::thread watch([&] {
        bool was = fullScreen();
        while (holding) {
            const bool now = fullScreen();
            switches += now != was;
            was = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    // Up and Return after the hold start field play: its line tells that the hold has been handled.
    const bool typed = demo.type(game, "xdotool keydown F11\nsleep 1.5\nxdotool keyup F11\nxdotool key Up Return");
    const bool handled = demo.waitForLine("[log:vqdemo] field play 1 at");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    holding = false;
    watch.join();
    ASSERT_TRUE(typed);
    ASSERT_TRUE(handled) << demo.err();
    EXPECT_TRUE(fullScreen());
    EXPECT_EQ(switches, 1);
    ASSERT_TRUE(demo.type(game, "xdotool key F11"));
    EXPECT_TRUE(waitFor([&] { return !fullScreen(); }));
    XCloseDisplay(watcher);
}

INSTANTIATE_TEST_SUITE_P(Presenters, DemoInWindow, ::testing::Values("--soft", "--gpu"),
                         [](const auto& info) { return std::string(info.param + 2); });

}  // namespace
