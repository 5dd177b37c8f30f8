// The game class's sound methods: argument words in, one 32-bit answer out. A kind word selects
// streams when its bit 0 is set and effects otherwise; a missing word reads as 0.
#include "host/registration.h"
#include "java/java_methods.h"
#include "java/jni_objects.h"
#include "java/sound.h"

namespace {

s32 word(const JavaArgs& a, size_t i) { return s32(javaArg(a, i)); }
bool bit0(const JavaArgs& a, size_t i) { return (javaArg(a, i) & 1) != 0; }

// The answer as the guest reads it: -1 arrives as r0 = 0xFFFFFFFF, r1 = 0.
template <s32 (*F)(s32)>
u64 byHandle(const JavaArgs& a) {
    return u32(F(word(a, 0)));
}

template <s32 (*F)(bool)>
u64 byKind(const JavaArgs& a) {
    return u32(F(bit0(a, 0)));
}

u64 create(const JavaArgs& a) { return u32(soundCreate(jniObjectAt(javaArg(a, 0)).value, bit0(a, 1))); }
u64 play(const JavaArgs& a) { return u32(soundPlay(word(a, 0), bit0(a, 1))); }
u64 setKindVolume(const JavaArgs& a) { return u32(setVolume(word(a, 0), bit0(a, 1))); }
u64 setSoundVolume(const JavaArgs& a) { return u32(soundSetVolume(word(a, 0), word(a, 1))); }

}  // namespace

void registerSoundMethods() {
    const struct {
        const char* name;
        JavaMethod method;
    } table[] = {
        {"SoundCreate", create},
        {"SoundDestroy", byHandle<soundDestroy>},
        {"SoundPlay", play},
        {"SoundPause", byHandle<soundPause>},
        {"SoundResume", byHandle<soundResume>},
        {"SoundStop", byHandle<soundStop>},
        {"SoundPrepare", byHandle<soundPrepare>},
        {"GetCurrentPlaying", byKind<getCurrentPlaying>},
        {"StopCurrent", byKind<stopCurrent>},
        {"StopAll", byKind<stopAll>},
        {"GetVolume", byKind<getVolume>},
        {"SetVolume", setKindVolume},
        {"SoundGetVolume", byHandle<soundGetVolume>},
        {"SoundSetVolume", setSoundVolume},
    };
    for (const auto& row : table) registerJavaMethod(row.name, row.method);
}
