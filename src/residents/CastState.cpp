// The debugging aids: the text dump of the cast's state that ORVANE_STATE names (four
// times a second at most) and the debugging lines ORVANE_DEMO switches on.
#include "residents/Cast.h"

#include "world/Surface.h"
#include "world/World.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

// Writes one line of counts, one line per resident and one per window ledge. A resident without a
// project shows stage -1. Positions lose their fractions.
std::string Cast::stateText() const {
    std::string out = "balls " + std::to_string(balls.size()) + " shots " + std::to_string(shots.size()) + " splats " +
                      std::to_string(splats.size()) + " clumps " + std::to_string(world_.clumps.size());
    for (const auto& m : men) {
        const int stage = m->project ? m->project->stage : -1;
        out += "\n" + std::to_string(m->id) + " " + std::to_string(truncToInt(m->x)) + " " +
               std::to_string(truncToInt(m->y)) + " " + std::string(Snowman::actName(m->act)) + " " +
               std::to_string(stage) + " hat=" + (m->hatOn ? "true" : "false");
    }
    for (const auto& [id, s] : world_.winSurf) {
        float maxh = 0;
        for (float h : s->h) maxh = std::max(maxh, h);
        int vis = 0;
        // Adds up the column flags, so with flags of 0 and 1 this is the number of visible
        // columns.
        for (uint8_t v : s->vis) vis += v;
        char maxText[32];
        // Gives one decimal where `std::to_string` would print six.
        std::snprintf(maxText, sizeof maxText, "%.1f", static_cast<double>(maxh));
        out += "\nsurf " + std::to_string(id) + " x0=" + std::to_string(truncToInt(s->x0)) +
               " y=" + std::to_string(truncToInt(s->y)) + " n=" + std::to_string(s->n) +
               " snow=" + std::to_string(truncToInt(s->total())) + " maxh=" + maxText +
               " rank=" + std::to_string(s->rank) + " vis=" + std::to_string(vis);
    }
    return out;
}

void Cast::writeState() const {
    if (!statePath || statePath->empty()) return;
    // Written beside the file and renamed over it, so a reader never sees half a dump.
    const std::string temp = *statePath + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        if (!f) return;
        const std::string text = stateText();
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closing flushes the buffer, so a full disk may show only now. The stream is therefore
        // tested after the close, and a failed dump is deleted while the previous one stays in
        // place.
        f.close();
        if (!f) {
            std::remove(temp.c_str());
            return;
        }
    }
    // The temporary file sits in the same directory, so the rename replaces the old dump in one
    // step; if it fails, the leftover is removed.
    if (std::rename(temp.c_str(), statePath->c_str()) != 0) std::remove(temp.c_str());
}

void Cast::debugLine(const std::string& line) const {
    if (!debugLog) return;
    std::fprintf(stderr, "%s\n", line.c_str());
}
