#pragma once

// Where effects begin to draw, for every pass that asks (paint, the damage walk, the layers).
namespace kit::layerLimits {

// An opacity at or below this draws nothing; at or above `opaque` it draws its content as it is.
inline constexpr double invisible = 0.0005;
inline constexpr double opaque = 0.9995;
// A shadow this faint or fainter is not drawn.
inline constexpr double faintestShadow = 0.001;
// A blur below this radius (points) changes no pixel worth a layer.
inline constexpr double smallestBlur = 0.05;
// How far past its content an alpha threshold's layer reaches (points): blurred content inside
// spreads beyond the node.
inline constexpr double thresholdReach = 40;
// A layer drawn at a reduced resolution is stretched back over whole reduced pixels: up to this
// many device pixels past its rectangle.
inline constexpr double reducedStretch = 8;

}  // namespace kit::layerLimits
