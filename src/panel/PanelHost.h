// The popover host: a frameless window holding the QML panel, sized to the panel's
// preferred size and never taller than the room beside the tray icon, placed under the
// icon (or above it, for a tray at the bottom) and placed again whenever its size
// changes. It holds neither the pointer nor the keyboard: the hot key works while it is
// open, and a click outside it closes it and still reaches what it was aimed at. It
// closes on that click, on Escape, and when it loses the focus.
//
// The window and its QML engine (tens of MB with the scene pictures) are made when
// the panel is first shown, not at start-up, and given back a while after it is
// hidden; the model lives on, so a panel made again shows the same state.
#pragma once

#include "panel/PanelActions.h"

#include <QObject>
#include <QElapsedTimer>
#include <QRect>
#include <QTimer>

#include <functional>
#include <memory>

class PanelHover;
class PointerPresses;
class PanelModel;
class QQuickItem;
class QQuickView;
class Settings;

class PanelHost : public QObject {
    Q_OBJECT
public:
    PanelHost(Settings& settings, PanelHover& hover, PanelActions actions, QObject* parent = nullptr);
    ~PanelHost() override;

    PanelModel& model() { return *model_; }
    // The panel's window, made (and its QML loaded) if it is not there.
    QQuickView& window();
    // The panel's root item (the QML PanelView), loading it if need be; null when the
    // QML failed to load.
    QQuickItem* root();
    // Whether the window and its QML are there.
    bool loaded() const { return view_ != nullptr; }
    // How long a hidden panel keeps its window before giving it back (30 s).
    void setReleaseDelay(int ms) { release_.setInterval(ms); }

    // Shows the panel near `anchor` (global coordinates), inside that screen's work area.
    // With `takeKeys` false (a panel that opens by itself) the keyboard stays with the
    // window the user is typing in, until the user clicks into the panel.
    void showAt(const QRect& anchor, bool takeKeys = true);
    Q_SLOT void hide();
    bool shown() const;
    // Whether the panel closed a moment ago by a click or the focus leaving it: the click
    // on the tray icon that did it must not open it again.
    bool justClosed() const;

    // Where showAt puts a panel of `size` for `anchor` within the work area `avail`.
    static QPoint placeFor(const QRect& anchor, const QSize& size, const QRect& avail);
    // The tallest panel that fits beside `anchor` within `avail` (the larger side).
    static int roomFor(const QRect& anchor, const QRect& avail);

    // Called each time the panel comes on screen (the shell keeps it above the snow).
    std::function<void()> onShown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeView();
    void release();
    void place();
    void closeBy();

    std::unique_ptr<PanelModel> model_;
    std::unique_ptr<QQuickView> view_;
    std::unique_ptr<PointerPresses> presses_;
    QRect anchor_, avail_;
    QElapsedTimer closedAt_;
    QTimer release_;
    bool wasActive_ = false;
};
