// The real vqhost in a real X window (Xvfb): F11 with and without a window manager, read back
// from the X server, and a stop signal while the exit question's box is open.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "support/guest_env.h"
#include "support/host_run.h"
#include "support/x_window.h"
#include "support/xvfb.h"

namespace {

constexpr const char* kTitle = "Velkin Quarrow QZ";

std::vector<std::string> windowEnv(const std::string& display) {
    // The X and D-Bus client libraries keep allocations until the process ends.
    return {"DISPLAY=" + display, "SDL_AUDIODRIVER=dummy", "ASAN_OPTIONS=detect_leaks=0"};
}

// A window manager started on the test's X server for one test, ended with it. It is ready once
// it ran its start-up command, after it has taken over the screen: only then are new windows
// sure to be managed.
class WindowManager {
public:
    WindowManager() {
        const std::string touch = "touch '" + (dir_.path() / "ready").string() + "'";
        pid_ = fork();
        if (pid_ == 0) {
            execlp("openbox", "openbox", "--sm-disable", "--startup", touch.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~WindowManager() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;
    bool ready() const { return std::filesystem::exists(dir_.path() / "ready") && windowManagerRunning(); }
    // Whether the manager still runs, for a failure's message.
    bool running() const { return pid_ > 0 && waitpid(pid_, nullptr, WNOHANG) == 0; }

private:
    ScratchDir dir_;
    pid_t pid_ = -1;
};

// The green frame of the fixture (800 x 480) letterboxed into the window as it really is, as
// after a resize: green inside the fitted rectangle, black around it. Checked on a grid of points
// 2 pixels clear of the edges, where the scaling filter blends the two.
bool showsLetterboxedFrame(const WindowPicture& picture, int frameWidth, int frameHeight) {
    if (picture.width < 1 || picture.height < 1) return false;
    const double c = std::min(double(picture.width) / frameWidth, double(picture.height) / frameHeight);
    const double left = (picture.width - frameWidth * c) / 2, top = (picture.height - frameHeight * c) / 2;
    const double right = left + frameWidth * c, bottom = top + frameHeight * c;
    for (int y = 0; y < picture.height; y += 7) {
        for (int x = 0; x < picture.width; x += 7) {
            const bool inside = x >= left + 2 && x < right - 2 && y >= top + 2 && y < bottom - 2;
            const bool outside = x < left - 2 || x >= right + 2 || y < top - 2 || y >= bottom + 2;
            if (inside && picture.at(x, y) != 0x00FF00) return false;
            if (outside && picture.at(x, y) != 0) return false;
        }
    }
    return true;
}

// F11 on and off: after each toggle the window really has the size SDL reports (the display's,
// then its own again) and the frame is letterboxed into it, with both presenters, with a window
// manager and without one (where the host places the window itself).
TEST(WindowFaults, F11LetterboxesTheFrameIntoTheWindowsRealSize) {
    const std::string display = sharedXvfbDisplay();
    ASSERT_FALSE(display.empty());
    struct Case {
        const char* what;
        std::vector<std::string> args;
        bool windowManager;
    } cases[] = {
        {"OpenGL presenter, no window manager", {}, false},
        {"software presenter, no window manager", {"--soft"}, false},
        {"OpenGL presenter, window manager", {}, true},
        {"software presenter, window manager", {"--soft"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<WindowManager> manager;
        if (c.windowManager) {
            manager.emplace();
            ASSERT_TRUE(pollUntil([&] { return manager->ready(); })) << "openbox did not start";
        }
        ScratchDir dir;
        std::vector<std::string> args = {"--res", "800x480"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunningHost host(dir.path(), fixtureGameWords("run_clear", args), windowEnv(display));
        unsigned long window = 0;
        std::string seen;  // what the last look found, for a failure's message
        auto pictureFits = [&](int width, int height) {
            const std::vector<unsigned long> found = windowsTitled(kTitle);
            seen = std::to_string(found.size()) + " windows";
            if (found.size() != 1) return false;
            window = found[0];
            const WindowPicture picture = captureWindow(window);
            seen += ", " + describeWindow(window) + ", picture " + std::to_string(picture.width) + "x" +
                    std::to_string(picture.height);
            if (manager) seen += manager->running() ? ", openbox runs" : ", openbox has ended";
            return picture.width == width && picture.height == height && showsLetterboxedFrame(picture, 800, 480);
        };
        ASSERT_TRUE(host.waitFor([&] { return pictureFits(800, 480); })) << seen << "\n" << host.err();
        // On: the whole 3200 x 2400 screen; off: the window's own size again.
        for (const auto& [width, height] : {std::pair{3200, 2400}, std::pair{800, 480}}) {
            SCOPED_TRACE(width);
            const CommandResult key = runCommand("export DISPLAY=" + display + "; timeout 20 xdotool windowfocus --sync " +
                                                 std::to_string(window) + " && xdotool key F11");
            ASSERT_EQ(key.exitCode, 0) << key.err;
            EXPECT_TRUE(host.waitFor([&] { return pictureFits(width, height); })) << seen << "\n" << host.err();
        }
        const HostRun run = host.stop(SIGTERM);
        EXPECT_EQ(run.exitCode, 128 + SIGTERM) << run.err;
        EXPECT_TRUE(run.hasLine("[signal] SIGTERM: the run ends after this frame")) << run.err;
    }
}

// SDL shows the exit question from a process of its own, forked from the host. A stop signal to
// the host while the box is open ends the run, names the box as what the host waited for, and
// takes the box with it: no process of the box runs on, and no window is left on the screen.
TEST(WindowFaults, AStopSignalWhileTheExitBoxIsOpenTakesTheBoxAlong) {
    const std::string display = sharedXvfbDisplay();
    ASSERT_FALSE(display.empty());
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        ScratchDir dir;
        // The fixture's title menu is up from the start: the back key asks.
        RunningHost host(dir.path(), fixtureGameWords("input_title_menu", {"--inject", "300:key:270"}), windowEnv(display));
        int box = 0;
        ASSERT_TRUE(host.waitFor([&] {
            const std::vector<int> children = childProcesses(host.pid());
            if (children.size() != 1 || windowsTitled(kTitle).size() != 2) return false;
            box = children[0];
            return true;
        })) << host.err();
        const HostRun run = host.stop(signal);
        EXPECT_EQ(run.exitCode, 128 + signal) << run.err;
        const std::string name = stopName(signal);
        EXPECT_TRUE(run.hasLine("[signal] " + name +
                                ": the host did not return from the exit confirmation within a second, ending at once"))
            << run.err;
        // Ended, or ended and not yet reaped by the process that inherited it.
        EXPECT_TRUE(pollUntil([&] { return processState(box) == 0 || processState(box) == 'Z'; }))
            << "the box's process runs on: state " << processState(box);
        EXPECT_TRUE(pollUntil([] { return windowsTitled(kTitle).empty(); }));
    }
}

}  // namespace
