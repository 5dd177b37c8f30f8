// The exit question: the box as it is described to SDL, what each answer means, and the real
// SDL box where it cannot be shown.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "frontend/exit_confirm.h"

namespace {

// Saves showMessageBox in SetUp and restores it in TearDown, so each test can install a fake box
// without it reaching later tests.
class ExitConfirm : public ::testing::Test {
protected:
    void SetUp() override { saved = showMessageBox; }
    void TearDown() override { showMessageBox = saved; }
    std::function<int(const SDL_MessageBoxData*, int*)> saved;
};

TEST_F(ExitConfirm, BoxIsDescribedFieldByField) {
    // Button 0 is Cancel and takes Escape; button 1 is Exit and takes Return. A caller that maps
    // ids to answers depends on this order.
    const SDL_MessageBoxData box = exitBoxDescription();
    EXPECT_EQ(box.flags, Uint32(SDL_MESSAGEBOX_INFORMATION));
    EXPECT_EQ(box.window, nullptr);
    EXPECT_STREQ(box.title, "Velkin Quarrow QZ");
    EXPECT_STREQ(box.message, "Are you sure you want to exit?");
    ASSERT_EQ(box.numbuttons, 2);
    EXPECT_EQ(box.buttons[0].flags, Uint32(SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT));
    EXPECT_EQ(box.buttons[0].buttonid, 0);
    EXPECT_STREQ(box.buttons[0].text, "Cancel");
    EXPECT_EQ(box.buttons[1].flags, Uint32(SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT));
    EXPECT_EQ(box.buttons[1].buttonid, 1);
    EXPECT_STREQ(box.buttons[1].text, "Exit");
    EXPECT_EQ(box.colorScheme, nullptr);
}

// In this table, confirmExit answers exit when the box reports button 1, or when the box cannot be
// shown (result -1), which also prints one line; Cancel, a closed box and id -1 all mean stay.
TEST_F(ExitConfirm, AnswersMeanExitOrStay) {
    struct Case {
        const char* what;
        int result;
        bool pressButton;
        int button;
        bool exits;
        bool printsLine;
    } cases[] = {
        {"Exit", 0, true, 1, true, false},
        {"Cancel", 0, true, 0, false, false},
        {"closed without a button", 0, false, 0, false, false},
        {"closed, reported as -1", 0, true, -1, false, false},
        {"box cannot be shown", -1, false, 0, true, true},
    };
    for (const auto& c : cases) {
        int calls = 0;
        showMessageBox = [&](const SDL_MessageBoxData* data, int* id) {
            ++calls;
            EXPECT_STREQ(data->message, "Are you sure you want to exit?");
            // When pressButton is false, *id stays as confirmExit passed it, so that case checks
            // the value confirmExit sets up before asking.
            if (c.pressButton) *id = c.button;
            return c.result;
        };
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(confirmExit(), c.exits) << c.what;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(calls, 1) << c.what;
        if (c.printsLine) {
            // The rfind at position 0 checks the prefix. The newline found at size-1 means exactly
            // one line, ended by its only newline.
            EXPECT_EQ(err.rfind("[input] exit confirmation cannot be shown (", 0), 0u) << err;
            EXPECT_EQ(err.find('\n'), err.size() - 1) << err;
        } else {
            EXPECT_EQ(err, "") << c.what;
        }
    }
}

// The real box with no display to show it on: it fails at once and the answer is exit.
TEST_F(ExitConfirm, RealBoxWithoutDisplayFailsFastAndExits) {
    // Runs in the death-test child. alarm(20) kills a hung box, so the exit-code check fails. The
    // display variables are cleared so SDL has nowhere to show the box, and _Exit reports the
    // answer, 0 for exit.
    auto askWithoutDisplay = [] {
        alarm(20);
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
        std::_Exit(confirmExit() ? 0 : 1);
    };
    EXPECT_EXIT(askWithoutDisplay(), ::testing::ExitedWithCode(0), "exit confirmation cannot be shown");
}

}  // namespace
