#pragma once

#include "Base/MainQueue.h"
#include "Platform/PanelWindow.h"

#include <optional>

namespace vesk {

// What the panel windows of the display servers share: their own copy of the content, the state
// the interface reads back, and setters that act only on a change (an empty frame is ignored, the
// opacity held to 0 to 1). Each change, stored first, is handed to the server's own step.
class NativePanelWindow : public PanelWindow {
public:
    void setFrame(const QRect &frame) final;
    QRect frame() const final { return frame_; }
    void updateContent(const QImage &image, const QRegion &changed) final;
    void drawContent(const std::function<QRegion(QImage &)> &draw) final;
    void setOpacity(double opacity) final;
    double opacity() const final { return opacity_; }
    bool isVisible() const final { return visible_; }
    void setShapeRegion(const QRegion &region) final;
    void setIgnoresPointer(bool ignores) final;
    bool ignoresPointer() const final { return ignoresPointer_; }
    bool hasKeyboardFocus() const final { return focused_; }
    void setCursor(Qt::CursorShape shape) final;
    Qt::CursorShape cursor() const final { return cursorShape_; }

protected:
    virtual void frameChanged() = 0;
    // `changed`: the content pixels just copied; `resized`: the content's size changed with them.
    virtual void contentChanged(const QRegion &changed, bool resized) = 0;
    // A new opacity changes no pixel outside inked().
    virtual void opacityChanged() = 0;
    // The shape region, or whether the pointer passes through it.
    virtual void inputChanged() = 0;
    virtual void cursorChanged() = 0;

    // The content's bounds outside which it is clear (inkedBounds()), found again after a change.
    QRect inked() const;
    // Gives back the memory pages of the window's copies of its content that hold only clear
    // pixels: content_'s here; a back end that keeps copies of its own gives back theirs too.
    virtual void releaseEmptyPages();

    QRect frame_{0, 0, 1, 1};
    QImage content_;  // the window's own copy of its content, shared with nothing
    double opacity_ = 1;
    bool visible_ = false;
    bool focused_ = false;
    bool ignoresPointer_ = false;
    QRegion shape_;
    Qt::CursorShape cursorShape_ = Qt::ArrowCursor;

private:
    void releaseEmptyPagesLater(const QRegion &changed, bool resized);

    mutable std::optional<QRect> inked_;
    // Hands the empty pages back once large changes have settled (releaseEmptyPagesLater()).
    WorkItem releaseEmpty_;
};

}  // namespace vesk
