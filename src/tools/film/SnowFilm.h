// The snow scene's scripted film, 18.62 s (1117 frames): the pointer comes in from
// the right, picks a snowman off the Dock's pile, carries it onto the front window
// and lets go, drags the window up and to the right with the snowman riding on it,
// jerks it sideways and back, then holds Alt over a second snowman on the Dock, has a
// snowball thrown at it and moves away while it splats ("still_splat").
//
// The film plays the user's part only: the scripted pointer, the cast's grab, release
// and throw, and the front window's rectangle. Everything else (snow, piles, the
// landing, the ride, the splat) is the world's own simulation.
#pragma once

#include <memory>
#include <vector>

class Snowman;
class World;

namespace Film {

class Recorder;

class SnowFilm {
public:
    explicit SnowFilm(Recorder& recorder);

    // Records the film through the recorder. Throws Failure with "no snowman on the
    // Dock", "grab missed ..." or "no target" when the world offers no one to play with.
    void record();

    // Whom the film played with, once chosen.
    const std::shared_ptr<Snowman>& rider() const { return rider_; }
    const std::shared_ptr<Snowman>& target() const { return target_; }

private:
    // The window drag and its three jerks, with the rider logged between them.
    void dragWindow();
    // Option held over the target, the throw, and the pointer's way out.
    void throwAtTarget();

    Recorder& rec_;
    std::shared_ptr<Snowman> rider_;  // carried onto the window
    std::shared_ptr<Snowman> target_; // the snowball is thrown at it
};

// The resident a film plays with: of the cast's residents that are not rising,
// carried, in the air, off stage, sinking, flying or perching (and, with `onStage`,
// that stand on the world's stage), the one whose x is nearest `nearX`; the earlier
// one in the cast's order on a tie. None when no one qualifies.
std::shared_ptr<Snowman> snowman(World& world, float nearX, bool onStage);

// Of `men`, the one whose x is nearest 640 (a fixed x of the default frame); the
// earlier one on a tie; none for an empty list.
std::shared_ptr<Snowman> nearest640(const std::vector<std::shared_ptr<Snowman>>& men);

} // namespace Film
