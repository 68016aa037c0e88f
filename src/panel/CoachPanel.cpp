/*
 * Shows the coach's capsule in a transparent X11 window that takes no input, and fades and slides
 * it in and out. present() and dismiss() only choose a target; animateTo() drives one shared
 * animation from wherever the window is, so a call in the middle of a fade carries on from there.
 * shown_ holds the wanted state, not what is on screen, and decides whether the end of an
 * animation hides the window. If the compositor offers blur, a window property asks for it behind
 * the capsule and follows the capsule's width.
 */
#include "panel/CoachPanel.h"

#include <QGuiApplication>
#include <QQmlProperty>
#include <QQuickItem>
#include <QQuickView>
#include <QSurfaceFormat>
#include <QWindow>

#include <xcb/xcb.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

constexpr const char* kBlurAtom = "_KDE_NET_WM_BLUR_BEHIND_REGION";

// Null without an application object or when Qt is not running on X11, so callers check it. The
// connection is Qt's own and must not be closed here.
xcb_connection_t* xcbConnection() {
    auto* app = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return app ? app->connection() : nullptr;
}

// With onlyIfExists an unknown name gives XCB_ATOM_NONE instead of creating the atom; a failed
// request gives the same. The reply is malloc'd by xcb, hence free().
xcb_atom_t internAtom(xcb_connection_t* c, const char* name, bool onlyIfExists) {
    xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, onlyIfExists, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(r);
    return atom;
}

// A compositor that blurs behind windows on request announces the property's name on
// the root window (KWin's blur effect does).
bool compositorBlurs(xcb_connection_t* c) {
    if (!c) return false;
    const xcb_atom_t blur = internAtom(c, kBlurAtom, true);
    if (blur == XCB_ATOM_NONE) return false;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    xcb_list_properties_reply_t* r = xcb_list_properties_reply(c, xcb_list_properties(c, root), nullptr);
    bool found = false;
    if (r) {
        const xcb_atom_t* atoms = xcb_list_properties_atoms(r);
        for (int i = 0; i < xcb_list_properties_atoms_length(r); ++i)
            found = found || atoms[i] == blur;
        std::free(r);
    }
    return found;
}

} // namespace

CoachPanel::CoachPanel(CoachModel& model, std::function<void(QWindow*)> onShown)
    : onShown_(std::move(onShown)) {
    view_ = std::make_unique<QQuickView>();
    // The alpha channel has to be requested before the native window is created; a later change of
    // format would not reach it.
    QSurfaceFormat format = view_->format();
    format.setAlphaBufferSize(8);
    view_->setFormat(format);
    view_->setColor(Qt::transparent);
    // Override-redirect: no frame, no focus, no taskbar entry, never placed by the
    // window manager; clicks fall through (an empty input shape).
    view_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                    Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput |
                    Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint);
    view_->setTitle(QStringLiteral("orvane coach"));
    view_->setResizeMode(QQuickView::SizeViewToRootObject);
    // Asked once, so a compositor that starts or stops later goes unnoticed by this panel. The
    // coach releases a panel that has been hidden for a while, and the next one asks again.
    blurred_ = compositorBlurs(xcbConnection());
    // These must be set before setSource(), which creates the root object with them.
    view_->setInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(&model)},
                                 {QStringLiteral("solid"), false},
                                 {QStringLiteral("blurred"), blurred_}});
    view_->setSource(QUrl(QStringLiteral("qrc:/orvane/coach/CoachView.qml")));
    // A failed load is reported but does not stop the panel; rootObject() is then null, which is
    // why the code below tests it.
    if (view_->status() != QQuickView::Ready) {
        for (const QQmlError& e : view_->errors())
            std::fprintf(stderr, "orvane: coach: %s\n", qPrintable(e.toString()));
    }
    view_->resize(width, height);
    view_->setOpacity(0);
    // The capsule's width changes with its content, and the blur must follow. SLOT() looks the
    // method up by name at run time, so updateBlurRegion has to remain a slot under that name.
    if (blurred_ && view_->rootObject()) {
        QQmlProperty(view_->rootObject(), QStringLiteral("capsuleWidth"))
            .connectNotifySignal(this, SLOT(updateBlurRegion()));
    }

    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    // The animation supplies only the eased progress t; the end points are the from and to members
    // set by animateTo().
    connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        const double t = v.toDouble();
        view_->setOpacity(fromOpacity_ + (toOpacity_ - fromOpacity_) * t);
        const QPointF p = fromPos_ + (toPos_ - fromPos_) * t;
        view_->setPosition(QPoint(int(std::lround(p.x())), int(std::lround(p.y()))));
    });
    connect(&animation_, &QVariantAnimation::finished, this, [this] {
        // A fade-out ends off the screen, unless a presentation came in between.
        if (!shown_) view_->hide();
    });
}

// The animation stops first because its handlers use view_. The view goes before the trim, so that
// the engine's memory is already free when malloc_trim runs.
CoachPanel::~CoachPanel() {
    animation_.stop();
    view_.reset();
#if defined(__GLIBC__)
    malloc_trim(0); // what the engine freed goes back to the system, not just to malloc
#endif
}

// Starts from the window's present opacity and position, not from the last target. A fade-out
// caught at opacity 0.4 and turned back to 1 is at 0.4 + 0.6 * 0.5 = 0.7 when t is 0.5.
void CoachPanel::animateTo(double opacity, QPointF topLeft, int ms, QEasingCurve curve) {
    animation_.stop(); // no finished() for the one replaced
    fromOpacity_ = view_->opacity();
    toOpacity_ = opacity;
    fromPos_ = QPointF(view_->position());
    toPos_ = topLeft;
    animation_.setDuration(ms);
    animation_.setEasingCurve(curve);
    animation_.start();
}

// The capsule stands 14 points above the window's bottom edge, so the window reaches 14 below y:
// for y = 1000 its bottom is at 1014. A call while already shown only moves the window to the new
// target.
void CoachPanel::present(double x, double y) {
    // The capsule's bottom edge on (x, y), its centre on x.
    const QPointF target(x - width / 2.0, y - (height - 14));
    // shown_ is already false during a fade-out, so the entry offset, onShown_ and the blur region
    // are applied again then, though the window is still visible and show() is skipped.
    if (!shown_) {
        shown_ = true;
        view_->setPosition(QPoint(int(std::lround(target.x())), int(std::lround(target.y())) + rise));
        if (!view_->isVisible()) view_->show();
        if (onShown_) onShown_(view_.get());
        updateBlurRegion();
    }
    animateTo(1.0, target, presentMs, QEasingCurve::OutCubic);
}

// shown_ must be false before the animation ends, or the finished handler would leave the window
// up. Repeated calls return early and do not restart the fade.
void CoachPanel::dismiss() {
    if (!shown_) return;
    shown_ = false;
    animateTo(0.0, QPointF(view_->position()), dismissMs, QEasingCurve::InOutQuad);
}

// The property holds x, y, width and height in device pixels, so points are multiplied by the
// ratio: at ratio 2 the region is 72 high and ends 28 above the window's bottom.
void CoachPanel::updateBlurRegion() {
    xcb_connection_t* c = xcbConnection();
    if (!blurred_ || !c || !view_->rootObject()) return;
    const double w = QQmlProperty::read(view_->rootObject(), QStringLiteral("capsuleWidth")).toDouble();
    const double ratio = view_->devicePixelRatio();
    // Window pixels: the capsule sits centred, 14 points above the bottom, 36 high.
    const uint32_t region[4] = {uint32_t(std::lround((width - w) / 2 * ratio)),
                                uint32_t(std::lround((height - 14 - 36) * ratio)),
                                uint32_t(std::lround(w * ratio)), uint32_t(std::lround(36 * ratio))};
    const xcb_atom_t atom = internAtom(c, kBlurAtom, false);
    const xcb_window_t win = xcb_window_t(view_->winId());
    if (w <= 0)
        xcb_delete_property(c, win, atom);
    else
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, win, atom, XCB_ATOM_CARDINAL, 32, 4, region);
    // xcb only queues the request; without a flush it could wait until something else sends the
    // queue.
    xcb_flush(c);
}
