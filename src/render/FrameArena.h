// Named, reusable GPU buffers into which one frame's instance arrays are copied.
//
// A buffer, once made, serves later frames under the same name; it is replaced
// only by a larger one (need * 3 / 2 + 1024 bytes) and never shrinks, so a
// steady frame allocates nothing. One arena serves one frame in flight and
// belongs to the GL context that was current when it first made a buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

class FrameArena {
public:
    FrameArena() = default;
    ~FrameArena();
    FrameArena(const FrameArena&) = delete;
    FrameArena& operator=(const FrameArena&) = delete;

    // Copies count * stride bytes into the buffer called `name`, making or growing
    // it first. Returns the GL buffer, or 0 when none could be made (the name is
    // then forgotten).
    unsigned put(std::string_view name, const void* data, size_t count, size_t stride);

    template <class T> unsigned put(std::string_view name, const std::vector<T>& array) {
        return put(name, array.data(), array.size(), sizeof(T));
    }

    // Size in bytes of the named buffer; 0 when there is none.
    size_t capacity(std::string_view name) const;
    // Number of buffers ever replaced or made (a steady frame adds none).
    uint64_t allocations() const { return allocations_; }

private:
    struct Buffer {
        unsigned id = 0;
        size_t length = 0;
    };
    std::map<std::string, Buffer, std::less<>> buffers_;
    uint64_t allocations_ = 0;
};
