/*
 * Registers the game class's Java methods, the game's own and then the sound methods.
 */
#include "host/registration.h"

void registerJava() {
    registerGameMethods();
    registerSoundMethods();
}
