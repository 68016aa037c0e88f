/*
 * Copies instance arrays into shader storage buffers found by name, replacing a buffer once its
 * data outgrows it.
 */
#include "render/FrameArena.h"

#include <GL/glcorearb.h>

FrameArena::~FrameArena() {
    for (auto& [name, b] : buffers_) glDeleteBuffers(1, &b.id);
}

unsigned FrameArena::put(std::string_view name, const void* data, size_t count, size_t stride) {
    const size_t bytes = count * stride;
    // An empty array still gets a real buffer: need is 16, so a new one is 16 * 3 / 2 + 1024 =
    // 1048 bytes.
    const size_t need = bytes < 16 ? 16 : bytes;
    auto it = buffers_.find(name);
    if (it == buffers_.end() || it->second.length < need) {
        const size_t length = need * 3 / 2 + 1024;
        GLuint id = 0;
        glGenBuffers(1, &id);
        glBindBuffer(GL_SHADER_STORAGE_BUFFER, id);
        // Drops errors left by earlier calls, so that the check below speaks for this allocation
        // alone.
        while (glGetError() != GL_NO_ERROR) {
        }
        glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(length), nullptr, GL_DYNAMIC_DRAW);
        const bool made = id != 0 && glGetError() == GL_NO_ERROR;
        // The old buffer goes even when the new one failed; the next put under this name tries
        // again.
        if (it != buffers_.end()) {
            glDeleteBuffers(1, &it->second.id);
            buffers_.erase(it);
            it = buffers_.end();
        }
        if (!made) {
            if (id) glDeleteBuffers(1, &id);
            return 0;
        }
        ++allocations_;
        it = buffers_.emplace(std::string(name), Buffer{id, length}).first;
    }
    glBindBuffer(GL_SHADER_STORAGE_BUFFER, it->second.id);
    // In a reused buffer, bytes past the new data keep their earlier contents.
    if (bytes > 0) glBufferSubData(GL_SHADER_STORAGE_BUFFER, 0, GLsizeiptr(bytes), data);
    return it->second.id;
}

size_t FrameArena::capacity(std::string_view name) const {
    auto it = buffers_.find(name);
    return it == buffers_.end() ? 0 : it->second.length;
}
