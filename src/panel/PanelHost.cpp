#include "panel/PanelHost.h"

#include "panel/PanelHover.h"
#include "panel/PanelModel.h"
#include "panel/PanelSymbol.h"
#include "panel/PointerPresses.h"
#include "panel/SceneThumbs.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>

#include <algorithm>
#include <cmath>
#include <cstdio>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// image://thumbs/<scene id>[/<corner radius in pixels>]: the scene's picture, read
// once by SceneThumbs, cropped to fill the requested size and cut to a rounded frame.
class ThumbProvider final : public QQuickImageProvider {
public:
    ThumbProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize& requested) override {
        const QStringList parts = id.split(QLatin1Char('/'));
        QImage picture;
        if (const auto scene = SceneID::fromRaw(parts.value(0).toStdString()))
            if (const auto found = SceneThumbs::image(*scene)) picture = *found;
        if (!picture.isNull() && requested.width() > 0 && requested.height() > 0)
            picture = SceneThumbs::framed(picture, requested, parts.value(1).toDouble());
        if (size) *size = picture.size();
        return picture;
    }
};

void registerTypes() {
    static const bool done = [] {
        qmlRegisterType<PanelSymbol>("Orvane.Panel", 1, 0, "Symbol");
        return true;
    }();
    (void)done;
}

} // namespace

PanelHost::PanelHost(Settings& settings, PanelHover& hover, PanelActions actions, QObject* parent)
    : QObject(parent), model_(std::make_unique<PanelModel>(settings, hover, std::move(actions))) {
    release_.setSingleShot(true);
    release_.setInterval(30000);
    connect(&release_, &QTimer::timeout, this, [this] {
        if (!shown()) release();
    });
    // A press outside it closes it (one on the tray icon is the icon's to answer),
    // and goes on to its target.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        presses_ = std::make_unique<PointerPresses>([this](QPoint at) {
            if (!shown() || view_->geometry().contains(at) || anchor_.contains(at)) return;
            closeBy();
        });
}

void PanelHost::makeView() {
    registerTypes();
    view_ = std::make_unique<QQuickView>();
    // No frame, not placed by the window manager, kept above the snow by the shell. No
    // popup: a popup holds the pointer and the keyboard while open.
    view_->setFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint);
    view_->installEventFilter(this);
    view_->setTitle(QStringLiteral("Orvane"));
    view_->setColor(QGuiApplication::palette().color(QPalette::Window));
    view_->setResizeMode(QQuickView::SizeViewToRootObject);
    view_->engine()->addImageProvider(QStringLiteral("thumbs"), new ThumbProvider);
    view_->setInitialProperties({{"panel", QVariant::fromValue(static_cast<QObject*>(model_.get()))}});
    view_->setSource(QUrl(QStringLiteral("qrc:/orvane/panel/PanelView.qml")));
    if (view_->status() != QQuickView::Ready)
        for (const QQmlError& e : view_->errors())
            std::fprintf(stderr, "orvane: panel: %s\n", qPrintable(e.toString()));

    // Focus moving to another window closes the panel, like a popover.
    connect(view_.get(), &QWindow::activeChanged, this, [this] {
        if (view_->isActive())
            wasActive_ = true;
        else if (wasActive_ && view_->isVisible())
            closeBy();
    });
    if (QQuickItem* r = view_->rootObject()) {
        connect(r, SIGNAL(closeRequested()), this, SLOT(hide()));
        // The panel grows and shrinks with the chosen scene's controls and the language.
        connect(r, &QQuickItem::heightChanged, this, [this] { place(); });
        connect(r, &QQuickItem::widthChanged, this, [this] { place(); });
    }
    connect(view_.get(), &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) wasActive_ = false;
    });
}

PanelHost::~PanelHost() {
    view_.reset(); // the views go before the model they read
}

QQuickView& PanelHost::window() {
    if (!view_) makeView();
    return *view_;
}

QQuickItem* PanelHost::root() {
    return window().rootObject();
}

void PanelHost::release() {
    if (!view_) return;
    view_.reset();
    SceneThumbs::forget();
#if defined(__GLIBC__)
    malloc_trim(0); // what the engine freed goes back to the system, not just to malloc
#endif
}

QPoint PanelHost::placeFor(const QRect& anchor, const QSize& size, const QRect& avail) {
    // Centred on the icon, 4 px under it.
    QPoint at(anchor.x() + anchor.width() / 2 - size.width() / 2, anchor.y() + anchor.height() + 4);
    if (avail.isValid()) {
        // Not enough room below (a tray at the bottom of the screen): above it, when
        // there is more room there.
        const int below = avail.y() + avail.height() - at.y();
        const int above = anchor.y() - 4 - avail.y();
        if (size.height() > below && above > below) at.setY(anchor.y() - 4 - size.height());
        const int maxX = std::max(avail.x(), avail.x() + avail.width() - size.width());
        at.setX(std::min(maxX, std::max(avail.x(), at.x())));
        // Never moved up or down over the icon: the panel's height is kept within the
        // room beside it (roomFor).
    }
    return at;
}

int PanelHost::roomFor(const QRect& anchor, const QRect& avail) {
    if (!avail.isValid()) return 100000;
    const int below = avail.y() + avail.height() - (anchor.y() + anchor.height() + 4);
    const int above = anchor.y() - 4 - avail.y();
    return std::max(below, above);
}

void PanelHost::place() {
    QQuickItem* r = view_ ? view_->rootObject() : nullptr;
    if (!r) return;
    const QSize size(int(std::ceil(r->width())), int(std::ceil(r->height())));
    if (view_->size() != size) view_->resize(size);
    if (anchor_.isValid()) view_->setPosition(placeFor(anchor_, size, avail_));
}

void PanelHost::showAt(const QRect& anchor, bool takeKeys) {
    model_->refresh(); // the login item may have changed elsewhere
    release_.stop();
    window();
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    anchor_ = anchor;
    avail_ = screen ? screen->availableGeometry() : QRect();
    // The panel's part between its header and footer scrolls within this.
    if (QQuickItem* r = root()) r->setProperty("maxHeight", roomFor(anchor_, avail_));
    place();
    // Shown without taking the focus, unless asked (Qt reads this property on show).
    view_->setProperty("_q_showWithoutActivating", !takeKeys);
    view_->show();
    view_->raise();
    if (takeKeys) view_->requestActivate(); // keys go to the panel at once
    if (presses_) presses_->watch(true);
    if (onShown) onShown();
}

bool PanelHost::eventFilter(QObject* watched, QEvent* event) {
    // A panel that opened by itself takes the keys once the user clicks into it.
    if (view_ && watched == view_.get() && event->type() == QEvent::MouseButtonPress && !view_->isActive())
        view_->requestActivate();
    return QObject::eventFilter(watched, event);
}

void PanelHost::closeBy() {
    closedAt_.start();
    hide();
}

bool PanelHost::justClosed() const {
    return closedAt_.isValid() && closedAt_.elapsed() < 400;
}

void PanelHost::hide() {
    if (presses_) presses_->watch(false);
    if (!view_) return;
    view_->hide();
    release_.start();
}

bool PanelHost::shown() const {
    return view_ && view_->isVisible();
}
