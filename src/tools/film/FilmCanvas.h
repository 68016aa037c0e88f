// The film's drawing surface on the GPU: a headless GL context, the renderer, an
// offscreen target the size of the frame and one frame arena reused by every frame.
#pragma once

#include "render/GpuRecords.h"

#include <QImage>
#include <memory>
#include <string>

class GlContext;
class OffscreenTarget;
class Renderer;
class FrameArena;

namespace Film {

class Canvas {
public:
    // The context and the renderer. Throws Failure when either cannot be made.
    Canvas();
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // The target of pw x ph pixels and the arena. Throws Failure.
    void makeTarget(int pw, int ph);

    // Uploads `frame` (pw x ph, premultiplied BGRA, top row first), draws the world's
    // records over it for (0, 0, w, h) points at two pixels per point, waits for the
    // GPU and reads the result back into `frame`.
    void render(const FrameRecords& records, QImage& frame, double w, double h);

private:
    std::unique_ptr<GlContext> gl_;
    std::unique_ptr<Renderer> renderer_;
    std::unique_ptr<OffscreenTarget> target_;
    std::unique_ptr<FrameArena> arena_;
};

}  // namespace Film
