// The panel as a layer surface against a compositor in the test's own thread: what it sends at a
// fractional scale (buffer size, buffer scale, viewport, damage, input region) and without one,
// and what becomes of its surfaces as outputs come and go.
#include <gtest/gtest.h>

#if defined(VESK_WAYLAND) && defined(VESK_FAKE_COMPOSITOR)

#include "FakeCompositor.h"
#include "Base/VirtualTime.h"
#include "Platform/linux/Wayland/WaylandConnection.h"
#include "Platform/linux/Wayland/WaylandPanelWindow.h"
#include "Platform/PointerStream.h"

#include <wayland-client.h>

#include <QPainter>

#include <algorithm>
#include <memory>
#include <random>
#include <tuple>

using namespace vesk;
using namespace vesk::test;

namespace {

constexpr int islandWidth = 760, islandHeight = 300;
constexpr uint32_t overlayLayer = 3, topAndLeft = 1 | 4;

// A monitor at 100 %, and right of it a laptop panel at 150 %: 1920x1080 pixels, 1280x720 logical.
// As KWin does, wl_output rounds the laptop's scale up to 2 and surfaces there are told 180/120.
const FakeOutput monitor{QStringLiteral("FAKE-2"), QSize(1920, 1080), 1, QRect(0, 0, 1920, 1080), 0};
const FakeOutput laptop{QStringLiteral("FAKE-1"), QSize(1920, 1080), 2, QRect(1920, 0, 1280, 720), 180};

// The island's frame at the top centre of an output, in the island's desktop pixels (the output's
// logical origin, its size at `scale`), as the island's controller computes it.
QRect topCentre(const FakeOutput &o, double scale)
{
    const int width = int(std::lround(islandWidth * scale)), height = int(std::lround(islandHeight * scale));
    return QRect(int(std::lround(o.logical.x() + o.logical.width() * scale / 2 - width / 2.0)), o.logical.y(), width, height);
}

QImage content(QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(qRgba(0, 0, 0, 255));
    return image;
}

class WaylandPanelWindowFake : public ::testing::Test {
protected:
    void connect(FakeCompositor::Offers offers = {}, const std::vector<FakeOutput> &outputs = {laptop, monitor},
                 int seats = 0)
    {
        fake = std::make_unique<FakeCompositor>(offers);
        for (const FakeOutput &o : outputs)
            fake->addOutput(o);
        for (int i = 0; i < seats; ++i)
            fake->addSeat(QStringLiteral("seat%1").arg(i));
        wl_display *display = wl_display_connect_to_fd(fake->clientFd());
        ASSERT_NE(display, nullptr);
        connection = WaylandConnection::connectTo(display, [this] { fake->answer(); });
        ASSERT_NE(connection->layerShell(), nullptr);
        changes = connection->outputsChanged.connect([this](const WaylandOutput &output, bool removed) {
            ++outputChanges;
            if (removed)
                removedNames.push_back(output.connector);
        });
    }
    void TearDown() override
    {
        changes.reset();
        panels.clear();
        connection.reset();
        fake.reset();
    }
    // Lets both sides handle what the other sent, until neither has more to say.
    void settle()
    {
        for (int i = 0; i < 8; ++i) {
            connection->flush();
            fake->answer();
            connection->dispatch();
        }
    }
    WaylandPanelWindow &showPanel(const QRect &frame)
    {
        panels.push_back(std::make_unique<WaylandPanelWindow>(*connection));
        WaylandPanelWindow &panel = *panels.back();
        panel.setFrame(frame);
        panel.setContent(content(frame.size()));
        panel.setShapeRegion(QRegion(QRect(0, 0, frame.width(), frame.height() / 5)));
        panel.show();
        settle();
        return panel;
    }
    const WaylandOutput *output(const QString &name) const
    {
        for (const WaylandOutput *o : connection->outputs())
            if (o->connector == name)
                return o;
        return nullptr;
    }

    std::unique_ptr<FakeCompositor> fake;
    std::unique_ptr<WaylandConnection> connection;
    std::vector<std::unique_ptr<WaylandPanelWindow>> panels;
    Connection changes;
    int outputChanges = 0;
    std::vector<QString> removedNames;
};

TEST_F(WaylandPanelWindowFake, AtAFractionalScaleTheBufferHasThatManyPixelsAPointAndAViewportShowsIt)
{
    connect();
    ASSERT_NE(connection->fractionalScales(), nullptr);
    ASSERT_NE(output(QStringLiteral("FAKE-1")), nullptr);
    EXPECT_EQ(output(QStringLiteral("FAKE-1"))->geometry.logical, laptop.logical) << "xdg-output's logical size";
    EXPECT_EQ(output(QStringLiteral("FAKE-1"))->geometry.preferredScale120, 0) << "unknown until a surface is told";

    // Placed first as Qt sees the output (scale 2); the surface is then told 1.5, which becomes the
    // output's scale.
    WaylandPanelWindow &panel = showPanel(topCentre(laptop, 2));
    EXPECT_EQ(output(QStringLiteral("FAKE-1"))->geometry.preferredScale120, 180);
    EXPECT_EQ(output(QStringLiteral("FAKE-1"))->geometry.pixelScale(), 1.5);
    // What was drawn at 2 stays shown at 2 until the island draws at the new scale.
    const FakeLayerSurface *before = fake->layerSurfaceOn(QStringLiteral("FAKE-1"));
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->bufferScale, 2);
    EXPECT_EQ(before->bufferSize, QSize(1520, 600));
    EXPECT_EQ(before->size, QSize(islandWidth, islandHeight));
    EXPECT_FALSE(before->viewportDestination.isValid());
    const int commitsAt2 = before->commits, framesAt2 = before->framesWithBuffer;

    // The island, told of the screen's new scale, draws at 1.5 and places the panel again.
    const QRect frame = topCentre(laptop, 1.5);
    EXPECT_EQ(frame, QRect(2310, 0, 1140, 450)) << "1920 + 1280 x 1.5 / 2 - 570";
    panel.setFrame(frame);
    panel.setShapeRegion(QRegion(QRect(0, 0, 1140, 90)));
    settle();
    EXPECT_EQ(before->commits, commitsAt2) << "nothing shown before the picture at 1.5";
    panel.setContent(content(frame.size()));
    settle();

    const FakeLayerSurface *s = fake->layerSurfaceOn(QStringLiteral("FAKE-1"));
    ASSERT_EQ(s, before);
    // The new scale and viewport came with the new picture: no commit showed the old one at them.
    EXPECT_GT(s->commits, commitsAt2);
    EXPECT_EQ(s->commits - commitsAt2, s->framesWithBuffer - framesAt2);
    EXPECT_EQ(s->size, QSize(islandWidth, islandHeight));
    EXPECT_EQ(s->margin, QPoint(260, 0)) << "1280 / 2 - 380 points from the output's left edge";
    EXPECT_EQ(s->bufferSize, QSize(1140, 450)) << "ceil(760 x 1.5) by ceil(300 x 1.5)";
    EXPECT_EQ(s->bufferScale, 1);
    EXPECT_TRUE(s->hasViewport);
    EXPECT_EQ(s->viewportDestination, QSize(islandWidth, islandHeight));
    // The new size's first frame is whole; the input region is the shape in points.
    EXPECT_EQ(s->damage, QRegion(QRect(0, 0, 1140, 450)));
    ASSERT_TRUE(s->inputRegion);
    EXPECT_EQ(*s->inputRegion, QRegion(QRect(0, 0, 760, 60)));
    EXPECT_EQ(s->layer, overlayLayer);
    EXPECT_EQ(s->anchor, topAndLeft);
    EXPECT_EQ(s->exclusiveZone, -1);
    EXPECT_EQ(s->keyboard, 0u);
    EXPECT_EQ(panel.outputName(), QStringLiteral("FAKE-1"));

    // A small change sends only its rectangle, in buffer pixels.
    QImage next = content(frame.size());
    next.setPixel(600, 10, qRgba(255, 255, 255, 255));
    const int frames = s->framesWithBuffer;
    panel.updateContent(next, QRegion(QRect(600, 10, 1, 1)));
    settle();
    EXPECT_EQ(s->framesWithBuffer, frames + 1);
    EXPECT_EQ(s->damage, QRegion(QRect(600, 10, 1, 1)));
    // One surface all along: the new scale needed none.
    EXPECT_EQ(fake->layerSurfaces().size(), 1u);
}

TEST_F(WaylandPanelWindowFake, TheFirstFrameGoesOutWhenThePanelIsShownNotAtTheNextReadOfTheConnection)
{
    connect();
    panels.push_back(std::make_unique<WaylandPanelWindow>(*connection));
    WaylandPanelWindow &panel = *panels.back();
    const QRect frame = topCentre(monitor, 1);
    panel.setFrame(frame);
    panel.setContent(content(frame.size()));
    panel.show();
    // Nothing of the compositor's is read after the call: what it has been sent is all there is.
    fake->answer();
    const FakeLayerSurface *s = fake->layerSurfaceOn(QStringLiteral("FAKE-2"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->framesWithBuffer, 1) << "the configure was read as it came and the picture sent";
    EXPECT_EQ(s->bufferSize, QSize(islandWidth, islandHeight));
    EXPECT_EQ(s->damage, QRegion(QRect(0, 0, islandWidth, islandHeight)));
}

TEST_F(WaylandPanelWindowFake, ANewPreferredScaleResizesTheBufferOnTheSameSurface)
{
    connect();
    WaylandPanelWindow &panel = showPanel(topCentre(laptop, 2));
    panel.setFrame(topCentre(laptop, 1.5));
    panel.setContent(content(topCentre(laptop, 1.5).size()));
    settle();
    outputChanges = 0;

    // The user picks 125 %.
    fake->setPreferredScale(QStringLiteral("FAKE-1"), 150);
    settle();
    EXPECT_EQ(output(QStringLiteral("FAKE-1"))->geometry.preferredScale120, 150);
    EXPECT_EQ(outputChanges, 1);
    EXPECT_EQ(fake->layerSurfaceOn(QStringLiteral("FAKE-1"))->bufferSize, QSize(1140, 450)) << "kept until drawn anew";
    const QRect frame = topCentre(laptop, 1.25);
    EXPECT_EQ(frame, QRect(2245, 0, 950, 375));
    panel.setFrame(frame);
    panel.setContent(content(frame.size()));
    settle();
    const FakeLayerSurface *s = fake->layerSurfaceOn(QStringLiteral("FAKE-1"));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->size, QSize(islandWidth, islandHeight));
    EXPECT_EQ(s->margin, QPoint(260, 0)) << "325 / 1.25";
    EXPECT_EQ(s->bufferSize, QSize(950, 375));
    EXPECT_EQ(s->viewportDestination, QSize(islandWidth, islandHeight));
    EXPECT_EQ(fake->layerSurfaces().size(), 1u);

    // The same scale told again changes nothing.
    fake->setPreferredScale(QStringLiteral("FAKE-1"), 150);
    settle();
    EXPECT_EQ(outputChanges, 1);
}

TEST_F(WaylandPanelWindowFake, WithoutFractionalScalesTheIntegerScaleIsTheBuffersAndNoViewportIsMade)
{
    for (const FakeCompositor::Offers offers : {FakeCompositor::Offers{false, false}, FakeCompositor::Offers{true, false},
                                                FakeCompositor::Offers{false, true}}) {
        SCOPED_TRACE(testing::Message() << "fractional " << offers.fractionalScale << ", viewporter " << offers.viewporter);
        connect(offers);
        EXPECT_EQ(connection->fractionalScales(), nullptr) << "one is of no use without the other";
        EXPECT_EQ(connection->viewporter(), nullptr);
        showPanel(topCentre(laptop, 2));
        const FakeLayerSurface *s = fake->layerSurfaceOn(QStringLiteral("FAKE-1"));
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->bufferScale, 2);
        EXPECT_EQ(s->bufferSize, QSize(1520, 600));
        EXPECT_EQ(s->size, QSize(islandWidth, islandHeight));
        EXPECT_EQ(s->margin, QPoint(260, 0));
        EXPECT_FALSE(s->hasViewport);
        EXPECT_EQ(s->preferredScaleSent, 0u);
        EXPECT_EQ(output(QStringLiteral("FAKE-1"))->geometry.pixelScale(), 2.0);
        TearDown();
    }
}

TEST_F(WaylandPanelWindowFake, AnOutputRemovedTakesItsSurfaceAloneAndOneAddedGetsOne)
{
    connect();
    WaylandPanelWindow &onLaptop = showPanel(topCentre(laptop, 2));
    onLaptop.setFrame(topCentre(laptop, 1.5));
    onLaptop.setContent(content(topCentre(laptop, 1.5).size()));
    WaylandPanelWindow &onMonitor = showPanel(topCentre(monitor, 1));
    settle();
    const FakeLayerSurface *first = fake->layerSurfaceOn(QStringLiteral("FAKE-1"));
    const FakeLayerSurface *second = fake->layerSurfaceOn(QStringLiteral("FAKE-2"));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->margin, QPoint(580, 0));
    EXPECT_EQ(fake->objects("wl_surface"), 2);
    const int firstCommits = first->commits;
    const QSize firstBuffer = first->bufferSize;

    // The monitor is unplugged: its surface and everything that went with it go, and the island
    // on the laptop is left as it was.
    fake->removeOutput(QStringLiteral("FAKE-2"));
    settle();
    EXPECT_EQ(removedNames, std::vector<QString>{QStringLiteral("FAKE-2")});
    EXPECT_EQ(output(QStringLiteral("FAKE-2")), nullptr);
    EXPECT_FALSE(second->alive);
    EXPECT_TRUE(onMonitor.outputName().isEmpty());
    EXPECT_EQ(fake->objects("wl_surface"), 1);
    EXPECT_EQ(fake->objects("zwlr_layer_surface_v1"), 1);
    EXPECT_EQ(fake->objects("wp_viewport"), 1);
    EXPECT_EQ(fake->objects("wp_fractional_scale_v1"), 1);
    EXPECT_EQ(fake->objects("wl_output"), 1) << "the removed output's object is released";
    EXPECT_LE(fake->objects("wl_buffer"), 3) << "the laptop panel's buffers alone";
    EXPECT_TRUE(first->alive);
    EXPECT_EQ(first->commits, firstCommits);
    EXPECT_EQ(first->bufferSize, firstBuffer);
    EXPECT_EQ(onLaptop.outputName(), QStringLiteral("FAKE-1"));

    // Plugged in again (a new global of the same name): the panel whose frame lies there gets a new
    // surface on it.
    fake->addOutput(monitor);
    settle();
    ASSERT_NE(output(QStringLiteral("FAKE-2")), nullptr);
    const FakeLayerSurface *again = fake->layerSurfaceOn(QStringLiteral("FAKE-2"));
    ASSERT_NE(again, nullptr);
    EXPECT_NE(again, second);
    EXPECT_EQ(again->margin, QPoint(580, 0));
    EXPECT_EQ(again->bufferSize, QSize(islandWidth, islandHeight));
    EXPECT_GE(again->framesWithBuffer, 1) << "and draws on it";
    EXPECT_EQ(onMonitor.outputName(), QStringLiteral("FAKE-2"));
    EXPECT_EQ(first->commits, firstCommits);
}

// The island's part as its window controller plays it: whenever the display it is on changes, as
// the panels' connection heard it, it draws at the display's scale and places the panel at its top
// centre. Qt's own view of the display (`qt`) may lag behind; the connection's stands.
bool followDisplay(WaylandPanelWindow &panel, const WaylandOutput &output, const FakeOutput &qt)
{
    Screen screen;
    screen.frame = screen.visibleFrame = QRectF(qt.logical);
    screen.scale = qt.scale;
    followOutput(screen, output.geometry);
    const QSize size(int(std::lround(islandWidth * screen.scale)), int(std::lround(islandHeight * screen.scale)));
    const QRect frame(int(std::lround(screen.pixelFrame.center().x() - size.width() / 2.0)), int(screen.pixelFrame.top()),
                      size.width(), size.height());
    if (frame == panel.frame())
        return false;
    panel.setFrame(frame);
    panel.setContent(content(frame.size()));
    return true;
}

TEST_F(WaylandPanelWindowFake, AnOutputsNewModeAndScaleTogetherEndWithThePanelAtBothWhateverTheOrderOfTheNews)
{
    // A laptop docked to a 4K monitor, and back: the logical size stays 1920 x 1080 while the mode
    // doubles and the scale with it, so nothing but the scale tells the island that it changed.
    const FakeOutput hd{QStringLiteral("FAKE-3"), QSize(1920, 1080), 1, QRect(0, 0, 1920, 1080), 0};
    const FakeOutput uhd{QStringLiteral("FAKE-3"), QSize(3840, 2160), 2, QRect(0, 0, 1920, 1080), 0};
    using E = OutputEvent;
    std::mt19937 random(69);
    for (const FakeCompositor::Offers offers : {FakeCompositor::Offers{false, false, true}, FakeCompositor::Offers{},
                                                FakeCompositor::Offers{false, false, false}}) {
        SCOPED_TRACE(testing::Message() << "fractional " << offers.fractionalScale << ", xdg-output " << offers.xdgOutput);
        connect(offers, {hd});
        const WaylandOutput *output = this->output(QStringLiteral("FAKE-3"));
        ASSERT_NE(output, nullptr);
        WaylandPanelWindow &panel = showPanel(topCentre(hd, 1));
        const FakeLayerSurface *first = fake->layerSurfaceOn(QStringLiteral("FAKE-3"));
        ASSERT_NE(first, nullptr);
        ASSERT_TRUE(first->shown.back().fits());

        FakeOutput qt = hd;  // what Qt says: the old display until told, and nothing of a scale alone
        for (int change = 0; change < 60; ++change) {
            const FakeOutput &to = change % 2 == 0 ? uhd : hd;
            // The description's pieces in any order, ended by done; the surface's news anywhere
            // around them, and the client reading (and the island answering) at any point between.
            std::vector<E> order{E::geometry, E::mode, E::scale};
            if (offers.xdgOutput)
                order.insert(order.end(), {E::xdgPosition, E::xdgSize});
            std::shuffle(order.begin(), order.end(), random);
            order.push_back(E::done);
            std::vector<E> surfaceNews{E::configure};
            if (offers.fractionalScale)
                surfaceNews.push_back(E::preferredScale);
            for (E news : surfaceNews)
                order.insert(order.begin() + std::uniform_int_distribution<long>(0, long(order.size()))(random), news);
            const auto split = std::uniform_int_distribution<long>(0, long(order.size()))(random);
            SCOPED_TRACE(testing::Message() << "change " << change << ", read after " << split << " of " << order.size());

            fake->changeOutput(to, std::vector<E>(order.begin(), order.begin() + split));
            settle();
            followDisplay(panel, *output, qt);
            settle();
            fake->changeOutput(to, std::vector<E>(order.begin() + split, order.end()));
            settle();
            if (change % 3 == 0)
                qt = to;  // Qt heard it too, sometimes
            while (followDisplay(panel, *output, qt))
                settle();

            const FakeLayerSurface *s = fake->layerSurfaceOn(QStringLiteral("FAKE-3"));
            ASSERT_NE(s, nullptr);
            // Every picture shown was shown at the scale it was drawn at.
            for (size_t i = 0; i < s->shown.size(); ++i)
                ASSERT_TRUE(s->shown[i].fits()) << "frame " << i << ": " << s->shown[i].bufferSize.width() << "x"
                                                << s->shown[i].bufferSize.height() << " at " << s->shown[i].bufferScale
                                                << " on " << s->shown[i].size.width() << "x" << s->shown[i].size.height();
            // And it ends on the output's final size and scale.
            EXPECT_EQ(s->size, QSize(islandWidth, islandHeight));
            EXPECT_EQ(s->margin, QPoint(580, 0));
            EXPECT_EQ(s->bufferSize, QSize(islandWidth, islandHeight) * to.scale);
            if (offers.fractionalScale) {
                EXPECT_EQ(s->bufferScale, 1);
                EXPECT_EQ(s->viewportDestination, QSize(islandWidth, islandHeight));
            } else {
                EXPECT_EQ(s->bufferScale, to.scale);
            }
            if (HasFailure())
                return;
        }
        TearDown();
    }
}

TEST_F(WaylandPanelWindowFake, EverySeatsPointerReachesThePanelThoseThatComeLaterToo)
{
    connect({}, {monitor}, 2);
    EXPECT_EQ(connection->seats().size(), 2u);
    WaylandPanelWindow &panel = showPanel(topCentre(monitor, 1));
    const FakeLayerSurface *s = fake->layerSurfaceOn(QStringLiteral("FAKE-2"));
    ASSERT_NE(s, nullptr);
    std::vector<std::pair<PanelPointerEvent::Kind, QPointF>> heard;
    Connection listening = panel.pointer.connect([&](const PanelPointerEvent &e) { heard.emplace_back(e.kind, e.position); });
    using K = PanelPointerEvent::Kind;
    auto clickWith = [&](int seat, QPointF at) {
        heard.clear();
        fake->pointerEnter(seat, s, at);
        fake->pointerButton(seat, true);
        fake->pointerButton(seat, false);
        fake->pointerLeave(seat);
        settle();
        return heard;
    };
    using Heard = std::vector<std::pair<K, QPointF>>;
    const QPointF at(380, 10);
    EXPECT_EQ(clickWith(0, at), (Heard{{K::move, at}, {K::press, at}, {K::release, at}, {K::leave, at}})) << "the first seat";
    EXPECT_EQ(clickWith(1, at), (Heard{{K::move, at}, {K::press, at}, {K::release, at}, {K::leave, at}})) << "the second seat";
    // A seat plugged in while the panel is up.
    const int third = fake->addSeat(QStringLiteral("seat2"));
    settle();
    EXPECT_EQ(connection->seats().size(), 3u);
    EXPECT_EQ(clickWith(third, QPointF(400, 20)).size(), 4u);
}

TEST_F(WaylandPanelWindowFake, AClickOnThePanelIsOneEventEachInItsPointerStream)
{
    connect({}, {monitor}, 1);
    WaylandPanelWindow &panel = showPanel(topCentre(monitor, 1));
    const FakeLayerSurface *s = fake->layerSurfaceOn(QStringLiteral("FAKE-2"));
    ASSERT_NE(s, nullptr);
    // A Wayland client has no desktop-wide monitor: the panel's events are the whole stream.
    PointerStream stream(panel, nullptr);
    using K = PointerStream::Event::Kind;
    std::vector<std::tuple<K, QPointF, bool>> heard;
    Connection listening = stream.event.connect(
        [&](const PointerStream::Event &e) { heard.emplace_back(e.kind, e.position, e.overPanel); });
    fake->pointerEnter(0, s, QPointF(380, 10));
    fake->pointerButton(0, true);
    fake->pointerButton(0, false);
    fake->pointerLeave(0);
    settle();
    const QPointF at = QPointF(topCentre(monitor, 1).topLeft()) + QPointF(380, 10);
    const QPointF nowhere(PointerStream::nowhere, PointerStream::nowhere);
    EXPECT_EQ(heard, (std::vector<std::tuple<K, QPointF, bool>>{
                         {K::move, at, true}, {K::press, at, true}, {K::release, at, true}, {K::leave, nowhere, false}}));
}

TEST_F(WaylandPanelWindowFake, AnOutputGoneWithoutItsSurfacesBeingClosedStillLetsThemGo)
{
    // Not every compositor closes the layer surfaces of an output before the output's global goes.
    connect();
    WaylandPanelWindow &panel = showPanel(topCentre(monitor, 1));
    ASSERT_NE(fake->layerSurfaceOn(QStringLiteral("FAKE-2")), nullptr);
    fake->removeOutput(QStringLiteral("FAKE-2"), false);
    settle();
    EXPECT_EQ(fake->objects("wl_surface"), 0);
    EXPECT_EQ(fake->objects("zwlr_layer_surface_v1"), 0);
    EXPECT_EQ(fake->objects("wp_viewport"), 0);
    EXPECT_EQ(fake->objects("wl_buffer"), 0);
    EXPECT_TRUE(panel.outputName().isEmpty());

    // Destroying the panel then, or hiding it, is harmless; so is the other output's panel going.
    panel.hide();
    WaylandPanelWindow &other = showPanel(topCentre(laptop, 2));
    EXPECT_EQ(fake->objects("wl_surface"), 1);
    panels.front().reset();
    other.hide();
    settle();
    EXPECT_EQ(fake->objects("wl_surface"), 0);
    EXPECT_EQ(fake->objects("wp_fractional_scale_v1"), 0);
}

TEST_F(WaylandPanelWindowFake, AFadeSendsTheInkedPartOfThePanelAndTheCompositorShowsItFaded)
{
    connect();
    const QRect frame = topCentre(monitor, 1);
    WaylandPanelWindow &panel = showPanel(frame);
    const FakeLayerSurface *s = fake->layerSurfaceOn(QStringLiteral("FAKE-2"));
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->bufferSize, QSize(760, 300));

    // A closed island, its shadow half clear, at the top centre of an otherwise clear panel.
    QImage island(frame.size(), QImage::Format_ARGB32_Premultiplied);
    island.fill(Qt::transparent);
    const QRect body(280, 0, 200, 38), shadow(270, 0, 220, 50);
    for (int y = shadow.top(); y <= shadow.bottom(); ++y)
        for (int x = shadow.left(); x <= shadow.right(); ++x)
            island.setPixel(x, y, body.contains(x, y) ? qRgba(0, 0, 0, 255) : qRgba(0, 0, 0, 90));
    panel.setContent(island);
    settle();
    ASSERT_EQ(s->picture, island);

    const auto faded = [&](const QImage &content, double opacity) {
        QImage out(content.size(), QImage::Format_ARGB32_Premultiplied);
        out.fill(Qt::transparent);
        applyOpacity(out, content, out.rect(), opacity);
        return out;
    };
    for (double opacity : {0.0, 0.3, 0.65, 1.0}) {
        SCOPED_TRACE(testing::Message() << "opacity " << opacity);
        const int frames = s->framesWithBuffer;
        panel.setOpacity(opacity);
        settle();
        EXPECT_EQ(s->framesWithBuffer, frames + 1);
        EXPECT_EQ(s->damage, QRegion(shadow)) << "the island and its shadow, not the 760 x 300 panel";
        EXPECT_EQ(s->picture, faded(island, opacity));
    }

    // Mid-fade the island grows and then shrinks back: the fade reaches as far as it does, and
    // what it left behind is cleared.
    panel.setOpacity(0.5);
    settle();
    QImage grown = island.copy();
    const QRect open(200, 0, 360, 120);
    for (int y = open.top(); y <= open.bottom(); ++y)
        for (int x = open.left(); x <= open.right(); ++x)
            grown.setPixel(x, y, qRgba(0, 0, 0, 255));
    panel.updateContent(grown, QRegion(open));
    settle();
    panel.setOpacity(0.75);
    settle();
    EXPECT_EQ(s->damage, QRegion(open | shadow).boundingRect());
    EXPECT_EQ(s->picture, faded(grown, 0.75));
    panel.updateContent(island, QRegion(open));
    settle();
    panel.setOpacity(0.9);
    settle();
    EXPECT_EQ(s->damage, QRegion(shadow));
    EXPECT_EQ(s->picture, faded(island, 0.9));
}

TEST_F(WaylandPanelWindowFake, OnceTheIslandHasClosedTheBuffersClearPagesAreFreedAndItStillShowsTheSame)
{
    VirtualTime time;
    connect();
    const QRect frame = topCentre(monitor, 1);
    WaylandPanelWindow &panel = showPanel(frame);  // black all over: every page of its buffer written
    const FakeLayerSurface *s = fake->layerSurfaceOn(QStringLiteral("FAKE-2"));
    ASSERT_NE(s, nullptr);
    const size_t bufferBytes = size_t(760) * 300 * 4;

    // The island closes to its top rows; the frame goes out in the other buffer, and the next
    // change brings the first one up to date too.
    QImage island(frame.size(), QImage::Format_ARGB32_Premultiplied);
    island.fill(Qt::transparent);
    for (int y = 0; y < 38; ++y)
        for (int x = 280; x < 480; ++x)
            island.setPixel(x, y, qRgba(0, 0, 0, 255));
    panel.setContent(island);
    settle();
    QImage dot = island.copy();
    dot.setPixel(300, 10, qRgba(255, 255, 255, 255));
    panel.updateContent(dot, QRegion(300, 10, 1, 1));
    settle();
    ASSERT_EQ(panel.bufferCount(), 2u);
    EXPECT_GT(panel.heldBufferBytes(), bufferBytes);
    time.advance(0.9);
    EXPECT_GT(panel.heldBufferBytes(), bufferBytes) << "not before the close has rested a second";

    time.advance(0.1);
    // Each buffer keeps the pages of its top 38 rows (3040 bytes a row), and none of the clear rest.
    EXPECT_LE(panel.heldBufferBytes(), 2 * (38 * 3040 + 2 * 4096));
    EXPECT_EQ(s->picture, dot);
    // The compositor reads the freed pages as the clear pixels they held.
    panel.updateContent(island, QRegion(300, 10, 1, 1));
    settle();
    QImage grown = island.copy();
    for (int y = 100; y < 120; ++y)
        grown.setPixel(400, y, qRgba(0, 0, 0, 255));
    panel.updateContent(grown, QRegion(0, 0, 760, 300));
    settle();
    EXPECT_EQ(s->damage, QRegion(0, 100, 760, 20));
    EXPECT_EQ(s->picture, grown);
}

TEST_F(WaylandPanelWindowFake, EachChangedRectangleOfAFrameIsDamagedOnItsOwn)
{
    connect();
    const QRect frame = topCentre(monitor, 1);
    WaylandPanelWindow &panel = showPanel(frame);
    const FakeLayerSurface *s = fake->layerSurfaceOn(QStringLiteral("FAKE-2"));
    ASSERT_NE(s, nullptr);
    // Two marks at either end of the panel, drawn in one frame.
    const QRect left(10, 4, 8, 6), right(700, 20, 12, 3);
    panel.drawContent([&](QImage &pixels) {
        QPainter painter(&pixels);
        painter.fillRect(left, Qt::white);
        painter.fillRect(right, Qt::white);
        return QRegion(left) | QRegion(right);
    });
    settle();
    EXPECT_EQ(s->damage, QRegion(left) | QRegion(right)) << "not the rectangle around both";
    EXPECT_EQ(s->damage.rectCount(), 2);
    EXPECT_EQ(s->picture.pixel(12, 6), qRgba(255, 255, 255, 255));
    EXPECT_EQ(s->picture.pixel(705, 21), qRgba(255, 255, 255, 255));
    EXPECT_EQ(s->picture.pixel(300, 10), qRgba(0, 0, 0, 255));
}

TEST_F(WaylandPanelWindowFake, TheLayerSurfaceTakesNoKeyboardAndSaysSoWhenAskedForIt)
{
    connect();
    WaylandPanelWindow &panel = showPanel(topCentre(monitor, 1));
    const FakeLayerSurface *s = fake->layerSurfaceOn(QStringLiteral("FAKE-2"));
    ASSERT_NE(s, nullptr);
    EXPECT_FALSE(panel.canTakeKeyboardFocus());
    panel.setKeyboardFocus(true);
    settle();
    EXPECT_FALSE(panel.hasKeyboardFocus()) << "nothing was asked of the compositor";
    EXPECT_EQ(s->keyboard, 0u) << "no keyboard interactivity";
    EXPECT_FALSE(panel.hostsPopupMenus());
}

}  // namespace

#else

TEST(WaylandPanelWindowFake, BuiltWithoutTheFakeCompositor)
{
    GTEST_SKIP() << "built without Wayland's server library or fractional scales";
}

#endif
