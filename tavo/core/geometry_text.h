#pragma once
// How numbers, points, sizes and rectangles appear in log lines: the way the original platform
// prints doubles (812.0, 0.5, 1e+16), so that logs read the same on every host.
#include <string>

#include "platform/geometry.h"

namespace tavo::fe {

std::string formatNumber(double v);
std::string formatPoint(Point p);  // "(x, y)"
std::string formatSize(Size s);    // "(width, height)"
std::string formatRect(Rect r);    // "(x, y, width, height)"

}  // namespace tavo::fe
