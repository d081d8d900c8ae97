#pragma once

// What the leaf kinds share as they apply, size and describe themselves.
#include "Kit/Color.h"
#include "Kit/Node.h"

#include <QSizeF>
#include <QString>

namespace kit::leaf {

// Leaves take what they are offered, or `ideal` where nothing (or everything) is offered.
QSizeF offered(const Proposal &p, QSizeF ideal);
void applyColor(Node &node, const Color &c, const ReconcileContext &ctx);
Color presentedColor(const Node &node);
QString num(double v);

}  // namespace kit::leaf
