#pragma once
// The sound fixture game opened as the program opens a game: its APK (streams under res/raw/)
// and its data folder (effects under SE/). Once per process; answers loadGameFiles' code.
#include "host/config.h"
#include "host/startup.h"
#include "support/guest_env.h"

inline int openSoundFixture() {
    static const int code = [] {
        apkPath = guestFixturePath("sound_fixture.apk");
        dataDir = guestFixturePath("sound_fixture.data");
        return loadGameFiles();
    }();
    return code;
}
