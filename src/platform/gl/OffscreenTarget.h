// A framebuffer object to draw into without a window (films, icons, tools, tests).
//
// Rows are top-first everywhere: while the target is bound the clip space is
// flipped (glClipControl upper-left), so world y = 0 lands in row 0, an uploaded
// backdrop's first row is the top, and read-back hands out BGRA rows top row
// first, as ffmpeg takes them. Needs a current GL context.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class OffscreenTarget {
public:
    enum class Format { bgra8, rgba32f };

    // Null when the framebuffer cannot be made (size out of range, no context).
    static std::unique_ptr<OffscreenTarget> create(int width, int height, Format format = Format::bgra8);
    ~OffscreenTarget();
    OffscreenTarget(const OffscreenTarget&) = delete;
    OffscreenTarget& operator=(const OffscreenTarget&) = delete;

    // Binds the framebuffer for drawing, sets the viewport to all of it and the
    // top-first clip space.
    void bind();
    // Fills every pixel with a premultiplied colour.
    void clear(float r, float g, float b, float a);
    // Replaces the content with width*height BGRA pixels, top row first.
    void upload(const uint8_t* bgra);
    // width*height*4 bytes, BGRA, top row first.
    std::vector<uint8_t> readBGRA();
    // width*height*4 floats, RGBA, top row first (for the float format).
    std::vector<float> readRGBA32F();

    int width() const { return width_; }
    int height() const { return height_; }
    unsigned texture() const { return texture_; }
    unsigned framebuffer() const { return fbo_; }
    // Whether rows are top-first while bound (glClipControl was available).
    bool topFirst() const { return topFirst_; }

private:
    OffscreenTarget() = default;
    int width_ = 0, height_ = 0;
    Format format_ = Format::bgra8;
    unsigned fbo_ = 0, texture_ = 0;
    bool topFirst_ = false;  // clip control flips rows; else read-back flips them
};

// Binds the window's own framebuffer (bottom-first, as it is presented) with a
// viewport of the given size in pixels.
void bindWindowFramebuffer(int width, int height);
