// Placeholder: the full-screen-quad deferral is not built yet; no draw is ever deferred, so
// there is never a quad to flush or discard.
#include "gl/internal.h"

bool offerFullScreenQuad(u32, s32, const FetchedArrays&, const std::vector<u32>*) { return false; }
bool quadIsPending() { return false; }
void discardPendingQuad() {}
void flushPendingQuad() {}
