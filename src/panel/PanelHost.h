// The popover host: a frameless popup window holding the QML panel, sized to the
// panel's preferred size, placed under the tray icon (or above it, for a tray at the
// bottom) and closed by a click outside it, by Escape, or when it loses the focus.
#pragma once

#include "panel/PanelActions.h"

#include <QObject>
#include <QRect>

#include <functional>
#include <memory>

class PanelHover;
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
    QQuickView& window() { return *view_; }
    // The panel's root item (the QML PanelView); null when the QML failed to load.
    QQuickItem* root() const;

    // Shows the panel near `anchor` (global coordinates), inside that screen's work area.
    void showAt(const QRect& anchor);
    Q_SLOT void hide();
    bool shown() const;

    // Where showAt puts a panel of `size` for `anchor` within the work area `avail`.
    static QPoint placeFor(const QRect& anchor, const QSize& size, const QRect& avail);

    // Called each time the panel comes on screen (the shell keeps it above the snow).
    std::function<void()> onShown;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void grab();

    std::unique_ptr<PanelModel> model_;
    std::unique_ptr<QQuickView> view_;
    bool wasActive_ = false;
    int grabTries_ = 0;
};
