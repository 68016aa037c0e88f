// The coach's window: a transparent 640 x 72 window that shows the capsule view. It
// never takes focus or clicks (its X input shape is empty, so clicks reach whatever
// lies beneath), stays out of the window manager's hands (no frame, no taskbar entry,
// never moved) and is kept above the overlays by its owner. It rises 8 points while it
// fades in over 0.45 s, and fades out over 0.5 s before it leaves the screen.
//
// Where the compositor offers blur behind windows (KWin's
// _KDE_NET_WM_BLUR_BEHIND_REGION) the region under the capsule is blurred and the
// capsule's fill is a light tint; elsewhere the fill is darker and opaque enough to
// read over anything. Main thread only; needs a QGuiApplication.
#pragma once

#include "panel/Coach.h"

#include <QObject>
#include <QPointF>
#include <QVariantAnimation>

#include <functional>
#include <memory>

class QQuickView;
class QWindow;

class CoachPanel final : public QObject, public CoachPresenter {
    Q_OBJECT
public:
    static constexpr int width = 640, height = 72;
    static constexpr int rise = 8; // points the capsule rises while it fades in
    static constexpr int presentMs = 450, dismissMs = 500;

    // `onShown` runs each time the window comes onto the screen (its owner raises it
    // above the overlays there).
    explicit CoachPanel(CoachModel& model, std::function<void(QWindow*)> onShown = {});
    ~CoachPanel() override;

    void present(double x, double y) override;
    void dismiss() override;

    // Whether the window is, or is becoming, visible.
    bool shown() const { return shown_; }
    // Whether the compositor blurs behind the capsule.
    bool blurred() const { return blurred_; }
    QQuickView& window() { return *view_; }

private Q_SLOTS:
    void updateBlurRegion();

private:
    void animateTo(double opacity, QPointF topLeft, int ms, QEasingCurve curve);

    std::unique_ptr<QQuickView> view_;
    std::function<void(QWindow*)> onShown_;
    QVariantAnimation animation_;
    bool shown_ = false;
    bool blurred_ = false;
    double fromOpacity_ = 0, toOpacity_ = 0;
    QPointF fromPos_, toPos_;
};
