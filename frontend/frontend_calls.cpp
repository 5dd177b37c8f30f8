/*
 * Holds the single table of frontend entry points and fills it: connectFrontend assigns each
 * module's functions into frontendCalls, while connectInput, connectHotbarForms and
 * connectFocusSound fill the input, hotbar and focus-sound entries themselves.
 */
#include "frontend/frontend_calls.h"

#include "frontend/exit_confirm.h"
#include "frontend/gpu_presenter.h"
#include "frontend/hint_overlay.h"
#include "frontend/input.h"
#include "frontend/layout.h"
#include "frontend/overlay_image.h"
#include "frontend/screenshot.h"
#include "frontend/soft_presenter.h"
#include "frontend/window_icon.h"
#include "java/sound.h"

FrontendCalls frontendCalls;
bool mouseUsedLast = false;

void connectFocusSound() {
    frontendCalls.pauseMusicForFocus = pauseMusicForFocus;
    frontendCalls.stopCurrentSound = stopCurrentSound;
    frontendCalls.resumeSound = resumeSound;
    frontendCalls.pauseEffectsForFocus = pauseEffectsForFocus;
    frontendCalls.resumeEffectsAfterFocus = resumeEffectsAfterFocus;
}

// Presenters, icon, mixer and input translation join here as their modules are built.
void connectFrontend() {
    frontendCalls.setWindowIcon = setWindowIcon;
    frontendCalls.chooseOverlay = chooseOverlay;
    connectInput();
    frontendCalls.audioCallback = audioCallback;
    connectFocusSound();
    frontendCalls.initGpuPresenter = initGpuPresenter;
    // The GPU entry takes no arguments, so the lambda reads the title-menu index and
    // currentOverlay anew at each present rather than once at connection.
    frontendCalls.presentGpu = [] { presentGpu(titleMenuIndex(), currentOverlay); };
    connectHotbarForms();
    frontendCalls.presentSoftware = presentSoftwareFrame;
    frontendCalls.saveScreenshotPng = saveScreenshotPng;
    frontendCalls.confirmExit = confirmExit;
}
