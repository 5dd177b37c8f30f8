// Game controllers through SDL's virtual joysticks: buttons and axes are set on the device and
// the events SDL makes of them go through the event handling, as in the loop's drain.
#include <gtest/gtest.h>

#include <climits>

#include <SDL.h>

#include "frontend/frontend_calls.h"
#include "frontend/input.h"
#include "frontend/steering.h"
#include "host/config.h"
#include "host/frame_loop.h"
#include "support/boot_fixture.h"
#include "unit/input_support.h"

namespace {

struct PadType {
    const char* name;
    u16 vendor, product;
};
// SDL tells the kinds apart by the USB ids. The names stay neutral: SDL picks a stock button
// layout for some well-known names instead of the virtual device's own.
constexpr PadType kXboxOne{"test pad xb1", 0x045e, 0x02ea};
constexpr PadType kPs3{"test pad ps3", 0x054c, 0x0268};
constexpr PadType kPs4{"test pad ps4", 0x054c, 0x09cc};
constexpr PadType kPs5{"test pad ps5", 0x054c, 0x0ce6};
constexpr PadType kSwitchPro{"test pad pro", 0x057e, 0x2009};
constexpr PadType kJoyConPair{"test pad joycons", 0x057e, 0x2008};

// The raw axis value that SDL's mapping turns into trigger value t (a trigger spans 0..32767
// over the whole raw range).
s32 rawForTrigger(s32 t) {
    for (s32 raw = -32768; raw <= 32767; ++raw) {
        const float normalized = float(raw + 32768) / 65535.0f;
        if (int(normalized * 32767) == t) return raw;
    }
    ADD_FAILURE() << "no raw value for trigger " << t;
    return 0;
}

// One attached virtual controller with every button and axis.
class VirtualPad {
public:
    // Builds a description with every controller axis and button, attaches it, then opens it by
    // the returned index. Failures are reported through EXPECT, so construction carries on and
    // joystick_ can stay null when opening fails.
    explicit VirtualPad(const PadType& type) {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.vendor_id = type.vendor;
        desc.product_id = type.product;
        // (1 << N) - 1 sets the low N bits, one per button, so every button counts as present; the
        // axis mask does the same for the axes.
        desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
        desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
        desc.name = type.name;
        const int index = SDL_JoystickAttachVirtualEx(&desc);
        EXPECT_GE(index, 0) << SDL_GetError();
        joystick_ = SDL_JoystickOpen(index);
        EXPECT_NE(joystick_, nullptr) << SDL_GetError();
        // The instance id is kept because detach must later find the device's index again, and
        // indices shift as other pads come and go.
        id_ = SDL_JoystickInstanceID(joystick_);
    }
    // Detaching here means no pad from one test is left attached for the next.
    ~VirtualPad() { detach(); }
    void button(SDL_GameControllerButton b, bool down) { SDL_JoystickSetVirtualButton(joystick_, b, down ? 1 : 0); }
    void axis(SDL_GameControllerAxis a, s32 value) { SDL_JoystickSetVirtualAxis(joystick_, a, static_cast<Sint16>(value)); }
    // Safe to call twice: after the first call joystick_ is null and the early return makes the
    // destructor's call a no-op. The loop scans the current device list for the saved instance id,
    // detaches that index, and only then closes the handle.
    void detach() {
        if (!joystick_) return;
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id_) SDL_JoystickDetachVirtual(i);
        }
        SDL_JoystickClose(joystick_);
        joystick_ = nullptr;
    }
    SDL_JoystickID id() const { return id_; }

private:
    SDL_Joystick* joystick_ = nullptr;
    SDL_JoystickID id_ = -1;
};

// The booted input fixture plus SDL. loop is the LoopState handed to the event handling by drain,
// as the frame loop would hand its own.
class Controller : public InputGame {
public:
    LoopState loop;
    bool bootWithSdl() {
        if (!boot()) return false;
        // SDL's subsystems are started once per process and shared by every test of this fixture.
        // The dummy video driver hint has to be set before SDL_InitSubSystem reads it.
        static bool started = false;
        if (!started) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
            EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
            started = true;
        }
        // Turns on game controller events so the button and axis changes made on a virtual pad
        // reach the queue that drain empties.
        SDL_GameControllerEventState(SDL_ENABLE);
        connectInput();
        return true;
    }
    // The loop's drain: every pending event to the event handling; returns the records queued.
    std::string drain() {
        SDL_Event e;
        while (SDL_PollEvent(&e)) handleHostEvent(e, loop, 0);
        return takeRecords();
    }
    // The loop's opening before the first frame.
    std::string openAtStart() {
        // openController's message goes to stderr and is captured and returned. The drain
        // afterwards handles whatever the attach and open queued, so later steps start from an
        // empty queue.
        std::string err = captureStderr([] { frontendCalls.openController(); });
        drain();
        return err;
    }
};

// A failed boot returns from the test body and the test ends early. The do-while(0) lets the macro
// stand as one statement, even after an if.
#define BOOT_PAD_OR_RETURN()          \
    do {                              \
        if (!bootWithSdl()) return;   \
    } while (0)

// Each case presets a glyph style of -7, the mouse as last device and mouseUsedLast true. Any
// expected value seen afterwards must therefore come from the opening itself.
TEST_F(Controller, OpenedBeforeTheFirstFrameWithItsGlyphStyle) {
    BOOT_PAD_OR_RETURN();
    struct Case {
        PadType type;
        s32 style;
    } cases[] = {{kXboxOne, kGlyphLetters},   {kPs3, kGlyphPlayStation},  {kPs4, kGlyphPlayStation},
                 {kPs5, kGlyphPlayStation}, {kSwitchPro, kGlyphNintendo}, {kJoyConPair, kGlyphNintendo}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.name);
        resetInput();
        padGlyphStyle = -7;
        lastInputDevice = kDeviceMouse;
        mouseUsedLast = true;
        // The pad lives only for this iteration. Its destructor detaches it before the next kind
        // is attached.
        VirtualPad pad(c.type);
        const std::string err = openAtStart();
        ASSERT_NE(controller, nullptr);
        // Exactly one line is printed, naming the controller that was opened.
        EXPECT_EQ(err, "controller: " + std::string(SDL_GameControllerName(controller)) + "\n");
        EXPECT_EQ(padGlyphStyle, c.style);
        EXPECT_EQ(lastInputDevice, kDeviceController);
        EXPECT_FALSE(mouseUsedLast);
        resetInput();
    }
    // No controller: nothing opens and the device stays.
    lastInputDevice = kDeviceMouse;
    EXPECT_EQ(openAtStart(), "");
    EXPECT_EQ(controller, nullptr);
    EXPECT_EQ(lastInputDevice, kDeviceMouse);
}

// State 12 is field play and 5 a menu. A and X share key 62, so 62 goes up only when both are
// released. Guide, right shoulder and the left stick click send nothing. Holding the left shoulder
// turns dpad up from 49 into 48, and the shoulder itself sends nothing.
TEST_F(Controller, ButtonsAndTheDpadInFieldAndMenu) {
    BOOT_PAD_OR_RETURN();
    VirtualPad pad(kXboxOne);
    openAtStart();
    using B = SDL_GameControllerButton;
    struct Step {
        s32 state;
        B button;
        bool down;
        const char* records;
    } steps[] = {
        {12, SDL_CONTROLLER_BUTTON_A, true, "d62"},
        {12, SDL_CONTROLLER_BUTTON_X, true, ""},  // a second holder of 62
        {12, SDL_CONTROLLER_BUTTON_A, false, ""},
        {12, SDL_CONTROLLER_BUTTON_X, false, "u62"},
        {12, SDL_CONTROLLER_BUTTON_B, true, "d73"},
        {12, SDL_CONTROLLER_BUTTON_B, false, "u73"},
        {12, SDL_CONTROLLER_BUTTON_Y, true, "d10000"},
        {12, SDL_CONTROLLER_BUTTON_BACK, true, "d10003"},
        {12, SDL_CONTROLLER_BUTTON_START, true, "d10001"},
        {12, SDL_CONTROLLER_BUTTON_GUIDE, true, ""},
        {12, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, true, ""},
        {12, SDL_CONTROLLER_BUTTON_LEFTSTICK, true, ""},
        {12, SDL_CONTROLLER_BUTTON_DPAD_UP, true, "d49"},
        {12, SDL_CONTROLLER_BUTTON_DPAD_UP, false, "u49"},
        {12, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, true, "d51"},
        {12, SDL_CONTROLLER_BUTTON_DPAD_DOWN, true, "d55"},
        {12, SDL_CONTROLLER_BUTTON_DPAD_LEFT, true, "d57"},
        {12, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, true, ""},
        {12, SDL_CONTROLLER_BUTTON_DPAD_UP, true, "d48"},
        {12, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, false, ""},
        {5, SDL_CONTROLLER_BUTTON_DPAD_UP, false, "u48"},     // the key its press sent
        {5, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, false, "u51"},
        {5, SDL_CONTROLLER_BUTTON_DPAD_UP, true, "r d58"},    // a menu: directions
        {5, SDL_CONTROLLER_BUTTON_DPAD_UP, false, "u58"},
        {5, SDL_CONTROLLER_BUTTON_DPAD_LEFT, false, "u57"},
        {5, SDL_CONTROLLER_BUTTON_DPAD_DOWN, false, "u55"},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& s = steps[i];
        SCOPED_TRACE(::testing::Message() << "step " << i << ": button " << s.button << (s.down ? " down" : " up"));
        setState(s.state);
        // The device is reset to the keyboard before every step. The check after the drain then
        // shows that presses mark the controller and releases leave the device as it was.
        lastInputDevice = kDeviceKeyboard;
        pad.button(s.button, s.down);
        EXPECT_EQ(drain(), s.records);
        EXPECT_EQ(lastInputDevice, s.down ? kDeviceController : kDeviceKeyboard);
    }
}

// Buttons as the input scripts send them: every number, with the dash at 100.
TEST_F(Controller, ButtonNumbersAgainstTheTable) {
    // Calls the mapping directly, with no pad, in menu state 5. Each number is pressed and then
    // released. 5, 7 to 10, 15 to 20, the negatives and the large values must give no records at
    // all.
    BOOT_PAD_OR_RETURN();
    setState(5);
    auto expected = [](s32 b) -> std::string {
        switch (b) {
            case 0: case 2: return "d62 u62";
            case 1: return "d73 u73";
            case 3: return "d10000 u10000";
            case 4: return "d10003 u10003";
            case 6: return "d10001 u10001";
            case 11: return "r d58 u58";
            case 12: return "r d59 u59";
            case 13: return "r d60 u60";
            case 14: return "r d61 u61";
            // The dash number gives the press record and the release record twice.
            case 100: return "r d61 u61 d61 u61";
            default: return "";
        }
    };
    // Values far outside the table, including both int extremes, must also give nothing.
    std::vector<s32> buttons = {-1, 100, 101, 1000, INT_MIN, INT_MAX};
    for (s32 b = 0; b <= 20; ++b) buttons.push_back(b);
    for (s32 b : buttons) {
        SCOPED_TRACE(b);
        mapControllerButton(b, true);
        mapControllerButton(b, false);
        EXPECT_EQ(takeRecords(), expected(b));
        EXPECT_FALSE(hotkeyModifier);
    }
}

// The dash starts only when either trigger is above 16000. It then holds until both triggers are
// at 8000 or below, so 8001 on one side keeps it, and 12000 after a release does not restart it.
TEST_F(Controller, TriggersDashWithHysteresis) {
    BOOT_PAD_OR_RETURN();
    VirtualPad pad(kXboxOne);
    openAtStart();
    struct Step {
        s32 left, right;
        const char* records;
        bool held;
    } steps[] = {
        {16000, 0, "", false},  // must pass 16000
        {16001, 0, "r d61 u61 d61", true},
        {9000, 0, "", true},
        {0, 20000, "", true},    // either trigger keeps it
        {8001, 8000, "", true},
        {8000, 8000, "u61", false},  // ends only at 8000 or below on both
        {12000, 0, "", false},
        {32767, 32767, "r d61 u61 d61", true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(::testing::Message() << s.left << "/" << s.right);
        // SDL's trigger reading is derived from the raw axis value. Converting each wanted trigger
        // value through rawForTrigger makes the controller report exactly s.left and s.right, as
        // the checks below confirm.
        pad.axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, rawForTrigger(s.left));
        pad.axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, rawForTrigger(s.right));
        EXPECT_EQ(drain(), s.records);
        EXPECT_EQ(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERLEFT), s.left);
        EXPECT_EQ(SDL_GameControllerGetAxis(controller, SDL_CONTROLLER_AXIS_TRIGGERRIGHT), s.right);
        EXPECT_EQ(triggerHeld, s.held);
    }
}

// A direction is pressed above 18000 and released at 12000; 13000 still holds. Keys: 58 for
// negative y, 59 for positive y, 60 for negative x, 61 for positive x. In field play a diagonal
// holds two keys once the minor axis passes 414/1000 of the major. For example, 7452/18001 is
// about 0.41397 and stays straight, while 7453/18001 is about 0.41403 and goes diagonal. Menus
// hold one key, and a tie goes to the vertical.
TEST_F(Controller, LeftStickToDirectionKeys) {
    BOOT_PAD_OR_RETURN();
    VirtualPad pad(kXboxOne);
    openAtStart();
    struct Step {
        s32 state, x, y;
        const char* records;
        s32 primary, secondary;
    } steps[] = {
        {12, 20000, 20000, "r d61 u61 r d59", 61, 59},  // diagonal in field play
        {12, 13000, 13000, "", 61, 59},                 // eased back: still held
        {12, 12000, 12000, "u59", -1, -1},               // at 12000 both go
        {12, 18000, 0, "", -1, -1},                      // 18000 does not press
        {12, 18001, 0, "r d61", 61, -1},
        {12, 18001, 7452, "", 61, -1},                   // 414/1000 of the way: still straight
        {12, 18001, 7453, "u61 r d59", 61, 59},         // beyond it: diagonal
        {12, 0, 0, "u59", -1, -1},
        {5, 20000, 20000, "r d59", 59, -1},              // a menu: a tie is vertical
        {5, 20001, 20000, "u59 r d61", 61, -1},
        {5, 0, 0, "u61", -1, -1},
        {12, -32768, -32768, "r d60 u60 r d58", 60, 58},
        {12, 32767, 32767, "u58 r d61 u61 r d59", 61, 59},
        {12, 32767, -32768, "u59 r d61 u61 r d58", 61, 58},
        {12, -32768, 32767, "u58 r d60 u60 r d59", 60, 59},
        {5, 32767, -32768, "u59 r d58", 58, -1},
        {5, 0, 0, "u58", -1, -1},
    };
    for (size_t i = 0; i < std::size(steps); ++i) {
        const auto& s = steps[i];
        SCOPED_TRACE(::testing::Message() << "step " << i << ": (" << s.x << ", " << s.y << ") state " << s.state);
        setState(s.state);
        pad.axis(SDL_CONTROLLER_AXIS_LEFTX, s.x);
        pad.axis(SDL_CONTROLLER_AXIS_LEFTY, s.y);
        EXPECT_EQ(drain(), s.records);
        EXPECT_EQ(stickKeys.primary, s.primary);
        EXPECT_EQ(stickKeys.secondary, s.secondary);
    }
}

// With fourWay set, the 20000/20000 diagonal gives only the vertical key 59. After that, values
// beyond the Sint16 axis range, as scripts can pass, give the same keys as the axis ends. INT_MIN
// on both axes matches -32768 on both.
TEST_F(Controller, FourWayStickAndScriptValuesBeyondTheAxisRange) {
    BOOT_PAD_OR_RETURN();
    setState(12);
    fourWay = true;
    mapStickToKeys(20000, 20000);
    EXPECT_EQ(takeRecords(), "r d59");
    mapStickToKeys(0, 0);
    EXPECT_EQ(takeRecords(), "u59");
    fourWay = false;
    struct Case {
        s32 x, y;
        const char* records;
    } cases[] = {
        {INT_MIN, INT_MIN, "r d60 u60 r d58"},
        {INT_MAX, 0, "u58 r d61"},
        {0, INT_MAX, "u61 r d59"},
        {-40000, 0, "u59 r d60"},
        {0, 0, "u60"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << ", " << c.y);
        mapStickToKeys(c.x, c.y);
        EXPECT_EQ(takeRecords(), c.records);
    }
}

// A right stick value counts as controller use only when its magnitude is above 16000, which also
// clears mouseUsedLast. At 16000 the keyboard stays the last device.
TEST_F(Controller, AxisMotionMarksTheControllerOnlyWhenStrong) {
    BOOT_PAD_OR_RETURN();
    VirtualPad pad(kXboxOne);
    openAtStart();
    struct Step {
        SDL_GameControllerAxis axis;
        s32 value;
        s32 device;
    } steps[] = {
        {SDL_CONTROLLER_AXIS_RIGHTX, 16000, kDeviceKeyboard},
        {SDL_CONTROLLER_AXIS_RIGHTX, 16001, kDeviceController},
        {SDL_CONTROLLER_AXIS_RIGHTY, -16001, kDeviceController},
        {SDL_CONTROLLER_AXIS_RIGHTY, -16000, kDeviceKeyboard},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(::testing::Message() << s.axis << " " << s.value);
        lastInputDevice = kDeviceKeyboard;
        mouseUsedLast = true;
        // Each step changes one axis only, so the RIGHTY steps run with RIGHTX still at 16001.
        pad.axis(s.axis, s.value);
        EXPECT_EQ(drain(), "");  // the right stick sends nothing
        EXPECT_EQ(lastInputDevice, s.device);
        EXPECT_EQ(mouseUsedLast, s.device == kDeviceKeyboard);
    }
}

// The first pad attached is the one opened. Removing any other pad leaves it in place. Removing it
// moves to the next pad still attached, the third, since the second is already gone.
TEST_F(Controller, UnpluggingTheOpenPadReleasesAllAndTakesTheNext) {
    BOOT_PAD_OR_RETURN();
    VirtualPad first(kXboxOne);
    VirtualPad second(kPs4);
    VirtualPad third(kSwitchPro);
    openAtStart();
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)), first.id());
    setState(12);
    first.button(SDL_CONTROLLER_BUTTON_A, true);
    first.button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
    first.axis(SDL_CONTROLLER_AXIS_LEFTX, 30000);
    EXPECT_EQ(drain(), "r d61 d62 d49");
    // The keyboard's up is also held. Its record is discarded so that only the records caused by
    // the removal are compared.
    pressGameKey(kKeyUpDir, true);  // the keyboard holds up as well
    takeRecords();
    // Another pad goes: nothing changes.
    second.detach();
    EXPECT_EQ(drain(), "");
    EXPECT_EQ(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)), first.id());
    // The open one goes: SDL first lets go of its stick and buttons (the stick's right gives way
    // to the keyboard's up), then reports the removal, which releases what is still held (the
    // keyboard's up) and opens the next pad.
    std::string err = captureStderr([&] {
        first.detach();
        EXPECT_EQ(drain(), "u61 r d58 u62 u49 u58");
    });
    ASSERT_NE(controller, nullptr);
    EXPECT_EQ(SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)), third.id());
    EXPECT_EQ(err, "controller: " + std::string(SDL_GameControllerName(controller)) + "\n");
    EXPECT_EQ(padGlyphStyle, kGlyphNintendo);
    // After the switch no dpad key and no stick key is remembered, so nothing from the removed pad
    // stays held.
    EXPECT_EQ(dpadKeys[0], -1);
    EXPECT_EQ(stickKeys.primary, -1);
    // The last one goes: no controller, the glyph style stays.
    third.detach();
    drain();
    EXPECT_EQ(controller, nullptr);
    EXPECT_EQ(padGlyphStyle, kGlyphNintendo);
}

}  // namespace
