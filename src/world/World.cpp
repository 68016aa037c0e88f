/*
 * Runs the world's clock and takes everything in it through one step at a time. advance drops
 * calls that come too soon, then runs its phases in a fixed order: scene and fade first, then
 * input, desktop, material and scene objects, with the frame records last. Changing scene spans
 * many steps: compareScene raises switching, updateFade brings fade down to 0, and only then does
 * enterPendingScene empty the world and swap. Scene objects are built on first request and are
 * handed this world.
 */
#include "world/World.h"

#include "core/Random.h"
#include "core/Settings.h"
#include "residents/Cast.h"
#include "scenes/Autumn.h"
#include "scenes/Countdown.h"
#include "scenes/Fireworks.h"
#include "scenes/MidAutumn.h"
#include "scenes/NewYear.h"
#include "scenes/Qixi.h"
#include "scenes/Rain.h"
#include "scenes/Sakura.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

// ============================================================================
// [SECTION] Creation
// ============================================================================

World::World(Settings& s, std::unique_ptr<DeskSource> deskSource, std::unique_ptr<PointerSource> pointerSource,
             SoundFactory soundFactory)
    : desk(std::move(deskSource)),
      settings(s),
      scene(s.chosenScene()),
      today(&SceneID::today),
      pointer_(std::move(pointerSource)),
      soundFactory_(std::move(soundFactory)) {
    // The screens have to be read before the bounds, which are computed from them.
    desk.refreshScreens();
    rebuildBounds();
    // Starting from the counter's present value keeps desktop switches made before the world
    // existed from being taken as new.
    if (DeskSource* src = desk.source()) desktopChangesSeen_ = src->desktopChanges();
}

World::~World() = default;

void World::rebuildBounds() {
    // With no screens the previous bounds stay in force.
    if (desk.screens.empty()) return;
    double x0 = desk.screens[0].minX(), x1 = desk.screens[0].maxX();
    double y0 = desk.screens[0].minY(), y1 = desk.screens[0].maxY();
    for (const Rect& r : desk.screens) {
        x0 = std::min(x0, r.minX());
        x1 = std::max(x1, r.maxX());
        y0 = std::min(y0, r.minY());
        y1 = std::max(y1, r.maxY());
    }
    minX = static_cast<float>(x0);
    maxX = static_cast<float>(x1);
    minY = static_cast<float>(y0);
    maxY = static_cast<float>(y1);
}

void World::screensChanged() {
    desk.refreshScreens();
    rebuildBounds();
    grounds.clear();
    // Makes the next pollDesktop due at once, since time minus -1 is above its 0.1 limit.
    lastWinPoll = -1;
}

void World::spaceChanged() {
    spaceChangedAt = time;
}

// ============================================================================
// [SECTION] Lazily made members
// ============================================================================

Cast& World::cast() {
    // Each accessor in this section builds its object on the first call and returns the same one
    // afterwards, so even a call that only resets an object creates it.
    if (!cast_) cast_ = std::make_unique<Cast>(*this);
    return *cast_;
}
Fireworks& World::fireworks() {
    if (!fireworks_) fireworks_ = std::make_unique<Fireworks>(*this);
    return *fireworks_;
}
NewYear& World::newYear() {
    if (!newYear_) newYear_ = std::make_unique<NewYear>(*this);
    return *newYear_;
}
MidAutumn& World::midAutumn() {
    if (!midAutumn_) midAutumn_ = std::make_unique<MidAutumn>(*this);
    return *midAutumn_;
}
Sakura& World::sakura() {
    if (!sakura_) sakura_ = std::make_unique<Sakura>(*this);
    return *sakura_;
}
Rain& World::rain() {
    if (!rain_) rain_ = std::make_unique<Rain>(*this);
    return *rain_;
}
Autumn& World::autumn() {
    if (!autumn_) autumn_ = std::make_unique<Autumn>(*this);
    return *autumn_;
}
Qixi& World::qixi() {
    if (!qixi_) qixi_ = std::make_unique<Qixi>(*this);
    return *qixi_;
}
Countdown& World::countdown() {
    if (!countdown_) countdown_ = std::make_unique<Countdown>(*this);
    return *countdown_;
}

// ============================================================================
// [SECTION] The step
// ============================================================================

void World::advance(double now) {
    if (!beginStep(now)) return;  // gate to one step per 4 ms; clock
    // The setting is read once here, so the phases that take the step agree on it even if it
    // changes meanwhile.
    const Step step{lastDt, settings.snowing()};

    compareScene();                 // every 2 s: is the chosen scene on screen?
    updateFade(step);               // fade toward 1, or toward 0 when paused or switching
    enterPendingScene();            // a pending switch enters the new scene at fade 0
    flagShows(step);                // fireworks and countdown flags
    updateSound();                  // the sound effects follow the fireworks
    readInput(now);                 // pointer, button, hold gesture
    pollDesktop();                  // windows and Dock at their cadence; ledges follow
    updateWind();                   // wind, then falling material
    updateFlakes(step.dt);
    relaxSurfaces(step.dt);         // piles settle, spill and melt
    updateClumps(step.dt);
    updatePuffs(step.dt);
    stepCast(step.dt);              // residents
    stepSceneObjects(step);         // every scene object, on screen or not
    buildFrame();                   // instance records for the renderer
}

bool World::beginStep(double now) {
    // Zero marks that no step has run yet. Pretending the last one was 1/60 s ago gives the first
    // step an ordinary length.
    if (lastTick == 0) {
        lastTick = now - 1.0 / 60.0;
        startedAt = now;
    }
    const double elapsed = now - lastTick;
    // A refused call leaves lastTick alone, so short intervals add up: with calls 3 ms apart,
    // every second one steps.
    if (elapsed <= 0.004) return false;
    lastTick = now;
    // After a 2 s stall the world moves on by only 0.05 s. World time therefore falls behind the
    // caller's clock, and the two must not be mixed in one timer.
    const float dt = static_cast<float>(std::min(0.05, elapsed));
    lastDt = dt;
    time += static_cast<double>(dt);
    return true;
}

void World::compareScene() {
    if (time - sceneCheckedAt <= 2) return;
    sceneCheckedAt = time;
    // This only raises the flag; enter is what lowers it, once the fade has reached 0.
    if (settings.chosenScene() != scene) switching = true;
}

void World::updateFade(const Step& step) {
    const float target = (step.snowing && !switching) ? 1.f : 0.f;
    // Closes part of the gap per step, for example 0.11 of it at dt 0.05. The limit of 1 rules out
    // overshooting.
    fade = fade + (target - fade) * std::min(1.f, 2.2f * step.dt);
    // The snap is needed because easing covers only a fraction of the remaining gap, while
    // enterPendingScene waits for exactly 0.
    if (std::fabs(fade - target) < 0.002f) fade = target;
}

void World::enterPendingScene() {
    // The choice is read again, so the scene entered is the one chosen now, which may not be the
    // one that raised the flag.
    if (switching && fade == 0) enter(settings.chosenScene());
}

void World::enter(SceneID s) {
    scene = s;
    switching = false;
    // Puts the next comparison a full two seconds away.
    sceneCheckedAt = time;
    flakes.clear();
    clumps.clear();
    puffs.clear();
    // The ledges themselves stay; only their piles are emptied.
    for (auto& surf : surfaces) std::fill(surf->h.begin(), surf->h.end(), 0.f);
    fireworks().reset();
    newYear().reset();
    midAutumn().reset();
    sakura().reset();
    rain().reset();
    autumn().reset();
    qixi().reset();
    countdown().reset();
    cast().reset();
}

void World::flagShows(const Step& step) {
    Fireworks& fw = fireworks();
    fw.active = scene == SceneID::fireworks && step.snowing;
    Countdown& cd = countdown();
    cd.active = scene == SceneID::countdown && step.snowing;
    // The countdown is updated late in the step, so this is its state from before this step's
    // update.
    fw.showing = cd.running;
}

void World::updateSound() {
    bool wanted = false;
    if (settings.sound()) {
        const Fireworks& fw = fireworks();
        // The firecrackers of Lunar New Year sound through the same effects.
        const bool crackers = scene == SceneID::lunarNewYear && settings.snowing();
        wanted = (fw.active || fw.showing || crackers) && !scripted;
        // The effects are made the first time they are wanted and then kept while disabled.
        // Without a factory, sound_ stays null and the block below is skipped.
        if (wanted && !sound_ && soundFactory_) sound_ = soundFactory_();
    }
    // Acts only when the wanted state changes, so the span passed on is that of the primary screen
    // at the moment of switching.
    if (sound_ && sound_->enabled() != wanted) {
        if (!desk.screens.empty()) {
            const Rect& r = desk.screens.front();
            sound_->setSpan(static_cast<float>(r.minX()), static_cast<float>(r.w), static_cast<float>(r.h));
        }
        sound_->setEnabled(wanted);
    }
}

void World::noticeDesktopSwitch() {
    // A desktop switch seen since the last look counts as happening now.
    if (DeskSource* src = desk.source()) {
        const uint64_t seen = src->desktopChanges();
        // Several switches between two looks are noticed as one.
        if (seen != desktopChangesSeen_) {
            desktopChangesSeen_ = seen;
            spaceChanged();
        }
    }
}

void World::readInput(double now) {
    float2 p = cursor;
    bool altAlone = false;
    // A script takes precedence over the real pointer. With neither, the button counts as released
    // and the cursor stays where it was.
    if (scripted) {
        p = scripted->cursor;
        pointerDown = scripted->down;
        altAlone = scripted->option;
    } else if (pointer_) {
        const PointerReading r = pointer_->read();
        p = {r.x, r.y};
        pointerDown = r.leftDown;
        altAlone = r.altAlone;
    } else {
        pointerDown = false;
    }
    // A position off the number line would poison the smoothed velocity for good.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) p = cursor;
    // Smoothed over the nominal frame time, not the step length.
    const float frame = 1.0f / 60.0f;
    // A 10 point move in one step counts as 600 points/s, so a cursor that was at rest gets 210
    // from it. cursor must still hold the old position here.
    cursorV.x = cursorV.x + ((p.x - cursor.x) / frame - cursorV.x) * 0.35f;
    cursorV.y = cursorV.y + ((p.y - cursor.y) / frame - cursorV.y) * 0.35f;
    cursor = p;

    if (!altAlone) {
        // A negative value means Alt is not being held alone, so letting go or adding another
        // modifier restarts the wait.
        optionSince = -1;
    } else if (optionSince < 0) {
        optionSince = now;
    }
    const bool blocked = scene.hasSnowmen() && !settings.snowmen();
    // The hold is timed on the caller's clock, as optionSince was, and not on world time. A tap of
    // 0.12 s or less does nothing, nor does a hold while the scene is at most half faded in.
    playMode = optionSince >= 0 && now - optionSince > 0.12 && !blocked && fade > 0.5f;
}

void World::pollDesktop() {
    bool pressed = false;
    if (scripted) {
        pressed = scripted->down;
    } else if (pointer_) {
        // Read afresh instead of using pointerDown, so the pointer source is read twice in a step
        // that is not scripted.
        pressed = pointer_->read().leftDown;
    }
    const double sincePoll = time - lastWinPoll;
    const bool recentMove = time - lastMoveAt < 0.6;
    // World time has grown since the last poll, so "above 0" means every step while the button is
    // down or a move is under 0.6 s old. Otherwise polls come a little over 0.1 s apart.
    const bool due = pressed ? sincePoll > 0 : (recentMove ? sincePoll > 0 : sincePoll > 0.1);
    if (!due) return;
    // Before the first poll, and after screensChanged, lastWinPoll is not positive and the whole
    // world time is passed as the interval.
    const float dt = static_cast<float>(lastWinPoll > 0 ? time - lastWinPoll : time);
    syncSurfaces(dt);
    lastWinPoll = time;
}

void World::relaxSurfaces(float dt) {
    flip = !flip;
    for (size_t i = 0; i < surfaces.size(); ++i) relaxSurface(*surfaces[i], dt);
}

void World::stepCast(float dt) {
    cast().update(dt);
}

void World::refreshCalendarFlags() {
    // The calendar is consulted once a second, not at every step.
    if (std::fabs(time - calendarCheckedAt_) < 1) return;
    calendarCheckedAt_ = time;
    // The replaceable today function lets a caller supply the date; an empty one falls back to
    // SceneID::today.
    const std::chrono::year_month_day d = today ? today() : SceneID::today();
    lanternNight_ = SceneID::isLanternFestival(d);
    halloween_ = SceneID::isHalloween(d);
}

void World::stepSceneObjects(const Step& step) {
    const float dt = step.dt;
    const bool on = step.snowing;
    // Must come before the updates below, which read the lantern and Halloween flags.
    refreshCalendarFlags();

    Fireworks& fw = fireworks();
    // playMode is paired with the scene in each of these calls, so the hold gesture reaches only
    // the objects of the scene on screen, although the others are updated too.
    fw.senkoTick(dt, cursor, playMode && scene == SceneID::fireworks);
    fw.handTick(dt, cursor, playMode && scene == SceneID::fireworks, pointerDown);

    NewYear& ny = newYear();
    ny.active = scene == SceneID::lunarNewYear && on;
    // The variable only has to exist: even an empty value turns the lanterns on whatever the date.
    ny.lanternNight = lanternNight_ || std::getenv("ORVANE_LANTERN") != nullptr;
    ny.update(dt, cursor, playMode && scene == SceneID::lunarNewYear);

    MidAutumn& ma = midAutumn();
    ma.active = scene == SceneID::midAutumn && on;
    ma.update(dt, cursor, playMode && scene == SceneID::midAutumn);

    Sakura& sk = sakura();
    sk.active = scene == SceneID::sakura && on;
    sk.update(dt, cursor, playMode && scene == SceneID::sakura);

    Rain& rn = rain();
    rn.active = scene == SceneID::rain && on;
    rn.update(dt, cursor, playMode && scene == SceneID::rain);

    Autumn& au = autumn();
    au.active = scene == SceneID::autumn && on;
    au.halloween = halloween_ || std::getenv("ORVANE_HALLOWEEN") != nullptr;
    au.update(dt, cursor, playMode && scene == SceneID::autumn);

    Qixi& qx = qixi();
    qx.active = scene == SceneID::qixi && on;
    qx.update(dt, cursor, playMode && scene == SceneID::qixi);

    countdown().update(dt);
    fw.update(dt);
}

// ============================================================================
// [SECTION] Clicks
// ============================================================================

void World::userClick(float2 p) {
    // Counted before the scene is looked at, so clicks that launch or throw nothing here are
    // included.
    clicks += 1;
    switch (scene) {
    case SceneID::fireworks:
        return;  // the hand shells see the click through pointerDown
    case SceneID::countdown:
        if (countdown().running) {
            static constexpr Shell kinds[5] = {Shell::kiku, Shell::botan, Shell::henka, Shell::ring, Shell::kamuro};
            // The kind is drawn before the size, both from the shared generator. Its state is part
            // of hashWorld, so adding or reordering draws changes what a replay gives.
            const Shell shell = kinds[rng.below(5)];
            const float size = 0.7f + 0.3f * rng.unit();
            fireworks().launch(shell, p, size, std::nullopt);
            return;
        }
        // While the countdown is not running, a click goes to the residents, as in the snow scene.
        cast().userThrow(p);
        return;
    case SceneID::lunarNewYear: newYear().firecrackers(p); return;
    case SceneID::sakura: sakura().toss(p); return;
    case SceneID::rain: rain().fireflies(p); return;
    case SceneID::qixi: qixi().hangWish(); return;
    case SceneID::midAutumn: midAutumn().dropCake(p); return;
    case SceneID::autumn: autumn().dropAcorns(p); return;
    case SceneID::snow: cast().userThrow(p); return;
    }
}
