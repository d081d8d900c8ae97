// Random trees against full repaints: every frame a kept picture repainted where the damage says
// must equal the tree rendered whole, and the damage a frame takes (a walk of the loops alone,
// where it may) must equal what a walk of the whole tree finds. Hand-made scenes prove what their
// authors thought of; seeded random trees of every effect, changed at random over frames, find the
// rest.
//
// Every run follows seeds 1 to 300, the seeds that once found a fault (`remembered`), and a fresh
// range of 20 seeds drawn at random and printed, so that each run looks somewhere new; a fresh
// seed that fails joins `remembered` once its fault is mended. To follow others instead:
//   VESK_TREE_SEED=n              that one tree alone;
//   VESK_TREE_FIRST=a VESK_TREE_LAST=b   seeds a to b (either may be left out: 1 and 300);
//   VESK_TREE_FRESH=n             n fresh seeds instead of 20 (0: none);
//   VESK_TREE_PICTURES=1          also saves the first differing frame's pictures in /tmp.
#include "ImageDifferenceSupport.h"
#include "Kit/Kit.h"

#include "Base/VirtualTime.h"

#include <QRegion>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace kit;

namespace {

using kit::test::difference;
using kit::test::Difference;

// Numbers from the seed alone, the same with every standard library.
class Dice {
public:
    explicit Dice(uint32_t seed) : engine_(seed) {}
    double unit() { return double(engine_()) / 4294967296.0; }
    double between(double a, double b) { return a + (b - a) * unit(); }
    int below(int n) { return int(unit() * n); }
    bool chance(double p) { return unit() < p; }
    // A pleasant number in [a, b], on quarter points half the time (layout often lands there).
    double length(double a, double b) { return chance(0.5) ? std::round(between(a, b) * 4) / 4 : between(a, b); }

private:
    std::mt19937 engine_;
};

// The kinds a generated node may be.
enum class Kind {
    fill, stroke, text, symbol,                                          // leaves
    zstack, hstack, vstack,                                              // containers
    frame, padding, offset, scale, rotation, opacity, blur, shadow,      // wrappers
    mask, clip, kept, heightLoop, offsetLoop, fadeLoop, transitioned,
};
constexpr int leafKinds = 4;
constexpr int containerKinds = 3;
constexpr int wrapperKinds = 15;

const char *nameOf(Kind k)
{
    static const char *names[] = {"fill", "stroke", "text", "symbol", "zstack", "hstack", "vstack", "frame",
                                  "padding", "offset", "scale", "rotation", "opacity", "blur", "shadow", "mask",
                                  "clip", "kept", "heightLoop", "offsetLoop", "fadeLoop", "transitioned"};
    return names[int(k)];
}

// A generated node: its kind, the numbers its description is made from (changed at random from
// frame to frame) and whether it is there at all (a child that comes and goes).
struct Gen {
    Kind kind = Kind::fill;
    std::vector<double> p;
    bool present = true;
    std::vector<std::unique_ptr<Gen>> children;
};

const QString words[] = {QStringLiteral("Resting"), QStringLiteral("Now playing"), QStringLiteral("12:45"),
                         QStringLiteral("Wg")};
const QString symbols[] = {QStringLiteral("play.fill"), QStringLiteral("bell.fill"), QStringLiteral("calendar"),
                           QStringLiteral("arrow.clockwise")};

Color colorOf(double v)
{
    const int i = int(v * 6) % 6;
    static const Color colors[] = {Color::white(), Color::rgb(0.9, 0.2, 0.2), Color::rgb(0.2, 0.8, 0.3),
                                   Color::rgb(0.2, 0.4, 1.0), Color{1, 0.8, 0.1, 0.6}, Color::rgb(0.1, 0.1, 0.1)};
    return colors[i];
}

AnyShape shapeOf(double v)
{
    switch (int(v * 4) % 4) {
    case 0: return Rectangle();
    case 1: return RoundedRectangle(4);
    case 2: return Capsule();
    default: return Circle();
    }
}

// Fresh numbers for a node of `kind`.
std::vector<double> numbersFor(Kind kind, Dice &dice)
{
    switch (kind) {
    case Kind::fill:
    case Kind::stroke:
        return {dice.unit(), dice.unit(), dice.length(2, 40), dice.length(2, 30), dice.length(0.5, 3)};
    case Kind::text:
    case Kind::symbol:
        return {dice.unit(), dice.unit(), dice.length(8, 16)};
    case Kind::zstack:
    case Kind::hstack:
    case Kind::vstack:
        return {dice.length(0, 8), dice.unit()};
    case Kind::frame:
        return {dice.length(4, 60), dice.length(4, 50), dice.unit()};
    case Kind::padding:
        return {dice.length(-3, 8)};
    case Kind::offset:
        return {dice.length(-20, 20), dice.length(-15, 15)};
    case Kind::scale:
        return {dice.chance(0.2) ? 1.0 : dice.between(0.3, 2.2), dice.unit()};
    case Kind::rotation:
        return {dice.between(-70, 70), dice.between(0, 1.5)};
    case Kind::opacity:
        return {dice.chance(0.2) ? 1.0 : dice.chance(0.1) ? 0.0 : dice.unit()};
    case Kind::blur:
        return {dice.chance(0.15) ? 0.0 : dice.between(0.2, 6)};
    case Kind::shadow:
        return {dice.between(0, 5), dice.length(-4, 4), dice.length(-4, 4), dice.between(0.2, 1)};
    case Kind::mask:
        return {dice.unit(), dice.unit()};
    case Kind::clip:
        return {dice.unit()};
    case Kind::kept:
        return {dice.chance(0.85) ? 1.0 : 0.0};
    case Kind::heightLoop:
        return {dice.length(2, 10), dice.length(10, 30), dice.between(0.2, 0.8), dice.unit()};
    case Kind::offsetLoop:
        return {dice.length(-10, 0), dice.length(0, 10), dice.between(0.3, 1.5), dice.unit()};
    case Kind::fadeLoop:
        return {dice.between(0, 0.5), dice.between(0.5, 1), dice.between(0.3, 1.2), dice.unit()};
    case Kind::transitioned:
        return {dice.unit()};
    }
    return {};
}

std::unique_ptr<Gen> generate(Dice &dice, int depth)
{
    auto g = std::make_unique<Gen>();
    const bool leaf = depth <= 0 || dice.chance(depth > 3 ? 0.15 : 0.35);
    if (leaf) {
        g->kind = Kind(dice.below(leafKinds));
    } else if (dice.chance(0.3)) {
        g->kind = Kind(leafKinds + dice.below(containerKinds));
        const int n = 1 + dice.below(3);
        for (int i = 0; i < n; ++i)
            g->children.push_back(generate(dice, depth - 1));
    } else {
        g->kind = Kind(leafKinds + containerKinds + dice.below(wrapperKinds));
        g->children.push_back(generate(dice, depth - 1));
        if (g->kind == Kind::mask)
            g->children.push_back(generate(dice, 1));
    }
    g->p = numbersFor(g->kind, dice);
    return g;
}

void collect(Gen &g, std::vector<Gen *> &all)
{
    all.push_back(&g);
    for (auto &c : g.children)
        collect(*c, all);
}

Element describe(const Gen &g);

Elements describeChildren(const Gen &g)
{
    Elements out;
    for (const auto &c : g.children)
        out.push_back(c->present ? describe(*c) : Element());
    return out;
}

Element describe(const Gen &g)
{
    const auto &p = g.p;
    const auto child = [&]() { return g.children.front()->present ? describe(*g.children.front()) : Element(); };
    switch (g.kind) {
    case Kind::fill: {
        Paint paint = colorOf(p[0]);
        if (p[1] > 0.8)
            paint = LinearGradient{{{Color::white(), 0}, {Color{0.2, 0.4, 1, 0.3}, 1}}};
        return Fill(shapeOf(p[1]), paint).frame(p[2], p[3]);
    }
    case Kind::stroke:
        return Stroke(shapeOf(p[1]), colorOf(p[0]), {.width = p[4], .cap = Qt::RoundCap, .join = Qt::RoundJoin})
            .frame(p[2], p[3]);
    case Kind::text:
        return Text(words[int(p[1] * 4) % 4], Font::system(p[2], Weight::semibold), colorOf(p[0]));
    case Kind::symbol:
        return Symbol(symbols[int(p[1] * 4) % 4], p[2], Weight::semibold, colorOf(p[0]));
    case Kind::zstack:
        return ZStack({.spacing = p[0]}, describeChildren(g));
    case Kind::hstack:
        return HStack({.alignment = p[1] < 0.5 ? Alignment::top() : Alignment::center(), .spacing = p[0]},
                      describeChildren(g));
    case Kind::vstack:
        return VStack({.alignment = p[1] < 0.5 ? Alignment::leading() : Alignment::center(), .spacing = p[0]},
                      describeChildren(g));
    case Kind::frame:
        return child().frame(p[0], p[1], p[2] < 0.5 ? Alignment::center() : Alignment::topLeading());
    case Kind::padding:
        return child().padding(p[0]);
    case Kind::offset:
        return child().offset(p[0], p[1]);
    case Kind::scale:
        return child().scaleEffect(p[0], p[1] < 0.5 ? UnitPoint::center() : UnitPoint::topLeading());
    case Kind::rotation:
        return child().rotation3D(p[0], UnitPoint::center(), p[1]);
    case Kind::opacity:
        return child().opacity(p[0]);
    case Kind::blur:
        return child().blur(p[0]);
    case Kind::shadow:
        return child().shadow(Color{0, 0, 0, p[3]}, p[0], p[1], p[2]);
    case Kind::mask: {
        const Element mask = g.children[1]->present ? describe(*g.children[1]) : Element();
        return child().mask(p[0] < 0.5 ? mask
                                       : Fill(Rectangle(), LinearGradient{{{Color::white(), 0}, {Color{1, 1, 1, 0}, 1}},
                                                                          UnitPoint::leading(), UnitPoint::trailing()}),
                            p[1] < 0.5 ? Alignment::center() : Alignment::topLeading());
    }
    case Kind::clip:
        return p[0] < 0.5 ? child().clipped() : child().clipShape(Capsule());
    case Kind::kept:
        return child().keptWhileStill(p[0] > 0.5);
    case Kind::heightLoop:
        return child().loop(LoopTarget::height(), Loop::between(p[0], p[1], p[2], Animation::Kind::easeInOut, true, p[3]));
    case Kind::offsetLoop:
        return child().loop(LoopTarget::offsetX(), Loop::between(p[0], p[1], p[2], Animation::Kind::linear, true, p[3]));
    case Kind::fadeLoop:
        return child().loop(LoopTarget::opacity(), Loop::between(p[0], p[1], p[2], Animation::Kind::easeInOut, true, p[3]));
    case Kind::transitioned: {
        const Transition t = p[0] < 0.25   ? Transition::opacity()
                             : p[0] < 0.5  ? Transition::scale(0.5)
                             : p[0] < 0.75 ? Transition::blurReplace(4)
                                           : Transition::offset(0, 12).combined(Transition::opacity());
        return child().transition(t);
    }
    }
    return Element();
}

std::string shapeText(const Gen &g)
{
    std::ostringstream out;
    out << nameOf(g.kind);
    if (!g.children.empty()) {
        out << "(";
        for (size_t i = 0; i < g.children.size(); ++i)
            out << (i ? " " : "") << shapeText(*g.children[i]);
        out << ")";
    }
    return out.str();
}

// The nodes whose drawing the last frame recorded over device pixel `at`, outermost first: where in
// the tree a difference lies.
std::string nodesAt(const Node &node, QPoint at, int depth = 0)
{
    const QRectF &device = node.drawn.device;
    if (!node.drawn.known || !device.adjusted(-1, -1, 1, 1).contains(QPointF(at) + QPointF(0.5, 0.5)))
        return {};
    std::string out = std::string(size_t(depth) * 2, ' ') + node.spec().kind() + "\n";
    for (const auto &c : node.children())
        out += nodesAt(*c, at, depth + 1);
    return out;
}

// Qt draws a few things a level or two otherwise when the repainted region's edge cuts across
// them than when it holds them whole (a hairline stroke or one scaled below a pixel, a glyph's
// edge, a gradient under a mask): that much, and no more, a repaint of part of the picture may
// differ by.
constexpr int tolerance = 4;

// One random tree followed over frames. Returns what differed first ("" when nothing did).
std::string follow(uint32_t seed, int frames)
{
    vesk::VirtualTime time;
    Dice dice(seed);
    const double scale = dice.chance(0.5) ? 2 : dice.chance(0.5) ? 1 : 1.5;
    Tree tree(QSizeF(dice.length(60, 160), dice.length(40, 110)));
    Gen root;
    root.kind = Kind::zstack;
    root.p = numbersFor(Kind::zstack, dice);
    const int n = 1 + dice.below(3);
    for (int i = 0; i < n; ++i)
        root.children.push_back(generate(dice, 2 + dice.below(5)));
    std::vector<Gen *> all;
    collect(root, all);

    tree.setRoot(describe(root));
    QImage kept;
    for (int f = 0; f < frames; ++f) {
        // Changes at random: some animated, some at once, now and then a child coming or going.
        if (f > 0 && dice.chance(0.45)) {
            const int changes = 1 + dice.below(3);
            for (int c = 0; c < changes; ++c) {
                Gen &g = *all[size_t(dice.below(int(all.size())))];
                if (&g != &root && dice.chance(0.2)) {
                    g.present = !g.present;
                } else {
                    const std::vector<double> fresh = numbersFor(g.kind, dice);
                    g.p[size_t(dice.below(int(g.p.size())))] = fresh[size_t(dice.below(int(fresh.size())))];
                }
            }
            const int how = dice.below(3);
            if (how == 0)
                withAnimation(Animation::easeInOut(dice.between(0.05, 0.4)), [&] { tree.setRoot(describe(root)); });
            else if (how == 1)
                withAnimation(Animation::spring(dice.between(0.2, 0.5), 0.8), [&] { tree.setRoot(describe(root)); });
            else
                tree.setRoot(describe(root));
        }
        if (dice.chance(0.1))
            tree.setShown(!tree.isShown());
        time.advance(dice.chance(0.2) ? dice.between(0.1, 0.5) : 1.0 / 60);
        tree.update();

        const QRegion whole = tree.damage(scale);
        // A picture taken between the damage shown and the damage taken must change neither.
        tree.render(scale);
        const QRegion damage = tree.paintChanges(kept, scale);
        std::ostringstream out;
        out << "seed " << seed << ", frame " << f << " at scale " << scale << ": ";
        if (!damage.xored(whole).isEmpty()) {
            out << "the damage taken (" << (tree.lastDamageWalkedLoopsOnly() ? "loops alone" : "whole walk")
                << ") differs from the whole walk's: " << (damage - whole).boundingRect().x() << ","
                << (damage - whole).boundingRect().y() << " taken only, " << (whole - damage).boundingRect().x() << ","
                << (whole - damage).boundingRect().y() << " walked only";
            for (const auto &[name, region] : {std::pair{"\ntaken:", damage}, std::pair{"\nwalked:", whole}}) {
                out << name;
                for (const QRect &r : region)
                    out << " " << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
            }
            out << (tree.isShown() ? "\n(shown)" : "\n(not shown)");
            return out.str() + "\n" + shapeText(root) + "\n" + tree.dump().toStdString();
        }
        // A picture of a tree that is not shown draws its loops where the clock puts them, and
        // kept pixels where they stopped: they are compared once it is shown again.
        const Difference d = tree.isShown() ? difference(kept, tree.render(scale)) : Difference{};
        if (d.largest > tolerance) {
            out << d.pixels << " pixels differ from render, by up to " << d.largest << " at " << d.at.x() << ","
                << d.at.y();
            if (qEnvironmentVariableIsSet("VESK_TREE_PICTURES")) {
                kept.save(QStringLiteral("/tmp/tree-%1-kept.png").arg(seed));
                tree.render(scale).save(QStringLiteral("/tmp/tree-%1-render.png").arg(seed));
            }
            return out.str() + " (damage " + std::to_string(damage.rectCount()) + " rectangles"
                   + (damage == QRegion(QRect(QPoint(), kept.size())) ? ", whole" : "") + ")\nDrawn there:\n"
                   + nodesAt(*tree.root(), d.at) + shapeText(root) + "\n" + tree.dump().toStdString();
        }
    }
    return {};
}

}  // namespace

// Seeds whose trees found a fault once, followed at every run: a picture drawn a device pixel off
// where a repaint's transforms carried its position a hair below a half (3168, 4946); a
// rectangular clip's edge on a half pixel rounded the other way so (10154); text and a turned
// symbol under a mask or a fade drawn into a layer whose corner moved with the repaint, so that
// they crossed the layer's edge in one picture and not in the other (6890, 8458, 8679, 10801,
// 12220); a kept picture shown once a faded-out part inside stopped moving, at a frame that
// walked the loops alone (14687, 21352); a glyph drawn a subpixel step off where the painter, moved
// to each sibling before it and back again, came out a hair otherwise in a repaint that left some of
// them out than in a whole render (23670, 34384, 38530, 51345); text turned in perspective, filled
// from outlines that came out a little otherwise after other text was drawn elsewhere, drawn anew
// by a render and not by the repaint (55717); a part faded in from nothing by a fade that ended
// between two frames, the first of which found it hidden and did not note that it moved (87226); a
// pen no wider than a device pixel around a tight curve (a tiny circle, a capsule's end), which Qt
// draws as a thin line and a few levels otherwise under a repaint's clip than without (130744,
// 131122).
constexpr uint32_t remembered[] = {3168,  4946,  6890,  8458,  8679,   10154, 10801, 12220,  14687,
                                   21352, 23670, 34384, 38530, 51345, 55717, 87226, 130744, 131122};

TEST(RandomTrees, RepaintingOnlyTheDamageGivesWhatAFullRepaintGives)
{
    const auto seedFrom = [](const char *name, uint32_t fallback) {
        return qEnvironmentVariableIsSet(name) ? uint32_t(qEnvironmentVariableIntValue(name)) : fallback;
    };
    const uint32_t only = seedFrom("VESK_TREE_SEED", 0);
    const bool asked = only || qEnvironmentVariableIsSet("VESK_TREE_FIRST") || qEnvironmentVariableIsSet("VESK_TREE_LAST");
    const uint32_t first = only ? only : seedFrom("VESK_TREE_FIRST", 1);
    const uint32_t last = only ? only : seedFrom("VESK_TREE_LAST", 300);
    std::vector<uint32_t> seeds;
    for (uint32_t seed = first; seed <= last; ++seed)
        seeds.push_back(seed);
    if (!asked) {
        seeds.insert(seeds.end(), std::begin(remembered), std::end(remembered));
        const uint32_t fresh = seedFrom("VESK_TREE_FRESH", 20);
        if (fresh > 0) {
            // Past the fixed range, below where seeds would wrap.
            const uint32_t start = last + 1 + std::random_device()() % 10'000'000;
            std::printf("RandomTrees: fresh seeds %u to %u (VESK_TREE_FIRST=%u VESK_TREE_LAST=%u follows them again)\n",
                        start, start + fresh - 1, start, start + fresh - 1);
            std::fflush(stdout);
            for (uint32_t seed = start; seed < start + fresh; ++seed)
                seeds.push_back(seed);
        }
    }
    int failed = 0;
    for (const uint32_t seed : seeds) {
        const std::string difference = follow(seed, 24);
        if (!difference.empty()) {
            ++failed;
            ADD_FAILURE() << difference;
        }
    }
    EXPECT_EQ(failed, 0) << "of " << seeds.size() << " trees";
}
