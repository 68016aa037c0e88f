/*
 * Draws into a texture through a framebuffer object and hands its pixels back top row first.
 * create() checks once for clip control and keeps the answer in topFirst_, which the other methods
 * follow: with it, bind() flips the clip space and rows already lie in order; without it, upload()
 * and the read-backs reverse them on the CPU. The calls act on the current GL context, which must
 * be one that can use the target's objects.
 */
#include "platform/gl/OffscreenTarget.h"

#include "platform/gl/GlContext.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

#include <cstring>

namespace {

bool clipControlAvailable() { return glOffers(4, 5, "GL_ARB_clip_control"); }

// Reverses row order in place (fallback when the clip space cannot be flipped).
template <class T> void flipRows(std::vector<T>& px, int width, int height) {
    // Counts elements, not bytes, at four channels a pixel; the copies below multiply by
    // sizeof(T). With height 5, rows 0 and 4 change places, then 1 and 3, and row 2 stays.
    const size_t row = size_t(width) * 4;
    std::vector<T> tmp(row);
    for (int y = 0; y < height / 2; ++y) {
        T* a = px.data() + size_t(y) * row;
        T* b = px.data() + size_t(height - 1 - y) * row;
        std::memcpy(tmp.data(), a, row * sizeof(T));
        std::memcpy(a, b, row * sizeof(T));
        std::memcpy(b, tmp.data(), row * sizeof(T));
    }
}

}  // namespace

std::unique_ptr<OffscreenTarget> OffscreenTarget::create(int width, int height, Format format) {
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
    // maxSize stays 0 if the query writes nothing, and then every size is refused.
    if (width < 1 || height < 1 || width > maxSize || height > maxSize) return nullptr;
    std::unique_ptr<OffscreenTarget> t(new OffscreenTarget);
    t->width_ = width;
    t->height_ = height;
    t->format_ = format;
    t->topFirst_ = clipControlAvailable();
    glGenTextures(1, &t->texture_);
    glBindTexture(GL_TEXTURE_2D, t->texture_);
    if (format == Format::bgra8) {
        // Unsized and given as BGRA bytes, the driver may keep the pixels in the
        // order they are read back in (Mesa does), so that a read is a copy rather
        // than a swap of red and blue at every pixel: the overlay reads back most
        // of the screen on every frame.
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
        // Only level 0 is defined, so the mipmap chain is capped there to keep the texture
        // complete. The float texture gets its single level fixed by glTexStorage2D.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    } else {
        glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA32F, width, height);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, 0);
    glGenFramebuffers(1, &t->fbo_);
    glBindFramebuffer(GL_FRAMEBUFFER, t->fbo_);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t->texture_, 0);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The error check also catches a failed texture allocation. Returning null destroys t, which
    // deletes the texture and framebuffer already made.
    if (!complete || glGetError() != GL_NO_ERROR) return nullptr;
    return t;
}

OffscreenTarget::~OffscreenTarget() {
    if (fbo_) glDeleteFramebuffers(1, &fbo_);
    if (texture_) glDeleteTextures(1, &texture_);
}

void OffscreenTarget::bind() {
    glBindFramebuffer(GL_FRAMEBUFFER, fbo_);
    glViewport(0, 0, width_, height_);
    // Clip control is context state, not part of the framebuffer, so it stays flipped after
    // another one is bound, until bindWindowFramebuffer() sets it back.
    if (topFirst_) glClipControl(GL_UPPER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
}

void OffscreenTarget::clear(float r, float g, float b, float a) {
    bind();
    // glClear obeys the scissor box and colour mask, so both are opened to reach every pixel. They
    // are left that way for later drawing.
    glDisable(GL_SCISSOR_TEST);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(r, g, b, a);
    glClear(GL_COLOR_BUFFER_BIT);
}

void OffscreenTarget::upload(const uint8_t* bgra) {
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    if (topFirst_) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, bgra);
    } else {
        // Sends one row at a time, bottom up: with height 3, source row 0 goes to texture row 2.
        const size_t row = size_t(width_) * 4;
        for (int y = 0; y < height_; ++y)
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, height_ - 1 - y, width_, 1, GL_BGRA, GL_UNSIGNED_BYTE,
                            bgra + size_t(y) * row);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
}

std::vector<uint8_t> OffscreenTarget::readBGRA() {
    // The size_t cast comes first so that the whole product is computed in size_t and not in int.
    std::vector<uint8_t> px(size_t(width_) * height_ * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glReadPixels(0, 0, width_, height_, GL_BGRA, GL_UNSIGNED_BYTE, px.data());
    if (!topFirst_) flipRows(px, width_, height_);
    return px;
}

std::vector<float> OffscreenTarget::readRGBA32F() {
    std::vector<float> px(size_t(width_) * height_ * 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo_);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // A bgra8 target can be read this way too; its channels then arrive scaled to 0..1, so 255
    // becomes 1.0.
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_FLOAT, px.data());
    if (!topFirst_) flipRows(px, width_, height_);
    return px;
}

void bindWindowFramebuffer(int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, width, height);
    // Undoes the flip left by OffscreenTarget::bind(); otherwise the window's picture would come
    // out upside down.
    if (clipControlAvailable()) glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
}
