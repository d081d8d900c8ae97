#include "Views/Island/NotchWindowController.h"

#include "Model/NotchViewModel.h"
#include "Views/Diagnostics/LayerDump.h"
#include "Views/Island/IslandAccessibility.h"
#include "Views/Island/IslandShadow.h"
#include "Views/Island/MenuShortcuts.h"
#include "Views/Island/NotchView.h"
#include "Views/Island/NotchViewModelBinding.h"
#include "Views/Island/NotchViewPlan.h"
#include "Views/Island/PeekView.h"
#include "Kit/Kit.h"

#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QProcessEnvironment>

#include <malloc.h>

namespace vesk {

namespace {

// The island's springs come to rest well within this after it closes (to the closed strip, a live
// activity, a peek or a preview: none of them shows a page).
constexpr double closedSettleSeconds = 1.0;

// What the open island drew with and a closed one does not need: the open shadow's pictures, the
// fonts of the pages' text (measured while the pages are hidden too, and loaded again when text is
// next measured), and the heap's free pages that the open pages' layers and pictures left behind,
// which glibc keeps for the next allocations otherwise (its trim threshold gives back only the
// heap's top).
void releaseOpenIslandMemory()
{
    releaseIslandShadowPictures();
    kit::releaseFontFaces();
    malloc_trim(0);
}

Qt::MouseButton qtButton(int button)
{
    switch (button) {
    case 1: return Qt::LeftButton;
    case 2: return Qt::MiddleButton;
    case 3: return Qt::RightButton;
    default: return Qt::NoButton;
    }
}

// A symbol of the toolkit's table as a menu icon, in the menu's text colour.
QIcon menuIcon(const QString &symbol)
{
    const QPainterPath outline = kit::SymbolTable::outline(symbol).value_or(kit::SymbolTable::fallbackOutline());
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(32, 32);
    painter.fillPath(outline, QApplication::palette().color(QPalette::Text));
    painter.end();
    return QIcon(pixmap);
}

// A menu of the island at a desktop position, the panel's pop-up where it can hold one (`asPopup`);
// it deletes itself once dismissed.
void popUpMenu(const std::vector<kit::MenuItem> &items, QPointF at, bool asPopup)
{
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return;  // no widgets, no menu
    auto *menu = new QMenu;
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const kit::MenuItem &item : items) {
        if (item.isDivider) {
            menu->addSeparator();
            continue;
        }
        // Titles are shown as they are: "&" would otherwise mark a shortcut, and a device or
        // track name may hold anything.
        QString title = oneLine(item.title);
        title.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction *action = item.symbol.isEmpty() ? menu->addAction(title) : menu->addAction(menuIcon(item.symbol), title);
        action->setShortcut(item.shortcut);
        if (item.action)
            QObject::connect(action, &QAction::triggered, menu, item.action);
    }
    // A panel that is no window of Qt's (a Wayland layer surface) cannot hold a pop-up: the menu is
    // a window of its own there, and a fixed size tells tiling compositors to float it rather than
    // give it a tile.
    if (!asPopup)
        menu->setFixedSize(menu->sizeHint());
    answerShortcutsWhileOpen(*menu);
    menu->popup(at.toPoint());
}
}  // namespace

std::unique_ptr<NotchWindowController> NotchWindowController::forIsland(std::shared_ptr<NotchViewModel> model,
                                                                        uint32_t display, IslandStyle style,
                                                                        Services services, bool hidden)
{
    auto binding = std::make_shared<NotchViewModelBinding>(model);
    binding->sendSkipCommand = services.sendSkipCommand;
    if (!services.performHaptic) {
        NotchViewModel *performer = model.get();
        services.performHaptic = [performer](HapticPattern pattern) {
            performer->services().haptics->perform(pattern, performer);
        };
    }
    NotchViewModel *island = model.get();
    return std::make_unique<NotchWindowController>(
        std::move(binding), [island] { return kit::view(NotchView{island}); }, display, style, std::move(services),
        hidden);
}

NotchViewModel &NotchWindowController::model() const { return model_->islandModel(); }

std::shared_ptr<IslandWindow> NotchWindowFactory::makeIsland(std::shared_ptr<NotchViewModel> model, uint32_t display,
                                                             IslandStyle style)
{
    // The first appearance waits a turn, so an island the application hides at once (the screen is
    // locked) never flashes up.
    return NotchWindowController::forIsland(std::move(model), display, style, services_, false);
}

NotchWindowController::NotchWindowController(std::shared_ptr<NotchWindowModel> model, RootView rootView,
                                             uint32_t display, IslandStyle style, Services services, bool hidden)
    : model_(std::move(model)), rootView_(std::move(rootView)), display_(display), style_(style),
      services_(std::move(services)), panel_(std::make_shared<NotchPanel>(services_.makeWindow())),
      tree_(QSizeF(NotchPanel::width, NotchPanel::height)), input_(*model_),
      scrollPhases_([this](const IslandScrollEvent &event) { input_.scrolled(event); }), hidden_(hidden)
{
    input_.performHaptic = services_.performHaptic;

    // The panel shows the pointer shape the island view asks for under the pointer.
    panel_->window().setCursor(tree_.cursor());
    viewConnections_.push_back(
        tree_.cursorChanged.connect([this](Qt::CursorShape shape) { panel_->window().setCursor(shape); }));
    viewConnections_.push_back(tree_.needsDisplay.connect([this] { needsPaint(); }));
    viewConnections_.push_back(tree_.contextMenuRequested.connect(
        [this](const std::vector<kit::MenuItem> &items, QPointF at) { showMenu(items, at); }));

    keepsToIsland_ = !panel_->window().inputFollowsShape();
    accessibility_ = std::make_unique<IslandAccessibility>(
        QStringLiteral("Vesk"), [this] { return panel_->window().frame(); }, [this] { return accessibleControls(); });

    // Loops (the bars' bounce) run only while the panel is up.
    tree_.setShown(false);
    reposition();
    kit::withoutAnimation([this] { tree_.setRoot(rootView_()); });
    if (hidden_) {
        paint();  // the first frame is there before the panel first shows
    } else {
        // The panel fades in from nothing, so it is put on the screen first and its first frame
        // drawn right after, before the fade's first step shows any of it.
        paint_.cancel();
        appear_ = mainQueue().after(0, [this] {
            panel_->fadeIn();
            tree_.setShown(true);
            paint();
        });
    }
    trackIslandSize();
    // Recording runs drive the island's frames themselves; the pointer must not disturb them.
    if (qEnvironmentVariableIsSet("VESK_DEBUG_RECORD"))
        return;
    installMonitors();
}

NotchWindowController::~NotchWindowController() = default;

void NotchWindowController::installMonitors()
{
    pointer_ = std::make_unique<PointerStream>(panel_->window(), services_.makeMonitor());
    if (screen_)
        pointer_->setScreen(*screen_);
    // Only a window that hears the pointer takes it; it starts with the pass-through the input
    // rules hold, and its hit area is the island's rectangle from then on, wherever the pointer is.
    input_.setIgnoresMouseEvents = [this](bool ignores) { panel_->setIgnoresMouseEvents(ignores); };
    panel_->setIgnoresMouseEvents(input_.ignoresMouseEvents());
    input_.mouseLocation = [this] { return pointer_->position(); };
    input_.anyButtonHeld = [this] { return pointer_->anyButtonHeld(); };
    // The island view hears what reached the panel (only over the island: elsewhere the pointer
    // passes through it) for its controls' hover and clicks and its context menu; the input rules
    // hear every event, wherever it happened, for the island's hover, presses and clicks outside.
    monitors_.push_back(pointer_->event.connect([this](const PointerStream::Event &e) {
        if (e.fromPanel()) {
            routeToView(e);
            followTooltip(e);
        }
        input_.pointer(e);
    }));
    monitors_.push_back(panel_->window().scroll.connect([this](const PanelScrollEvent &e) {
        scrollPhases_.feed(e.timestamp, e.dx, e.dy, e.precise, e.inverted);
        keepWindowToIsland();  // the swipe-to-skip stretch
    }));
}

void NotchWindowController::routeToView(const PointerStream::Event &e)
{
    using Kind = PointerStream::Event::Kind;
    const QPointF local = e.panelPosition / panel_->scale();
    kit::PointerEvent event;
    switch (e.kind) {
    case Kind::move: event = kit::PointerEvent::move(local); break;
    case Kind::press: event = kit::PointerEvent::press(local, qtButton(e.button)); break;
    case Kind::release: event = kit::PointerEvent::release(local, qtButton(e.button)); break;
    case Kind::leave: event = kit::PointerEvent::leave(); break;
    }
    const bool button = e.kind == Kind::press || e.kind == Kind::release;
    if (button && event.button == Qt::NoButton)
        return;  // a button the view knows nothing of
    event.globalPosition = panel_->frame().topLeft() + local;
    tree_.handlePointer(event);
}

void NotchWindowController::showRestingPointerToView()
{
    // The view hears the pointer from the panel, and a panel that grows under a resting pointer
    // reports nothing until it moves: the view is told where it rests, so that its controls' hover
    // and the cursor follow the new shape at once.
    if (!pointer_ || input_.anyButtonHeld())
        return;
    const QPointF at = input_.mouseLocation();
    if (!input_.islandRect().contains(at))
        return;
    kit::PointerEvent event = kit::PointerEvent::move(at - panel_->frame().topLeft());
    event.globalPosition = at;
    tree_.handlePointer(event);
}

void NotchWindowController::followTooltip(const PointerStream::Event &e)
{
    auto hide = [this] {
        tooltipRest_.cancel();
        if (tooltipShown_) {
            tooltipShown_.reset();
            panel_->window().hideTooltip();
        }
    };
    if (e.kind != PointerStream::Event::Kind::move) {
        hide();
        return;
    }
    const QPointF pixel = e.panelPosition;
    const std::optional<QString> text = tree_.tooltipAt(pixel / panel_->scale());
    if (tooltipShown_ && text != tooltipShown_)
        hide();
    if (!text || tooltipShown_)
        return;
    // Every move starts the rest again.
    tooltipRest_ = mainQueue().after(tooltipRestSeconds, [this, pixel] {
        const std::optional<QString> now = tree_.tooltipAt(pixel / panel_->scale());
        if (!now || plainTooltipText(*now).isEmpty())
            return;
        tooltipShown_ = now;
        panel_->window().showTooltip(*now, pixel);
    });
}

std::vector<IslandAccessibility::Control> NotchWindowController::accessibleControls() const
{
    std::vector<IslandAccessibility::Control> controls;
    if (!panel_->isVisible())
        return controls;
    const QPoint origin = panel_->window().frame().topLeft();
    const double scale = panel_->scale();
    for (const kit::DrawnItem &item : kit::drawnItems(tree_)) {
        if (item.kind != kit::DrawnItem::Kind::control || !item.isVisible() || !item.takesHits || item.spokenName.isEmpty())
            continue;
        const QRectF r(item.rect.x() * scale, item.rect.y() * scale, item.rect.width() * scale, item.rect.height() * scale);
        IslandAccessibility::Control control{item.spokenName, r.toAlignedRect().translated(origin)};
        // A menu around a button is one control for the listener, not two.
        if (!controls.empty() && controls.back() == control)
            continue;
        controls.push_back(std::move(control));
    }
    return controls;
}

void NotchWindowController::showMenu(const std::vector<kit::MenuItem> &items, QPointF at)
{
    if (services_.showMenu)
        services_.showMenu(items, at);
    else
        popUpMenu(items, at, panel_->window().hostsPopupMenus());
}

void NotchWindowController::needsPaint()
{
    // Changes and animation frames may each ask within one turn; the panel is painted once.
    if (paint_.isPending())
        return;
    paint_ = mainQueue().after(0, [this] { paint(); });
}

void NotchWindowController::paint()
{
    paint_.cancel();
    // Only what changed since the last frame is repainted and sent: the bars' few points while
    // the closed island plays, nothing at all when nothing moved. The tree draws straight into
    // the window's pixels, which it keeps from frame to frame: a second copy of the panel would
    // cost as much memory again.
    bool painted = false;
    // The window is told each changed rectangle and sends them as its display server is best
    // served.
    panel_->drawContent([&](QImage &pixels) {
        const QRegion changed = tree_.paintChanges(pixels, panel_->scale());
        painted = !changed.isEmpty();
        return changed;
    });
    if (painted)
        ++paintCount_;
}

WindowSnapshot::Window NotchWindowController::snapshotWindow() const
{
    return {&tree_, panel_->isVisible(), panel_->frame().toRect(), panel_->scale()};
}

void NotchWindowController::writeSnapshot(const std::string &path, bool withBackground) const
{
    WindowSnapshot::write(snapshotWindow(), path, withBackground);
}

void NotchWindowController::writeLayerTree(const std::string &path) const
{
    LayerDump::write(&tree_, path);
}

void NotchWindowController::reposition()
{
    Screens &screens = services_.screens ? *services_.screens : vesk::screens();
    const auto found = screens.screen(display_);
    if (!found)
        return;  // a departed display: the layout closes this island soon
    // The layout re-places every island whenever any display changes: one whose display and style
    // are as they were when it was last placed has nothing to do, so that a change costs the islands
    // it concerns and not every island on every display.
    if (screen_ == found && placedStyle_ == style_)
        return;
    screen_ = found;
    placedStyle_ = style_;
    if (pointer_)
        pointer_->setScreen(*found);
    input_.setScreen(found->frame);
    model_->updateNotch(*found, style_, /*staged*/ true);
    const QRectF frame(found->frame.center().x() - NotchPanel::width / 2, found->frame.top(), NotchPanel::width,
                       NotchPanel::height);
    const QPointF pixels(found->pixelFrame.center().x() - NotchPanel::width / 2 * found->scale,
                         found->pixelFrame.top());
    panel_->setFrame(frame, found->scale, pixels);
    panel_->setHitArea(input_.islandRect());
    keepWindowToIsland(/*atOnce*/ true);
    needsPaint();  // the display's scale may have changed
}

void NotchWindowController::trackIslandSize()
{
    sizeTracking_ = trackObservation([this] { model_->readTrackedFields(); },
                                     [this] {
                                         // A tracking fires once; the step re-arms it after the change settles.
                                         sizeStep_ = mainQueue().after(0, [this] { sizeChanged(); });
                                     });
}

void NotchWindowController::sizeChanged()
{
    if (isClosed_)
        return;
    panel_->setHitArea(input_.islandRect());
    keepWindowToIsland();
    tree_.setRoot(rootView_());
    releaseWhenClosed_ = !isExpanded(model_->reading().state)
        ? mainQueue().after(closedSettleSeconds, [] { releaseOpenIslandMemory(); })
        : WorkItem();
    input_.pointerMoved(false);  // pass-through and hover follow the new shape
    showRestingPointerToView();
    updateKeyStatus();
    trackIslandSize();
}

QRegion NotchWindowController::islandPixels() const
{
    // Beside the island's bounds at rest: the swipe-to-skip stretch to either side while it is
    // out, and a few pixels for the antialiased edge. The page dots are apart below the island,
    // narrower than it: what is beside them is not drawn.
    constexpr int edgePixels = 3;
    const double skip = skipExtension(model_->reading().skipDrag);
    const QRectF dots = input_.pageDotsBounds();
    const double scale = panel_->scale();
    const auto pixels = [&](QRectF bounds) {
        bounds = bounds.adjusted(-skip, 0, skip, 0).translated(-panel_->frame().topLeft());
        const QRectF scaled(bounds.x() * scale, bounds.y() * scale, bounds.width() * scale, bounds.height() * scale);
        return scaled.toAlignedRect().adjusted(-edgePixels, -edgePixels, edgePixels, edgePixels);
    };
    QRegion out(pixels(input_.islandBounds().adjusted(0, 0, 0, -dots.height())));
    if (!dots.isEmpty())
        out |= pixels(dots);
    return out;
}

void NotchWindowController::keepWindowToIsland(bool atOnce)
{
    if (!keepsToIsland_ || !screen_)
        return;
    const QRegion wanted = islandPixels();
    // The island's springs come to rest well within this after its last change of size.
    constexpr double settleSeconds = 1.0;
    const QRegion area = atOnce || drawnArea_.isEmpty() ? wanted : drawnArea_ | wanted;
    if (area != drawnArea_) {
        drawnArea_ = area;
        panel_->window().setDrawnArea(area);
    }
    // A swipe-to-skip stretch springs back with no change of size to tell of it.
    if (area == wanted && model_->reading().skipDrag == 0) {
        areaSettle_.cancel();
        return;
    }
    areaSettle_ = mainQueue().after(settleSeconds, [this] { keepWindowToIsland(/*atOnce*/ true); });
}

void NotchWindowController::updateKeyStatus()
{
    // A panel that cannot take the keyboard leaves it with the focused window; the tour is then
    // worked with the pointer alone.
    if (!panel_->canBecomeKey())
        return;
    if (model_->isOnboarding()) {
        // The tour's buttons and fields take the keyboard.
        if (!panel_->isKey())
            panel_->makeKey();
        return;
    }
    // Back to whichever window had the focus before the tour.
    if (panel_->isKey())
        panel_->resignKey();
}

void NotchWindowController::close()
{
    if (isClosed_)
        return;
    isClosed_ = true;
    monitors_.clear();
    pointer_.reset();
    scrollPhases_.cancel();
    sizeTracking_.cancel();
    model_->close(false);
    tree_.setShown(false);
    // The layout usually drops a closed island at once; the panel stays until it has faded out,
    // and goes on a later turn rather than from inside its own fade.
    panel_->fadeOut([keep = panel_]() mutable { mainQueue().post([keep = std::move(keep)] {}); });
}

void NotchWindowController::setHiddenWhileLocked(bool hidden)
{
    if (hidden) {
        hidden_ = true;
        appear_.cancel();
        panel_->orderOut();
        tree_.setShown(false);
        return;
    }
    if (!hidden_ || isClosed_)
        return;
    hidden_ = false;
    panel_->orderFront();
    tree_.setShown(true);
}

}  // namespace vesk
