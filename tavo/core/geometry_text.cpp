/*
 * Turns doubles into log text: NaN and infinities get names, and other values get the shortest
 * digits that read back exactly. The point, size and rectangle formatters wrap their fields, each
 * run through formatNumber, in parentheses.
 */
#include "core/geometry_text.h"

#include <charconv>
#include <cmath>

namespace tavo::fe {

std::string formatNumber(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v < 0 ? "-inf" : "inf";
    char buf[64];
    double a = std::fabs(v);
    // Shortest round-trip digits; exponent form only for very large or very small magnitudes.
    bool scientific = a >= 1e16 || (a != 0 && a < 1e-4);
    auto res = std::to_chars(buf, buf + sizeof buf, v,
                             scientific ? std::chars_format::scientific : std::chars_format::fixed);
    std::string s(buf, res.ptr);
    // Fixed output of a whole number has no point, so 812 gives "812.0" and zero gives "0.0".
    // Scientific output such as "1e+16" is left as is.
    if (!scientific && s.find('.') == std::string::npos) s += ".0";
    return s;
}

std::string formatPoint(Point p) {
    return "(" + formatNumber(p.x) + ", " + formatNumber(p.y) + ")";
}

std::string formatSize(Size s) {
    return "(" + formatNumber(s.width) + ", " + formatNumber(s.height) + ")";
}

std::string formatRect(Rect r) {
    return "(" + formatNumber(r.x) + ", " + formatNumber(r.y) + ", " + formatNumber(r.width) +
           ", " + formatNumber(r.height) + ")";
}

}  // namespace tavo::fe
