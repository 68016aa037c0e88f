/*
 * Turns the settings into properties that the QML views bind to, and the views' writes back into
 * settings. A setter stores its value through Settings; for the settings subscribed to in the
 * constructor, the callback then emits the matching signal and the views call the getters again.
 * Scene data takes a longer path: the mode and the date resolve to one SceneID, and the map of its
 * texts and switches is built from that on each read. Clicks on cards and buttons end in a
 * setting, the shared hover mark or an action callback.
 */
#include "panel/PanelModel.h"

#include "audio/MusicBox.h"
#include "core/Lang.h"
#include "core/Settings.h"
#include "panel/PanelHover.h"
#include "panel/SceneThumbs.h"

namespace {

// The length is passed along because a string_view need not end in a zero byte.
QString qs(std::string_view s) {
    return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// These words reach the views as the "gesture" entry of each tip and stay the same in every
// language. The last return serves a value that no case names.
const char* gestureName(SceneGuide::Gesture g) {
    switch (g) {
    case SceneGuide::Gesture::hold:
        return "hold";
    case SceneGuide::Gesture::click:
        return "click";
    case SceneGuide::Gesture::drag:
        return "drag";
    case SceneGuide::Gesture::rest:
        return "rest";
    case SceneGuide::Gesture::calendar:
        return "calendar";
    }
    return "click";
}

// Empty for an id that names no scene, which lets pick, enterCard and leaveCard ignore it.
std::optional<SceneID> sceneOf(const QString& id) {
    return SceneID::fromRaw(id.toStdString());
}

} // namespace

PanelModel::PanelModel(Settings& settings, PanelHover& hover, PanelActions actions, QObject* parent)
    : QObject(parent), s_(settings), hover_(hover), actions_(std::move(actions)) {
    // Every setting announces itself after it changed; the first call of each
    // subscription is the current value and needs no announcement.
    auto follow = [this](auto& setting) {
        // Each subscription has its own flag, held by a shared pointer so that it outlives this
        // call and copies of the callback see the same one. std::exchange hands back the old
        // value: true on the first call, which stays silent, and false from then on, which emits.
        auto first = std::make_shared<bool>(true);
        bag_.push_back(setting.subscribe([this, first](const auto&) {
            if (!std::exchange(*first, false)) Q_EMIT changed();
        }));
    };
    follow(s_.snowing);
    follow(s_.amount);
    follow(s_.wind);
    follow(s_.windowSnow);
    follow(s_.snowmen);
    follow(s_.lights);
    follow(s_.music);
    follow(s_.volume);
    follow(s_.track);
    follow(s_.sceneMode);
    follow(s_.sound);
    follow(s_.language);
    // sceneMode and language are subscribed to a second time because they feed two groups of
    // properties: followCalendar and lang notify through changed(), the chosen scene through
    // sceneChanged(). The card texts depend on the language but not on the mode, hence the flag.
    auto scenes = [this](auto& setting, bool cards) {
        auto first = std::make_shared<bool>(true);
        bag_.push_back(setting.subscribe([this, first, cards](const auto&) {
            if (std::exchange(*first, false)) return;
            Q_EMIT sceneChanged();
            if (cards) Q_EMIT cardsChanged();
        }));
    };
    scenes(s_.sceneMode, false);
    scenes(s_.language, true);
    connect(&hover_, &PanelHover::changed, this, &PanelModel::hoverChanged);
}

PanelModel::~PanelModel() = default;

bool PanelModel::snowing() const {
    return s_.snowing();
}
// Writing the value already held is dropped, so a view that echoes what it has just read sets
// nothing.
void PanelModel::setSnowing(bool on) {
    if (on != s_.snowing()) s_.snowing.set(on);
}
double PanelModel::amount() const {
    return s_.amount();
}
// The input is clamped to 0..1, so 1.5 is stored as 1.0. NaN ends as 0.0, because std::max returns
// its first argument when the comparison fails; swapping the arguments would turn it into 1.0.
void PanelModel::setAmount(double v) {
    if (v != s_.amount()) s_.amount.set(std::min(1.0, std::max(0.0, v)));
}
double PanelModel::wind() const {
    return s_.wind();
}
// The range is signed: -2 is stored as -1, and 0 lies in the middle.
void PanelModel::setWind(double v) {
    if (v != s_.wind()) s_.wind.set(std::min(1.0, std::max(-1.0, v)));
}
bool PanelModel::windowSnow() const {
    return s_.windowSnow();
}
void PanelModel::setWindowSnow(bool on) {
    if (on != s_.windowSnow()) s_.windowSnow.set(on);
}
bool PanelModel::snowmen() const {
    return s_.snowmen();
}
void PanelModel::setSnowmen(bool on) {
    if (on != s_.snowmen()) s_.snowmen.set(on);
}
bool PanelModel::lights() const {
    return s_.lights();
}
void PanelModel::setLights(bool on) {
    if (on != s_.lights()) s_.lights.set(on);
}
bool PanelModel::music() const {
    return s_.music();
}
void PanelModel::setMusic(bool on) {
    if (on != s_.music()) s_.music.set(on);
}
double PanelModel::volume() const {
    return s_.volume();
}
void PanelModel::setVolume(double v) {
    if (v != s_.volume()) s_.volume.set(std::min(1.0, std::max(0.0, v)));
}
bool PanelModel::sound() const {
    return s_.sound();
}
void PanelModel::setSound(bool on) {
    if (on != s_.sound()) s_.sound.set(on);
}
QString PanelModel::language() const {
    return QString::fromStdString(s_.language());
}
// Choosing the entry already chosen stores it again, as every choice does.
void PanelModel::setLanguage(const QString& id) {
    s_.language.set(id.toStdString());
}

bool PanelModel::launchAtLogin() const {
    return s_.launchAtLogin();
}
// The constructor does not subscribe to this one, so the setter has to announce it itself.
void PanelModel::setLaunchAtLogin(bool on) {
    s_.setLaunchAtLogin(on);
    Q_EMIT changed(); // read the system's answer back, whatever it is
}

bool PanelModel::followCalendar() const {
    return s_.sceneMode() == "auto";
}
void PanelModel::setFollowCalendar(bool on) {
    if (on == followCalendar()) return;
    // chosen() is evaluated while the mode is still "auto", so switching off stores the scene of
    // today() as a fixed choice.
    s_.sceneMode.set(on ? std::string("auto") : std::string(chosen().rawValue()));
}

// The enumerator's number itself goes to the views, so the order of Lang must keep matching the
// indices they use.
int PanelModel::langIndex() {
    return int(lang::current());
}
int PanelModel::lang() const {
    return langIndex();
}

QString PanelModel::fontFamily() const {
    // Han characters in their regional forms whatever the process locale says; English
    // in a Latin face, whose quotes and apostrophes are not the CJK faces' full-width ones.
    switch (lang::current()) {
    case Lang::hans:
        return QStringLiteral("Noto Sans CJK SC");
    case Lang::hant:
        return QStringLiteral("Noto Sans CJK TC");
    case Lang::en:
        break;
    }
    return QStringLiteral("DejaVu Sans");
}

// The "auto" case is answered here because Settings knows nothing of date_; a fixed mode is left
// to Settings.
SceneID PanelModel::chosen() const {
    return s_.sceneMode() == "auto" ? today() : s_.chosenScene();
}
QString PanelModel::chosenScene() const {
    return qs(chosen().rawValue());
}

// Without a set date the clock is asked on each call, so the answer can change at midnight with no
// signal sent.
SceneID PanelModel::today() const {
    return SceneID::forDate(date_ ? *date_ : SceneID::today());
}
QString PanelModel::todayScene() const {
    return qs(today().rawValue());
}

// Both signals go out even for an unchanged date. cardsChanged() is not needed, since cards() does
// not read the date.
void PanelModel::setDate(std::optional<std::chrono::year_month_day> date) {
    date_ = date;
    Q_EMIT sceneChanged();
    Q_EMIT changed();
}

QVariantList PanelModel::cards() const {
    QVariantList list;
    for (SceneID id : SceneID::allCases) {
        QVariantMap card;
        card["id"] = qs(id.rawValue());
        card["name"] = QString::fromStdString(id.name());
        // The fireworks card has a shorter name of its own.
        card["label"] = id == SceneID::fireworks
                            ? QString::fromUtf8(lang::pick("花火大会", "花火大會", "Fireworks"))
                            : QString::fromStdString(id.name());
        card["when"] = QString::fromStdString(id.guide().when);
        // PanelHost registers the provider behind "thumbs", which looks the picture up by this id.
        // A scene without a picture gets an empty string instead of a URL that would fail to load.
        card["thumb"] = SceneThumbs::image(id) ? QString("image://thumbs/") + qs(id.rawValue()) : QString();
        list.push_back(card);
    }
    return list;
}

QVariantMap PanelModel::scene() const {
    // Resolved once, so that all entries describe the same scene even if the day turns while the
    // map is being built.
    const SceneID id = chosen();
    const SceneGuide guide = id.guide();
    QVariantMap m;
    m["id"] = qs(id.rawValue());
    m["name"] = QString::fromStdString(id.name());
    m["when"] = QString::fromStdString(guide.when);
    QVariantList tips;
    for (const SceneGuide::Tip& tip : guide.tips())
        tips.push_back(
            QVariantMap{{"gesture", gestureName(tip.gesture)}, {"text", QString::fromStdString(tip.text)}});
    m["tips"] = tips;
    m["residents"] = QString::fromStdString(guide.residents);
    const SceneID::Fall fall = id.fall();
    // Empty for a scene whose fall has no adjustable amount; the three texts below are then empty
    // strings.
    const auto amount = fall.amount();
    m["hasAmount"] = bool(amount);
    m["amountName"] = amount ? QString::fromStdString(amount->name) : QString();
    m["low"] = amount ? QString::fromStdString(amount->low) : QString();
    m["high"] = amount ? QString::fromStdString(amount->high) : QString();
    // Only material that settles has a windows switch and a shake-off button.
    const bool settles =
        fall == SceneID::Fall::snow || fall == SceneID::Fall::petals || fall == SceneID::Fall::leaves;
    m["pileName"] = settles ? QString::fromStdString(fall.pileName()) : QString();
    m["shakeName"] = settles ? QString::fromStdString(fall.shakeName()) : QString();
    m["lights"] = id.hasLights();
    // Decided by scene id, not asked of the scene as lights and music are, so another scene with
    // sounds has to be added here.
    m["sound"] = id == SceneID::fireworks || id == SceneID::countdown;
    m["countdown"] = id == SceneID::countdown;
    m["music"] = id.hasCarols();
    return m;
}

QString PanelModel::songName() const {
    const auto& songs = MusicBox::songs();
    const int64_t n = int64_t(songs.size());
    // The track number may be negative or past the end; adding n before the second remainder
    // brings it into 0..n-1. With 5 songs, track 7 gives 2, and track -1 gives -1, then 4, the
    // last song. The list must hold at least one song, since n is the divisor.
    const int64_t index = ((s_.track() % n) + n) % n;
    return qs(songs[size_t(index)].title());
}

QString PanelModel::hoverCard() const {
    const auto card = hover_.card();
    return card ? qs(card->rawValue()) : QString();
}

void PanelModel::setNotice(const QString& text) {
    if (text == notice_) return;
    notice_ = text;
    Q_EMIT changed();
}

void PanelModel::pick(const QString& raw) {
    const auto id = sceneOf(raw);
    if (!id) return;
    // Comes before the "auto" check, so a click on today's card still resumes a paused scene while
    // the calendar stays in charge.
    if (!s_.snowing()) s_.snowing.set(true);
    if (s_.sceneMode() == "auto" && *id == today()) return;
    s_.sceneMode.set(std::string(id->rawValue()));
}

// The result comes back through PanelHover::changed, passed on as hoverChanged(), so every model
// sharing this hover object hears of it.
void PanelModel::enterCard(const QString& raw) {
    if (const auto id = sceneOf(raw)) hover_.enter(*id);
}

void PanelModel::leaveCard(const QString& raw) {
    if (const auto id = sceneOf(raw)) hover_.leave(*id);
}

// An action may be left unset: calling an empty std::function would throw, so each of the four is
// tested first.
void PanelModel::shake() {
    if (actions_.shake) actions_.shake();
}
void PanelModel::countdown() {
    if (actions_.countdown) actions_.countdown();
}
void PanelModel::nextTrack() {
    if (actions_.nextTrack) actions_.nextTrack();
}
void PanelModel::quit() {
    if (actions_.quit) actions_.quit();
}

void PanelModel::refresh() {
    Q_EMIT changed();
}
