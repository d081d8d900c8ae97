// Repainting only what changed: the damage a frame finds, and pictures repainted there that equal
// full repaints of the same frames.
#include "ImageDifferenceSupport.h"
#include "Kit/Kit.h"

#include "Base/Observed.h"
#include "Base/VirtualTime.h"

#include <gtest/gtest.h>

#include <functional>

using namespace kit;

namespace {

using kit::test::difference;
using kit::test::Difference;

class Damage : public ::testing::Test {
protected:
    // Draws the next frame into the kept picture and checks it against a full repaint, and the
    // damage taken (which a frame of loops alone finds by walking the loops) against what a walk of
    // the whole tree finds.
    QRegion frame(double scale = 2)
    {
        const QRegion whole = tree.damage(scale);
        const QRegion damage = tree.paintChanges(kept, scale);
        EXPECT_EQ(damage, whole) << "(t=" << time.now() << ", loops alone: " << tree.lastDamageWalkedLoopsOnly() << ")";
        const Difference d = difference(kept, tree.render(scale));
        EXPECT_EQ(d.largest, 0) << "at " << d.at.x() << "," << d.at.y() << " (t=" << time.now() << ")";
        return damage;
    }
    // Frames every 1/60 s for `seconds`, each checked; the union of their damage.
    QRegion frames(double seconds, double scale = 2)
    {
        QRegion all;
        for (double t = 0; t < seconds - 1e-9; t += 1.0 / 60) {
            time.advance(1.0 / 60);
            all += frame(scale);
        }
        return all;
    }
    static QRect onDevice(QRectF points, double scale = 2)
    {
        return QRectF(points.topLeft() * scale, points.size() * scale).toAlignedRect();
    }

    vesk::VirtualTime time;
    Tree tree{QSizeF(200, 100)};
    QImage kept;
};

Element bar(double x)
{
    return Fill(RoundedRectangle(0.5), Color::white())
        .frame(2, 4)
        .loop(LoopTarget::height(), Loop::between(4, 16, 0.4, Animation::Kind::easeInOut, true, 1.0))
        .frame(4, 20)
        .offset(x, 0);
}

// A text and a fill that rest, and two bars that bounce 60 and 70 points right of the centre.
Element restingWithBars()
{
    return ZStack({},
                  Fill(RoundedRectangle(8), Color::rgb(0.1, 0.1, 0.1)).frame(180, 60),
                  Text("Resting", Font::system(13, Weight::semibold), Color::white()).offset(-40, 0),
                  bar(60), bar(70));
}

}  // namespace

TEST_F(Damage, TheFirstFrameIsWholeAndAFrameWithoutChangeDrawsNothing)
{
    tree.setRoot(restingWithBars().opacity(1));
    tree.setShown(false);  // the bars rest too
    EXPECT_EQ(frame(), QRegion(0, 0, 400, 200));
    EXPECT_TRUE(frame().isEmpty());
    time.advance(1);
    EXPECT_TRUE(frame().isEmpty());
    EXPECT_TRUE(tree.damage(2).isEmpty());
    EXPECT_EQ(tree.damage(1), QRegion(0, 0, 200, 100)) << "another scale is drawn anew";
    EXPECT_EQ(frame(1), QRegion(0, 0, 200, 100));
    tree.setSize({150, 100});
    EXPECT_EQ(frame(1), QRegion(0, 0, 150, 100)) << "and so is another size";
}

TEST_F(Damage, BouncingBarsDamageOnlyTheirOwnPlaces)
{
    tree.setRoot(restingWithBars());
    frame();
    const QRegion all = frames(1.0);
    ASSERT_FALSE(all.isEmpty());
    // Each bar's frame (2 points wide, up to 16 high, centred at 100 + 60 and + 70) and the point
    // a leaf's ink may stray, rounded out and widened by a pixel.
    QRegion allowed;
    for (double x : {160.0, 170.0})
        allowed += onDevice(QRectF(x - 1, 50 - 8, 2, 16).adjusted(-1, -1, 1, 1)).adjusted(-2, -2, 2, 2);
    EXPECT_TRUE((all - allowed).isEmpty()) << "damage beyond the bars: " << (all - allowed).boundingRect().x();
    EXPECT_FALSE(all.intersects(onDevice(QRectF(30, 30, 100, 40)))) << "the text and most of the fill rest";
}

TEST_F(Damage, ContentThatMovesOrGoesIsRepaintedWhereItWasAndWhereItIs)
{
    vesk::Observed<int> place{0};
    tree.setRoot(Observe([&](const Env &) {
        return HStack({.spacing = 4}, Fill(Color::white()).frame(20, 20),
                      If(place.get() < 2, Element(Fill(Circle(), Color::rgb(1, 0, 0)).frame(10, 10).id(7))))
            .offset(place.get() == 1 ? 50 : 0, 0);
    }));
    frame();
    place = 1;
    time.flush();
    const QRegion moved = frame();
    EXPECT_TRUE(moved.contains(QPoint(2 * 100, 2 * 50))) << "where the fill was";
    EXPECT_TRUE(moved.contains(QPoint(2 * 150, 2 * 50))) << "where it is";
    place = 2;
    time.flush();
    frame();  // the circle is gone from its place
    withAnimation(Animation::easeInOut(0.3), [&] { place = 0; });
    time.flush();
    frames(0.5);  // slides back and fades in
}

TEST_F(Damage, ChangesUnderABlurOrShadowRepaintTheirWholeLayer)
{
    vesk::Observed<bool> wide{false};
    tree.setRoot(Observe([&](const Env &) {
        return HStack({.spacing = 30},
                      ZStack({}, Fill(Color::white()).frame(wide.get() ? 40 : 20, 20), bar(10)).blur(6),
                      Fill(RoundedRectangle(4), Color::white()).frame(wide.get() ? 30 : 20, 20).shadow(Color::black(0.8), 5, 0, 3),
                      Fill(Color::white()).frame(10, 10))
            .animation(Animation::easeInOut(0.4), wide.get());
    }));
    frame();
    wide = true;
    time.flush();
    const QRegion moving = frames(0.6);
    // The still square beside them is repainted only where the shadow's reach covers it.
    EXPECT_FALSE(moving.isEmpty());
    frames(0.5);  // the bar keeps the blur busy
}

TEST_F(Damage, TransitionsOfInsertionAndRemovalEqualFullRepaints)
{
    vesk::Observed<bool> shown{false};
    tree.setRoot(Observe([&](const Env &) {
        return VStack({.spacing = 6}, Text("Title", Font::system(15), Color::white()),
                      If(shown.get(), Element(Text("A line that arrives", Font::system(12), Color::white())
                                                  .transition(Transition::blurReplace(6).combined(Transition::scale(0.8))))),
                      Symbol(shown.get() ? "pause.fill" : "play.fill", 14).contentTransition(ContentTransition::symbolReplace));
    }));
    frame();
    for (bool to : {true, false}) {
        withAnimation(Animation::spring(0.4, 0.8), [&] { shown = to; });
        time.flush();
        frames(0.8);
    }
}

TEST_F(Damage, AKeptPictureBesideMotionIsNotDrawnAgain)
{
    int drawn = 0;
    tree.setRoot(HStack({.spacing = 20},
                        Painter(AnyValue::of(1), {},
                                [&](QPainter &p, const QRectF &r, const std::vector<double> &) {
                                    ++drawn;
                                    p.fillRect(r, QColor(255, 255, 255, 128));
                                })
                            .frame(60, 30)
                            .keptWhileStill(),
                        bar(0)));
    frame();
    frames(0.1);
    const int settled = drawn;
    const QRegion damage = frames(1);
    EXPECT_EQ(drawn, settled) << "nothing reaches the kept picture";
    EXPECT_FALSE(damage.intersects(onDevice(QRectF(58, 35, 60, 30)))) << damage.boundingRect().x() << "," << damage.boundingRect().y() << " " << damage.boundingRect().width() << "x" << damage.boundingRect().height();
}

TEST_F(Damage, MotionReachingIntoAKeptPictureRepaintsOnlyWhereItReaches)
{
    // A header whose glow spreads down over bars that bounce below it: their frames repaint the
    // part of the kept picture they reach, not all of it. A later change inside the picture
    // repaints all of it, since its text is then drawn directly again, a level apart from the
    // picture's; a look at the frame's damage before it is taken must not lose that.
    vesk::Observed<bool> bright{false};
    tree.setRoot(Observe([&](const Env &) {
        return VStack({.spacing = 0},
                      HStack({.spacing = 8}, Text("Header", Font::system(12), Color::white()), Spacer(),
                             Fill(Color::white(bright.get() ? 1 : 0.5)).frame(20, 20).shadow(Color::rgb(0.2, 0.4, 1), 8))
                          .frame(200, 30)
                          .keptWhileStill(),
                      bar(80).frame(200, 40));
    }));
    frame();
    frames(0.2);
    const QRectF text = drawnItems(tree).front().rect;
    const QRegion damage = frames(0.5);
    EXPECT_TRUE(damage.intersects(onDevice(QRectF(178, 45, 4, 5)))) << "the bars reach into the glow";
    EXPECT_FALSE(damage.intersects(onDevice(text))) << "but the header's text is not drawn again";
    bright = true;
    time.flush();
    EXPECT_TRUE(frames(1.0 / 60).contains(onDevice(text)));
    frames(0.3);
}

TEST_F(Damage, BarsBouncingAcrossAStraightEdgeOfACurvedClipRepaintOnlyTheirPlaces)
{
    // A bar bounces across the top edge of a rounded clip, its damage reaching a pixel or two past
    // that edge. On a pixel's border the edge has no pixel of its own to cut, so the frames repaint
    // the bar's place only; a quarter point lower the edge runs inside a row of pixels, the damage
    // holds part of it and the clip is repainted whole. Each frame equals a whole repaint.
    for (const double lower : {0.0, 0.25}) {
        SCOPED_TRACE(testing::Message() << "edge lowered " << lower);
        tree.setRoot(ZStack({.alignment = Alignment::top()}, Fill(Color::rgb(0.2, 0.3, 0.8)), bar(0).offset(0, -9))
                         .frame(120, 60)
                         .clipShape(RoundedRectangle(12))
                         .offset(0, lower));
        frame();
        const QRegion damage = frames(0.5);
        EXPECT_TRUE(damage.intersects(onDevice(QRectF(99, 20, 2, 2)))) << "the bar reaches the edge";
        EXPECT_EQ(damage.intersects(onDevice(QRectF(45, 70, 10, 5))), lower > 0) << "the clip's far corner";
    }
}

TEST_F(Damage, AStillMaskedLayerUnderBouncingBarsIsDrawnOnceWhateverPartOfItTheyRepaint)
{
    // The closed island's rim: a still stroke under a gradient mask, drawn into a layer, with the
    // bars in front of it. Each frame repaints a slightly different part of the layer (a bar a row
    // taller or shorter); the layer is drawn once and every frame shows it as a full repaint does.
    int drawn = 0;
    const LinearGradient fade{{{Color::black(0.3), 0}, {Color::black(), 0.5}, {Color::black(0.3), 1}},
                              UnitPoint::leading(),
                              UnitPoint::trailing()};
    tree.setRoot(ZStack({},
                        Painter(AnyValue::of(3), {},
                                [&](QPainter &p, const QRectF &r, const std::vector<double> &) {
                                    ++drawn;
                                    p.fillRect(QRectF(r.x(), r.center().y() - 1, r.width(), 2), Qt::white);
                                })
                            .frame(120, 40)
                            .mask(Fill(Rectangle(), fade)),
                        bar(0), bar(10)));
    frame();
    frames(0.1);
    const int settled = drawn;
    const QRegion damage = frames(1);
    EXPECT_EQ(drawn, settled) << "the bars' frames show the layer as it was";
    EXPECT_TRUE(damage.intersects(onDevice(QRectF(40, 49, 120, 2)))) << "their damage reaches the stroke";
    EXPECT_FALSE((QRegion(onDevice(QRectF(40, 49, 120, 2))) - damage).isEmpty()) << "but not all of it";
}

TEST_F(Damage, AHandDrawnChangeOrANewRootRepaintsEverything)
{
    vesk::Observed<double> v{0};
    tree.setRoot(Observe([&](const Env &) {
        return HStack({}, Painter(AnyValue::of(2), {v.get()}, [](QPainter &p, const QRectF &r, const std::vector<double> &d) {
                   p.fillRect(QRectF(r.x() - 20 + d[0], r.y(), 10, 10), Qt::white);  // beyond its own frame
               }).frame(30, 30),
               Fill(Color::white()).frame(10, 10));
    }));
    frame();
    v = 5;
    time.flush();
    EXPECT_EQ(frame(), QRegion(0, 0, 400, 200)) << "a painter may draw anywhere";
    EXPECT_TRUE(frame().isEmpty());
    tree.setRoot(Text("Another root"));
    EXPECT_EQ(frame(), QRegion(0, 0, 400, 200));
}

TEST_F(Damage, AHandDrawnChangeThatSaysWhereItDrawsRepaintsThereAlone)
{
    // A painter that draws past its frame by a reach it states, as a shadow does: a change repaints
    // where it drew and where it draws, and the pixels equal a full repaint.
    vesk::Observed<double> reach{4};
    tree.setRoot(Observe([&](const Env &) {
        return HStack({}, Painter(
                              AnyValue::of(4), {reach.get()},
                              [](QPainter &p, const QRectF &r, const std::vector<double> &d) {
                                  p.fillRect(r.adjusted(-d[0], -d[0], d[0], d[0] + 3), QColor(0, 0, 0, 160));
                              },
                              std::nullopt,
                              [](const QRectF &r, const std::vector<double> &d) {
                                  return r.adjusted(-d[0], -d[0], d[0], d[0] + 3);
                              })
                              .frame(30, 20),
                          Fill(Color::white()).frame(10, 10));
    }));
    frame();
    reach = 12;
    time.flush();
    // The painter sits at (76, 40) in the 200 x 100 tree: 30 x 20 points, grown by 12 (15 below).
    const QRegion grown = frame();
    EXPECT_FALSE(grown.isEmpty());
    const QRect drawn = onDevice(QRectF(76 - 12, 40 - 12, 30 + 24, 20 + 27)).adjusted(-4, -4, 4, 4);
    EXPECT_TRUE((grown - QRegion(drawn)).isEmpty()) << grown.boundingRect().x() << "," << grown.boundingRect().y() << " "
                                                    << grown.boundingRect().width() << "x" << grown.boundingRect().height();
    EXPECT_TRUE(grown.contains(onDevice(QRectF(76 - 12, 40 - 12, 30 + 24, 20 + 27)))) << "all of its new drawing";
    reach = 2;
    time.flush();
    const QRegion shrunk = frame();
    EXPECT_TRUE(shrunk.contains(onDevice(QRectF(76 - 12, 40 - 12, 30 + 24, 20 + 27)))) << "where it drew before";
    EXPECT_TRUE((shrunk - QRegion(drawn)).isEmpty());
    EXPECT_TRUE(frame().isEmpty());
}

TEST_F(Damage, ClippedAndScaledContentIsBoundedWhereItShows)
{
    // A marquee's run: a long text moving under a clip damages the clip, not the text's length.
    tree.setRoot(Text("A rather long line that runs past the edge of its window", Font::system(12), Color::white())
                     .fixedSize()
                     .loop(LoopTarget::offsetX(), Loop::between(0, -120, 3, Animation::Kind::linear, false, 1.0))
                     .frame(80, 20, Alignment::leading())
                     .clipped()
                     .scaleEffect(1.5));
    frame();
    const QRegion damage = frames(0.5);
    // The 80 x 20 clip at the centre, scaled by 1.5 about it: 120 x 30 points.
    const QRect clip = onDevice(QRectF(100 - 60, 50 - 15, 120, 30)).adjusted(-6, -6, 6, 6);
    EXPECT_TRUE((damage - QRegion(clip)).isEmpty()) << damage.boundingRect().x() << "," << damage.boundingRect().y() << " " << damage.boundingRect().width() << "x" << damage.boundingRect().height();
    EXPECT_TRUE(damage.intersects(clip));
}

TEST_F(Damage, ACurvedClipIsRepaintedWholeOnlyWhereTheDamageHoldsPartOfItsEdge)
{
    // A capsule 180 x 60.5 points (10,19.75 to 190,80.25, so that its long edges cross pixels; its
    // right end turns about 159.75,50 at a radius of 30.25) clips a dark fill, a bar inside its
    // right end and a speck in its top right corner, clear of the curve: the box around their
    // damage crosses the curve, no rectangle of it does.
    const auto speck = [](double x, double y) {
        return Fill(Rectangle(), Color::white())
            .frame(2, 2)
            .loop(LoopTarget::height(), Loop::between(1, 3, 0.4, Animation::Kind::easeInOut, true, 1.0))
            .offset(x, y);
    };
    tree.setRoot(ZStack({}, Fill(Rectangle(), Color::rgb(0.1, 0.1, 0.1)).frame(180, 60.5), bar(60), speck(88, -27))
                     .clipShape(Capsule()));
    frame();
    const QRegion inside = frames(0.5);
    EXPECT_TRUE(inside.intersects(onDevice(QRectF(158, 44, 4, 12)))) << "the bar";
    EXPECT_TRUE(inside.intersects(onDevice(QRectF(187, 22, 2, 2)))) << "the speck";
    EXPECT_FALSE(inside.intersects(onDevice(QRectF(20, 30, 120, 40)))) << "the rest of the capsule is not repainted";

    // A speck bouncing across the capsule's bottom edge repaints all of it, every frame.
    tree.setRoot(ZStack({}, Fill(Rectangle(), Color::rgb(0.1, 0.1, 0.1)).frame(180, 60.5), speck(0, 29.3))
                     .clipShape(Capsule()));
    frame();
    for (int i = 0; i < 6; ++i) {
        time.advance(1.0 / 60);
        EXPECT_TRUE((QRegion(onDevice(QRectF(10, 19.75, 180, 60.5))) - frame()).isEmpty());
    }
}

TEST_F(Damage, AStillPartThatChangesLaterAndAFadedOutPartThatLoopsEqualFullRepaints)
{
    // While the bars bounce, the resting parts are not looked into again; a faded-out group whose
    // own bar loops draws nothing and adds no damage. Each must still be repainted once it changes.
    vesk::Observed<double> shade{0.2};
    vesk::Observed<double> faded{0};
    tree.setRoot(Observe([&](const Env &) {
        return HStack({.spacing = 10}, Fill(RoundedRectangle(6), Color::rgb(shade.get(), 0.3, 0.3)).frame(40, 40),
                      ZStack({}, Fill(Color::white()).frame(30, 30), bar(0)).opacity(faded.get()), bar(0));
    }));
    frame();
    // 40 + 10 + 30 + 10 + 4 points wide, centred: the fill at 53, the group at 103, the bar at 143.
    const QRect hiddenGroup = onDevice(QRectF(103, 35, 30, 30));
    EXPECT_FALSE(frames(0.5).intersects(hiddenGroup)) << "the faded-out group draws nothing";
    shade = 0.8;
    time.flush();
    EXPECT_TRUE(frame().contains(onDevice(QRectF(73, 50, 1, 1)).center())) << "the still fill changed";
    frames(0.2);
    faded = 1;
    time.flush();
    EXPECT_TRUE(frame().intersects(hiddenGroup)) << "the group shows";
    EXPECT_TRUE(frames(0.5).intersects(hiddenGroup)) << "and its bar bounces";
    faded = 0;
    time.flush();
    frame();
    frames(0.3);
}

TEST_F(Damage, FramesOfLoopsAloneLookAtTheLoopsAndFindWhatTheWholeTreeGives)
{
    // Bars beside a blurred square whose layer they reach, under a clip, an offset and a scale;
    // a faded-out group with a bar of its own; a fill that slides once and comes to rest.
    vesk::Observed<bool> slid{false};
    tree.setRoot(Observe([&](const Env &) {
        return HStack({.spacing = 4}, Fill(Color::white()).frame(12, 12).blur(4), bar(0), bar(6),
                      ZStack({}, Fill(Color::white()).frame(20, 20), bar(0)).opacity(0),
                      Fill(Color::rgb(0.5, 0.5, 0.5)).frame(10, 10).offset(slid.get() ? 20 : 0, 0))
            .frame(120, 40)
            .clipped()
            .offset(5, 3)
            .scaleEffect(1.2);
    }));
    frame();
    frames(1.1);  // the bars start at 1 s
    EXPECT_TRUE(tree.lastDamageWalkedLoopsOnly()) << "once only loops move";
    const QRegion bouncing = frames(0.5);
    // The square's blur reaches the first bar, so its layer is made whole: 65 to 80 points
    // across after the scale, and 14 points of blur either side.
    EXPECT_TRUE(bouncing.contains(QPoint(2 * 58, 2 * 53))) << "the far side of the blurred square";

    withAnimation(Animation::easeInOut(0.2), [&] { slid = true; });
    time.flush();
    frame();
    EXPECT_FALSE(tree.lastDamageWalkedLoopsOnly()) << "the slide is walked";
    frames(0.4);  // the slide ends: the frame after its end still looks at what it moved
    EXPECT_TRUE(tree.lastDamageWalkedLoopsOnly()) << "and loops alone are again";

    // Stopped, the loops draw where they stopped (a picture of a hidden tree draws them where the
    // clock puts them, so the kept pixels are not compared here).
    tree.setShown(false);
    const QRegion whole = tree.damage(2);
    EXPECT_EQ(tree.paintChanges(kept, 2), whole);
    EXPECT_FALSE(tree.lastDamageWalkedLoopsOnly());
    time.advance(0.2);
    EXPECT_TRUE(tree.paintChanges(kept, 2).isEmpty()) << "stopped loops draw nothing new";
    tree.setShown(true);
    EXPECT_FALSE(frames(0.2).isEmpty());
}

TEST_F(Damage, LoopsInATranslucentGroupAreWalkedWithTheirLayer)
{
    // A group faded to a half is drawn through a layer: its bars' damage makes all of it again,
    // which only the whole walk knows, so these frames never look at the loops alone.
    tree.setRoot(HStack({.spacing = 6}, ZStack({}, Fill(Color::white()).frame(20, 20), bar(0)).opacity(0.5), bar(0)));
    frame();
    frames(0.3);
    EXPECT_FALSE(tree.lastDamageWalkedLoopsOnly());
}

TEST_F(Damage, ATextWhoseFrameGrowsIsRepaintedWhereItsLineIsDrawn)
{
    // The line is shaped for the size layout gives it, so while its frame grows there from a small
    // font's it reaches well past the frame on screen (below, above and to the right).
    vesk::Observed<bool> large{false};
    tree.setRoot(Observe([&](const Env &) {
        return HStack({.spacing = 4}, Fill(Color::white()).frame(10, 10),
                      Text("Now playing", Font::system(large.get() ? 26 : 6, Weight::semibold), Color::white()))
            .animation(Animation::easeInOut(0.5), large.get());
    }));
    frame();
    large = true;
    time.flush();
    frames(0.6);
    large = false;
    time.flush();
    frames(0.6);
}

TEST_F(Damage, AFadedOutPartUnderABlurSpreadsNothing)
{
    // What is faded out draws nothing now and drew nothing before: the blur around it is not made
    // again for it at every frame, by a walk of the whole tree any more than by one of the loops.
    tree.setRoot(HStack({.spacing = 40},
                        ZStack({}, Fill(Color::white()).frame(20, 20), Fill(Color::white()).frame(10, 10).opacity(0)).blur(3),
                        bar(0)));
    frame();
    frames(1.1);  // the bar starts at 1 s
    const QRegion bouncing = frames(0.5);
    EXPECT_FALSE(bouncing.isEmpty());
    EXPECT_FALSE(bouncing.intersects(onDevice(QRectF(58, 40, 20, 20)))) << "the blurred square";
}

TEST_F(Damage, AStrokeOfAShapeFlattenedToALineIsDrawnAndRepainted)
{
    // A rule drawn as a stroked rectangle of no height: its frame holds no area, its pen does.
    vesk::Observed<double> x{0};
    tree.setRoot(Observe([&](const Env &) {
        return HStack({.spacing = 4}, Fill(Color::white()).frame(10, 10),
                      Stroke(Rectangle(), Color::white(), {.width = 2, .join = Qt::RoundJoin}).frame(40, 0).offset(x.get(), 0));
    }));
    frame();
    EXPECT_GT(qAlpha(kept.pixel(onDevice(QRectF(110, 50, 1, 1)).topLeft())), 0) << "the rule is drawn";
    x = 20;
    time.flush();
    frame();
}

TEST_F(Damage, AShadowDrawnAroundRunningLoopsIsNotShownAgainOnceTheyStop)
{
    // Each checked frame also renders the picture, with the bar where the clock puts it; hidden,
    // the bar rests at its laid-out height, and so must its shadow.
    const auto scene = [] {
        return HStack({.spacing = 10}, Fill(Color::white()).frame(20, 20), bar(0)).shadow(Color::black(0.8), 3, 0, 2);
    };
    tree.setRoot(scene());
    frame();
    frames(1.2);  // the bar bounces from 1 s
    tree.setShown(false);
    time.advance(1.0 / 60);
    tree.paintChanges(kept, 2);
    Tree still{QSizeF(200, 100)};
    still.setRoot(scene());
    still.setShown(false);
    QImage whole;
    still.paintChanges(whole, 2);
    const Difference d = difference(kept, whole);
    EXPECT_EQ(d.largest, 0) << d.pixels << " pixels, at " << d.at.x() << "," << d.at.y();
}

TEST_F(Damage, ABlurWhoseContentGoesClearsItsWholeHalo)
{
    // The blur spreads nothing once its fading content is gone, but what it spread must go too,
    // all of it, not only where the content itself drew.
    vesk::Observed<bool> shown{true};
    tree.setRoot(Observe([&](const Env &) {
        return HStack({.spacing = 20},
                      If(shown.get(), Element(Stroke(RoundedRectangle(4), Color::white(), {.width = 1}).frame(3.25, 28.5)))
                          .blur(3.5)
                          .frame(43.5, 8.5),
                      Fill(Color::white()).frame(10, 10));
    }));
    frame(1.5);
    withAnimation(Animation::spring(0.3, 0.8), [&] { shown = false; });
    time.flush();
    frames(2.0 / 60, 1.5);
    time.advance(0.35);  // the next frame comes after the fade has ended
    frame(1.5);
}

TEST_F(Damage, APictureOfAHiddenTreeChangesNotTheDamageOfItsNextFrame)
{
    // A picture of a hidden tree draws its loops where the clock puts them; the kept subtree
    // around them must not take that motion for its own.
    tree.setRoot(HStack({.spacing = 10}, Fill(Color::white()).frame(20, 20), bar(0)).keptWhileStill());
    frame();
    frames(1.2);
    tree.setShown(false);
    for (int i = 0; i < 3; ++i) {
        time.advance(1.0 / 60);
        const QRegion shown = tree.damage(2);
        tree.render(2);
        EXPECT_EQ(tree.paintChanges(kept, 2), shown) << "frame " << i;
    }
}

TEST_F(Damage, APictureOnAHalfDevicePixelIsDrawnOnOnePixelWhereverARepaintCutsAcrossIt)
{
    // The symbols rest on a half device pixel (54.25 points at scale 2) while the text above them
    // shrinks: the repaints cut across the calendar, and a position carried through a repaint's
    // transforms must land the picture on the pixel a whole repaint gives.
    vesk::Observed<bool> small{false};
    tree.setSize(QSizeF(137.75, 104.25));
    tree.setRoot(Observe([&](const Env &) {
        return ZStack({.spacing = 0},
                      Text("12:45", Font::system(small.get() ? 0.17 : 8.8, Weight::semibold), Color::rgb(0.2, 0.8, 0.3)),
                      HStack({.alignment = Alignment::top(), .spacing = 5},
                             Symbol("calendar", 14.25, Weight::semibold, Color{1, 0.8, 0.1, 0.6}),
                             Symbol("arrow.clockwise", 10, Weight::semibold, Color{1, 0.8, 0.1, 0.6})))
            .animation(Animation::easeInOut(0.3), small.get());
    }));
    frame();
    small = true;
    time.flush();
    frames(0.4);
}

TEST_F(Damage, ARectangularClipOnAHalfDevicePixelCutsThereHoweverItsPlaceIsReached)
{
    // A clip 1.45 points high 10.05 points down ends on a half pixel at scale 1; reached through
    // offsets of 10, 0.01 and 0.04 its edge comes out a hair above the half, and the row it half
    // covers must be kept all the same (so a repaint, whose transforms carry the edge exactly to
    // the half, and a whole render draw it alike).
    const auto clippedAt = [](const std::function<Element(Element)> &place) {
        Tree t(QSizeF(40, 40));
        t.setRoot(place(Fill(Color::white())
                            .frame(30, 30, Alignment::topLeading())
                            .frame(20, 1.45, Alignment::topLeading())
                            .clipped())
                      .frame(40, 40, Alignment::topLeading()));
        return t.render(1);
    };
    const QImage once = clippedAt([](Element e) { return e.offset(0, 10.05); });
    const QImage inSteps = clippedAt([](Element e) { return e.offset(0, 0.04).offset(0, 0.01).offset(0, 10); });
    EXPECT_EQ(qAlpha(once.pixel(5, 11)), 255) << "the row the clip half covers is kept";
    EXPECT_EQ(qAlpha(once.pixel(5, 12)), 0);
    const Difference d = difference(once, inSteps);
    EXPECT_EQ(d.largest, 0) << "at " << d.at.x() << "," << d.at.y();
}

TEST_F(Damage, TextUnderAMaskThatARepaintCutsAcrossIsDrawnAsAWholeRepaintDrawsIt)
{
    // A bar bouncing across a line under a fading mask repaints strips of the masked layer; the
    // glyphs a strip's edge cuts must come out as a whole repaint draws them, wherever the line
    // lies on the device and wherever the strip cuts it.
    vesk::Observed<int> place{0};
    vesk::Observed<int> across{0};
    tree.setSize(QSizeF(120, 30));
    tree.setRoot(Observe([&](const Env &) {
        return ZStack({}, Text("Now playing", Font::system(13.25, Weight::semibold), Color::white()),
                      bar(across.get()))
            .mask(Fill(Rectangle(), LinearGradient{{{Color::white(), 0}, {Color{1, 1, 1, 0.3}, 1}}}))
            .offset(place.get() / 64.0, 0);
    }));
    frame(1);
    for (int p = 0; p < 64; ++p) {
        place = p;
        for (int x = -40; x <= 40; x += 5) {
            across = x;
            time.flush();
            time.advance(1.0 / 60);
            frame(1);
        }
    }
}

TEST_F(Damage, AKeptPictureIsShownOnceAFadedOutPartInsideItStopsMoving)
{
    // Only a faded-out part moves inside the kept subtree: the frames walk nothing that draws,
    // and once it stops, frames in which nothing changes walk no further than the loops (here
    // none). The picture the subtree then turns into must be found all the same.
    vesk::Observed<bool> wide{false};
    tree.setRoot(Observe([&](const Env &) {
        return HStack({.spacing = 6}, Fill(Color::white()).frame(20, 20),
                      Fill(Color::rgb(1, 0, 0)).frame(20, 10).offset(wide.get() ? 10 : 0, 0).opacity(0))
            .keptWhileStill();
    }));
    frame();
    frames(0.1);
    withAnimation(Animation::easeInOut(0.2), [&] { wide = true; });
    time.flush();
    frames(0.5);
}

TEST_F(Damage, ANodeIsDrawnAtTheSameTransformWhetherOrNotTheSiblingsBeforeItAreRepainted)
{
    // Siblings far to the right of a hand-drawn part are left out of a repaint of it and drawn in a
    // whole render. Moving the painter to each of them and back again is off in the last bits,
    // which puts a glyph drawn next on the other side of a subpixel step now and then: the part
    // must be drawn at exactly the transform of a whole render however many siblings came first.
    vesk::Observed<double> shade{0.5};
    std::vector<QTransform> seen;
    tree.setRoot(Observe([&](const Env &) {
        Elements far;
        for (int i = 0; i < 4; ++i)
            far.push_back(Fill(Color::white()).frame(3.1, 3).offset(0.1 * i, 0.3));
        return ZStack({.alignment = Alignment::topLeading()}, HStack({.spacing = 13.3}, far).offset(120.3, 80.7),
                      Painter(
                          AnyValue::of(1), {shade.get()},
                          [&seen](QPainter &p, const QRectF &r, const std::vector<double> &d) {
                              seen.push_back(p.worldTransform());
                              p.fillRect(r, QColor::fromRgbF(1, 1, 1, float(d[0])));
                          },
                          std::nullopt, [](const QRectF &r, const std::vector<double> &) { return r; })
                          .frame(10, 10)
                          .offset(20.3, 10.9))
            .offset(0.3, 0.7)
            .frame(200, 100, Alignment::topLeading());
    }));
    frame();
    shade = 0.75;
    time.flush();
    seen.clear();
    const QRegion repainted = frame();
    EXPECT_FALSE(repainted.intersects(onDevice(QRectF(130, 70, 70, 30)))) << "the siblings are not repainted";
    ASSERT_EQ(seen.size(), 2u) << "drawn by the repaint and by the render it is compared with";
    EXPECT_TRUE(seen[0] == seen[1]) << QString::asprintf("repainted at %.17g,%.17g, rendered at %.17g,%.17g",
                                                         seen[0].dx(), seen[0].dy(), seen[1].dx(), seen[1].dy())
                                           .toStdString();
}

TEST_F(Damage, TextTurnedInPerspectiveThatHoldsStillIsDrawnAlikeWhateverTextWasDrawnBeforeIt)
{
    // Turned in perspective, text is filled from its glyphs' outlines. The line beside it moves by
    // fractions of a pixel, so it is drawn on other subpixel steps frame after frame, while the
    // turned text holds still and is not repainted: a whole render must draw it as it was drawn.
    vesk::Observed<double> shift{0};
    tree.setRoot(Observe([&](const Env &) {
        return HStack({.spacing = 20},
                      Text("Resting", Font::system(13.5, Weight::semibold), Color::white())
                          .rotation3D(20, UnitPoint::center(), 1),
                      Text("Wg 12:45", Font::system(11, Weight::semibold), Color::white()).offset(shift.get(), 0));
    }));
    frame(1);
    for (const double x : {0.1, 0.37, 0.61, 0.85, 1.2}) {
        shift = x;
        time.flush();
        const QRegion repainted = frame(1);
        EXPECT_FALSE(repainted.isEmpty());
        EXPECT_FALSE(repainted.intersects(QRect(50, 46, 30, 6))) << "the turned text is not repainted";
    }
}

TEST_F(Damage, AFadeInFromNothingThatEndsBetweenTwoFramesIsRepainted)
{
    // The fade starts at nothing, so the frame that sees it begin finds the part hidden as it was;
    // it ends before the next frame, which finds nothing changed and nothing moving. The part must
    // be drawn there all the same.
    vesk::Observed<double> fade{0};
    tree.setRoot(Observe([&](const Env &) {
        return ZStack({}, Symbol("calendar", 14, Weight::semibold, Color::white()).opacity(fade.get()),
                      Text("Wg", Font::system(14.25, Weight::semibold), Color::white()));
    }));
    frame();
    withAnimation(Animation::easeInOut(0.2), [&] { fade = 0.5; });
    time.flush();
    frame();
    time.advance(0.4);
    EXPECT_FALSE(frame().isEmpty());
}

TEST_F(Damage, AStrokeThinnerThanADevicePixelIsRepaintedAsAWholeRepaintDrawsIt)
{
    // Pens no wider than a device pixel around tight curves: a circle under two device pixels
    // across at scale 2 (half a point is a pixel there), a small capsule at scale 1. Each in turn
    // moves a point sideways, so the frame repaints one rectangle around it, under that clip.
    vesk::Observed<double> circleX{-50.5}, capsuleX{20};
    tree.setRoot(Observe([&](const Env &) {
        return ZStack({}, Fill(Color::rgb(0.2, 0.4, 1.0)).frame(30, 30).offset(60, 0),
                      Stroke(Circle(), Color::rgb(0.2, 0.8, 0.3), {.width = 0.499, .cap = Qt::RoundCap, .join = Qt::RoundJoin})
                          .frame(8.5, 0.954115)
                          .offset(circleX.get(), -25.753),
                      Stroke(Capsule(), Color::rgb(0.2, 0.4, 1.0), {.width = 0.4, .cap = Qt::RoundCap, .join = Qt::RoundJoin})
                          .frame(7.3, 2.2)
                          .offset(capsuleX.get(), 10.35));
    }));
    for (const auto &[scale, x] : {std::pair{2.0, &circleX}, std::pair{1.0, &capsuleX}}) {
        frame(scale);
        *x = x->peek() + 1;
        time.flush();
        EXPECT_EQ(frame(scale).rectCount(), 1) << "one rectangle around the stroke is repainted";
    }
    EXPECT_GT(qAlpha(kept.pixel(onDevice(QRectF(100 + circleX.peek(), 24.25, 0.1, 0.1), 1).topLeft())), 0)
        << "the circle is drawn";
}
