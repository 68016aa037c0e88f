/*
 * Draws world records on the GPU over a picture supplied in main memory and returns the result in
 * the same image. The constructor makes the context and renderer; makeTarget must succeed before
 * the first render, which needs its target and arena.
 */
#include "tools/film/FilmCanvas.h"

#include "platform/gl/GlContext.h"
#include "platform/gl/OffscreenTarget.h"
#include "render/FrameArena.h"
#include "render/Renderer.h"
#include "tools/film/FilmFailure.h"

#include <GL/glcorearb.h>
#include <cstring>

namespace Film {

Canvas::Canvas() {
    std::string why;
    gl_ = GlContext::headless(&why);
    if (!gl_) fail("no GPU renderer: " + why);
    renderer_ = Renderer::create();
    if (!renderer_) fail("no GPU renderer: the shaders did not build");
}

Canvas::~Canvas() {
    // GL objects go while their context is current.
    if (gl_) gl_->makeCurrent();
    // As the first member declared, gl_ is destroyed last, so the context outlives these three.
    arena_.reset();
    target_.reset();
    renderer_.reset();
}

void Canvas::makeTarget(int pw, int ph) {
    target_ = OffscreenTarget::create(pw, ph);
    if (!target_) fail("no GPU renderer: no offscreen target of " + std::to_string(pw) + " x " + std::to_string(ph));
    arena_ = std::make_unique<FrameArena>();
}

void Canvas::render(const FrameRecords& records, QImage& frame, double w, double h) {
    target_->upload(frame.constBits());
    target_->bind();
    renderer_->encode(records, *arena_, WorldRect{0, 0, w, h}, 2.0f);
    glFinish();
    const std::vector<uint8_t> pixels = target_->readBGRA();
    // The smaller of the two sizes bounds the copy, so neither buffer is overrun.
    std::memcpy(frame.bits(), pixels.data(), std::min<size_t>(pixels.size(), frame.sizeInBytes()));
}

}  // namespace Film
