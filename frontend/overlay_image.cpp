/*
 * Holds the overlay chosen for the current frame, null at start.
 */
#include "frontend/overlay_image.h"

const OverlayImage* currentOverlay = nullptr;
