#include "panel/PanelHost.h"

#include "panel/PanelHover.h"
#include "panel/PanelModel.h"
#include "panel/PanelSymbol.h"
#include "panel/SceneThumbs.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPalette>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <QQuickItem>
#include <QQuickView>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// image://thumbs/<scene id>: the scene's picture, read once by SceneThumbs.
class ThumbProvider final : public QQuickImageProvider {
public:
    ThumbProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    QImage requestImage(const QString& id, QSize* size, const QSize&) override {
        QImage picture;
        if (const auto scene = SceneID::fromRaw(id.toStdString()))
            if (const auto found = SceneThumbs::image(*scene)) picture = *found;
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
    registerTypes();
    view_ = std::make_unique<QQuickView>();
    // A popup, like a menu: no frame, not placed by the window manager, kept above the
    // snow by the shell; it holds the pointer and keyboard while open, so a click
    // anywhere else closes it.
    view_->setFlags(Qt::Popup | Qt::FramelessWindowHint);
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
            hide();
    });
    if (QQuickItem* r = root()) {
        connect(r, SIGNAL(closeRequested()), this, SLOT(hide()));
        // The panel grows and shrinks with the chosen scene's controls.
        connect(r, &QQuickItem::heightChanged, this, [this, r] {
            const QSize size(int(std::ceil(r->width())), int(std::ceil(r->height())));
            if (view_->size() != size) view_->resize(size);
        });
    }
    connect(view_.get(), &QWindow::visibleChanged, this, [this](bool visible) {
        if (!visible) wasActive_ = false;
    });
}

PanelHost::~PanelHost() {
    view_.reset(); // the views go before the model they read
}

QQuickItem* PanelHost::root() const {
    return view_->rootObject();
}

QPoint PanelHost::placeFor(const QRect& anchor, const QSize& size, const QRect& avail) {
    // Centred on the icon, 4 px under it.
    QPoint at(anchor.x() + anchor.width() / 2 - size.width() / 2, anchor.y() + anchor.height() + 4);
    if (avail.isValid()) {
        // A tray at the bottom of the screen: above it.
        if (at.y() + size.height() > avail.y() + avail.height()) at.setY(anchor.y() - 4 - size.height());
        const int maxX = std::max(avail.x(), avail.x() + avail.width() - size.width());
        const int maxY = std::max(avail.y(), avail.y() + avail.height() - size.height());
        at.setX(std::min(maxX, std::max(avail.x(), at.x())));
        at.setY(std::min(maxY, std::max(avail.y(), at.y())));
    }
    return at;
}

void PanelHost::showAt(const QRect& anchor) {
    model_->refresh(); // the login item may have changed elsewhere
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QSize size =
        root() ? QSize(int(std::ceil(root()->width())), int(std::ceil(root()->height()))) : view_->size();
    view_->resize(size);
    view_->setPosition(placeFor(anchor, size, screen ? screen->availableGeometry() : QRect()));
    view_->show();
    view_->raise();
    view_->requestActivate(); // keys go to the panel at once
    grabTries_ = 0;
    grab();
    if (onShown) onShown();
}

void PanelHost::grab() {
    // The window must be on screen before it can hold the pointer; try again shortly.
    if (!view_->isVisible()) return;
    const bool held = view_->setMouseGrabEnabled(true) && view_->setKeyboardGrabEnabled(true);
    if (!held && ++grabTries_ < 20) QTimer::singleShot(25, this, [this] { grab(); });
}

bool PanelHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_.get() && event->type() == QEvent::MouseButtonPress) {
        const auto* press = static_cast<QMouseEvent*>(event);
        if (!QRectF(QPointF(0, 0), QSizeF(view_->size())).contains(press->position())) {
            hide();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void PanelHost::hide() {
    view_->setKeyboardGrabEnabled(false);
    view_->setMouseGrabEnabled(false);
    view_->hide();
}

bool PanelHost::shown() const {
    return view_->isVisible();
}
