/*
 * Exposes the island to assistive tools through a hidden QWindow whose accessible interface lists
 * the island's controls as buttons. The constructor installs a factory once per process; Qt calls
 * it for that window and gets an IslandInterface, which reads the window's frame and controls
 * callbacks. childCount and childAt read the list afresh, and child does so when the index lies
 * beyond the cached list. Each position gets one registered ControlInterface that takes its name
 * and screen rectangle from the island's cached list by index, and a shorter list or the island's
 * end detaches and deletes the surplus ones.
 */
#include "Views/Island/IslandAccessibility.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QGuiApplication>
#include <QWindow>

namespace vesk {

namespace {

// The stand-in window; never shown.
class AccessibleIslandWindow final : public QWindow {
public:
    AccessibleIslandWindow(QString title, IslandAccessibility::FrameFn frame, IslandAccessibility::ControlsFn controls)
        : frame(std::move(frame)), controls(std::move(controls))
    {
        setTitle(title);
        // Frameless and never taking focus.
        setFlags(Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    }
    // What the application's accessible root lists for this window.
    QAccessibleInterface *accessibleRoot() const override
    {
        // Goes through Qt's lookup, which for this window class reaches islandFactory and yields
        // an IslandInterface.
        return QAccessible::queryAccessibleInterface(const_cast<AccessibleIslandWindow *>(this));
    }
    IslandAccessibility::FrameFn frame;
    IslandAccessibility::ControlsFn controls;
};

class ControlInterface;

// The island: a window whose children are its controls, read afresh on every query.
class IslandInterface final : public QAccessibleInterface {
public:
    explicit IslandInterface(AccessibleIslandWindow *window) : window_(window) {}
    ~IslandInterface() override { clear(); }

    bool isValid() const override { return window_ != nullptr; }
    QObject *object() const override { return window_; }
    QWindow *window() const override { return window_; }
    // The island hangs directly under the application's accessible root.
    QAccessibleInterface *parent() const override { return QAccessible::queryAccessibleInterface(qApp); }
    QAccessibleInterface *child(int index) const override;
    int childCount() const override { return int(refresh().size()); }
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QString text(QAccessible::Text t) const override { return t == QAccessible::Name ? window_->title() : QString(); }
    void setText(QAccessible::Text, const QString &) override {}
    // Once the frame callback is cleared the rect is an empty QRect, which state() reports as
    // invisible.
    QRect rect() const override { return window_->frame ? window_->frame() : QRect(); }
    QAccessible::Role role() const override { return QAccessible::Window; }
    QAccessible::State state() const override
    {
        QAccessible::State s;
        s.invisible = !rect().isValid();
        return s;
    }

    const std::vector<IslandAccessibility::Control> &refresh() const;
    const IslandAccessibility::Control *controlAt(int index) const
    {
        // Checks only the cached list and never re-reads it.
        return index >= 0 && size_t(index) < controls_.size() ? &controls_[size_t(index)] : nullptr;
    }

private:
    void clear() const;
    AccessibleIslandWindow *window_;
    mutable std::vector<IslandAccessibility::Control> controls_;
    mutable std::vector<QAccessible::Id> children_;  // one registered interface per position
};

// One control: a button, named and placed by its position in the island's current list.
class ControlInterface final : public QAccessibleInterface {
public:
    ControlInterface(const IslandInterface *island, int index) : island_(island), index_(index) {}
    // Valid while attached to an island and while its index lies within the island's last list;
    // forget() or a shorter list makes it invalid.
    bool isValid() const override { return island_ && island_->controlAt(index_); }
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return island_ ? island_->window() : nullptr; }
    QAccessibleInterface *parent() const override { return const_cast<IslandInterface *>(island_); }
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text t) const override
    {
        const auto *c = island_ ? island_->controlAt(index_) : nullptr;
        return c && t == QAccessible::Name ? c->name : QString();
    }
    void setText(QAccessible::Text, const QString &) override {}
    QRect rect() const override
    {
        const auto *c = island_ ? island_->controlAt(index_) : nullptr;
        return c ? c->screenRect : QRect();
    }
    QAccessible::Role role() const override { return QAccessible::Button; }
    QAccessible::State state() const override { return {}; }
    // Called before the island deletes this interface's registration, so a pointer still held
    // elsewhere reads nothing from the island.
    void forget() { island_ = nullptr; }

private:
    const IslandInterface *island_;
    int index_;
};

const std::vector<IslandAccessibility::Control> &IslandInterface::refresh() const
{
    // With the callback cleared the list becomes empty.
    controls_ = window_->controls ? window_->controls() : std::vector<IslandAccessibility::Control>{};
    // Positions beyond the list lose their interface; missing ones are made when asked for.
    while (children_.size() > controls_.size()) {
        const QAccessible::Id id = children_.back();
        children_.pop_back();
        // The interface is detached before its registration is deleted.
        if (auto *c = dynamic_cast<ControlInterface *>(QAccessible::accessibleInterface(id)))
            c->forget();
        QAccessible::deleteAccessibleInterface(id);
    }
    return controls_;
}

void IslandInterface::clear() const
{
    // Runs as the window goes: the window itself must not be asked anything any more.
    controls_.clear();
    // Same detach-then-delete order as in refresh, for every position.
    for (const QAccessible::Id id : children_) {
        if (auto *c = dynamic_cast<ControlInterface *>(QAccessible::accessibleInterface(id)))
            c->forget();
        QAccessible::deleteAccessibleInterface(id);
    }
    children_.clear();
}

QAccessibleInterface *IslandInterface::child(int index) const
{
    // Only an index outside the cached list triggers a re-read; an index inside it is served from
    // the last list.
    if (index < 0 || size_t(index) >= controls_.size())
        refresh();
    if (index < 0 || size_t(index) >= controls_.size())
        return nullptr;
    // Interfaces are made in order up to the index, each bound to its position, so child(3) on a
    // fresh island creates four.
    while (children_.size() <= size_t(index)) {
        auto *c = new ControlInterface(this, int(children_.size()));
        children_.push_back(QAccessible::registerAccessibleInterface(c));
    }
    return QAccessible::accessibleInterface(children_[size_t(index)]);
}

int IslandInterface::indexOfChild(const QAccessibleInterface *child) const
{
    // Searches only positions already registered, so an interface from elsewhere gives -1.
    for (size_t i = 0; i < children_.size(); ++i)
        if (QAccessible::accessibleInterface(children_[i]) == child)
            return int(i);
    return -1;
}

QAccessibleInterface *IslandInterface::childAt(int x, int y) const
{
    refresh();
    // Walks from the last control, so where rectangles overlap the later control in the list wins.
    for (size_t i = controls_.size(); i-- > 0;)
        if (controls_[i].screenRect.contains(x, y))
            return child(int(i));
    return nullptr;
}

QAccessibleInterface *islandFactory(const QString &, QObject *object)
{
    if (auto *w = dynamic_cast<AccessibleIslandWindow *>(object))
        return new IslandInterface(w);
    return nullptr;
}

}  // namespace

IslandAccessibility::IslandAccessibility(QString title, FrameFn frame, ControlsFn controls)
{
    // Without a QGuiApplication no window is made and window() returns null.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return;
    // The static initialiser runs once, so the factory is installed once however many islands are
    // built.
    static const bool installed = [] {
        QAccessible::installFactory(&islandFactory);
        return true;
    }();
    (void)installed;
    window_ = std::make_unique<AccessibleIslandWindow>(std::move(title), std::move(frame), std::move(controls));
}

IslandAccessibility::~IslandAccessibility()
{
    if (window_) {
        // The controls' owner goes first; the interface must not ask it any more.
        static_cast<AccessibleIslandWindow *>(window_.get())->controls = nullptr;
        static_cast<AccessibleIslandWindow *>(window_.get())->frame = nullptr;
    }
}

QWindow *IslandAccessibility::window() const { return window_.get(); }

}  // namespace vesk
