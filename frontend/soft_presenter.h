#pragma once
// The software presenter: frames go to the window through the SDL 2D renderer. The composed
// path uploads the framebuffer (with the hotbar layout, menu highlight and overlay added by the
// CPU) to one streaming texture; with --fast-present, a frame whose last drawing is a pending
// full-screen quad is shown by handing the quad's 512x256 texture itself to SDL. The frame is
// letterboxed into the renderer's output by fitLetterbox, the same fit the OpenGL presenter and
// the touch mapping use.
#include <functional>
#include <vector>

#include <SDL.h>

#include "frontend/layout.h"
#include "frontend/overlay_image.h"
#include "gl/gl.h"

// Where the hotbar layout and the title-menu highlight join this presenter, one entry per form
// (connected with the frontend). While an entry is empty that part is simply not drawn: the
// composition keeps the framebuffer as it is, and the direct path shows texels (0, 0)-(384, 256).
struct HotbarForms {
    // Per-pixel: writes the whole framebufferWidth x framebufferHeight layout into out from frame,
    // the game's 512x256 frame texture.
    std::function<void(const TextureObject& frame, std::vector<u32>& out)> composeLayout;
    // Per-pixel: blends the highlight of title-menu row menuIndex (0-2) into out.
    std::function<void(std::vector<u32>& out, s32 menuIndex)> composeHighlight;
    // Rectangles in the renderer's output, the frame placed by box: the layout drawn from
    // texture, which holds frame's texels, and the highlight.
    std::function<void(SDL_Renderer* renderer, SDL_Texture* texture, const TextureObject& frame, const Letterbox& box)>
        drawLayout;
    std::function<void(SDL_Renderer* renderer, s32 menuIndex, const Letterbox& box)> drawHighlight;
};
extern HotbarForms hotbarForms;

// The frame as the player sees it, framebufferWidth x framebufferHeight pixels, row 0 at the top:
// the framebuffer itself when nothing is added, else a composed copy. A pending full-screen quad
// is drawn first. Valid until the next drawing or composition.
const std::vector<u32>& composeSoftwareFrame();

// Blends overlay into pixels (framebufferWidth x framebufferHeight) with its straight alpha, as
// composeSoftwareFrame adds it; a picture reaching outside the frame is left out.
void blendOverlayInto(const OverlayImage& overlay, std::vector<u32>& pixels);

// The direct path's picture: the frame from texture (filled from textureObject, the game's frame
// texture), as the hotbar layout or as texels (0, 0)-(384, 256), then the menu highlight when
// menuIndex is 0-2 and the overlay, all placed in the renderer's output by box.
void presentSoftware(SDL_Renderer* renderer, SDL_Texture* texture, const TextureObject& textureObject, bool hotbar,
                     const OverlayImage* overlay, s32 menuIndex, const Letterbox& box);

// Connects the hotbar module's three forms to hotbarForms.
void connectHotbarForms();

// Makes the presenter's streaming textures for renderer: frameTexture at the render size and,
// with --fast-present, the 512x256 fastFrameTexture. False when the frame texture cannot be made;
// a missing 512x256 one only turns the direct path off (one line on stderr).
bool makePresenterTextures(SDL_Renderer* renderer);

// The present step on the software path: one frame into softRenderer's window.
void presentSoftwareFrame();

// Destroys the cached overlay texture; to be called before its renderer goes.
void dropOverlayTexture();
// After the renderer's device was reset (SDL_RENDER_DEVICE_RESET) its textures hold nothing:
// the frame textures are made again and the overlay picture is sent again at its next present.
void remakePresenterTextures(SDL_Renderer* renderer);

// Seams for tests: the renderer's output size (false when unknown; a minimised window has
// none to give here), and a look at the finished picture just before SDL_RenderPresent.
extern std::function<bool(SDL_Renderer* renderer, int& w, int& h)> rendererOutputSize;
extern std::function<void(SDL_Renderer* renderer)> beforeRenderPresent;
