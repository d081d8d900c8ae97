#pragma once

#include <QRectF>
#include <QRegion>
#include <QTransform>

class QPainter;

#include <cstdint>
#include <vector>

namespace kit {

class Node;

// What a node's subtree covered at the last paint whose changes its tree tracked
// (Tree::takeDamage), in that paint's device pixels, its effects' reach included.
struct DrawnRecord {
    bool known = false;   // the node was there at that paint
    bool moving = false;  // an animation or loop moved it then: its values have moved on since
    QRectF device;        // unbounded for drawing that may land anywhere (a hand-drawn Painter)
    // Nothing in the subtree changed or moved then, none of it loops and none of it is drawn
    // through a layer that damage must make whole: while no node in it changes, a walk may take
    // `device` without looking inside.
    bool still = false;
    // Faded out or hidden then, with everything under it drawing nothing.
    bool hidden = false;
    // A blur or shadow spread what it holds then: a change inside repaints all it covered.
    bool spread = false;
};

// The device rectangle standing for drawing that cannot be bounded.
bool isUnbounded(const QRectF &device);

// What a committed walk learnt that lets a frame in which nothing but loops moves look at the
// loops alone: the outermost looping nodes it went into, each with what the walk handed it, and
// the layers outside them that damage must make whole. While only loops move, the path down to
// each loop (a few dozen wrappers in an island) is as it was, so walking it again finds nothing
// new; a frame of bars then visits the bars, not the tree.
// A part of the drawing that damage reaching into it must cover whole: a layer made as a full
// repaint makes it, or a curved clip (a painter clipped to a curve whose antialiased edge the
// repainted region cuts across draws that edge otherwise than one that holds all of it). A clip is
// exempt while no repainted rectangle holds part of its edge (each inside its outline or clear of it).
struct WholePart {
    QRectF device;
    const Node *clip = nullptr;  // the clipping node, for a curved clip
    QTransform own;              // the clipping node's coordinates to the device
};

struct LoopPlan {
    struct Entry {
        const Node *node = nullptr;
        QTransform parent;  // device transform of the node's parent's content
        QRectF clip;
        bool shows = true;
    };
    // Made by a walk in which only loops changed, none of them drawn through a layer or a
    // transition of an ancestor's: only then is the path to them the same at the next frame.
    bool valid = false;
    std::vector<Entry> loops;
    std::vector<WholePart> layers;
};

// The device pixels (of a target `target` large, at `scale` pixels per point) whose drawing may
// differ from the last tracked paint of the tree under `root`: for every node that changed in
// itself, moves or has moved since change stamp `since`, the old and the new rectangle of its
// subtree, effects included, rounded out to whole pixels and widened for antialiasing. Damage
// that reaches into a blur's, shadow's or kept picture's layer covers all of that layer, so it is
// made as a full repaint makes it.
// With `commit`, the nodes' records become what is drawn now, and `plan` (when given) what the
// next frames may use if only loops move.
QRegion collectDamage(const Node &root, double scale, QRect target, uint64_t since, bool commit,
                      LoopPlan *plan = nullptr);
// The same damage for a frame in which nothing changed and nothing moved since `plan` was made
// but loops (so the rest of every record still holds), found by walking the planned loops alone.
// With `commit`, their records and their ancestors' become what is drawn now (an ancestor's grows
// to hold what its loops cover now, which bounds what it draws as well as the exact union does).
QRegion collectLoopDamage(const LoopPlan &plan, QRect target, uint64_t since, bool commit);

// Readies `painter` to repaint `cleared` (in its device's pixels) over what it held: clipped to
// `clip` (unclipped when it is empty), those pixels made transparent, then antialiased drawing
// over them.
void beginRepaint(QPainter &painter, const QRegion &clip, const QRegion &cleared);

// Whether `node`'s subtree drew anything inside `damage` at the last tracked paint.
bool touchesDamage(const Node &node, const QRegion &damage);

}  // namespace kit
