#pragma once
// Text widths from the system's sans-serif font through fontconfig and FreeType, with fontconfig's
// fallback font for characters the first font lacks (Chinese, usually). Advances are summed
// without shaping, which is exact for the digits and ideographs the panel shows. Point sizes are
// taken as pixel sizes, as the panel's measurements are in logical pixels.
#include <map>
#include <memory>
#include <string>

#include "platform/text_measurer.h"

namespace tavo::fe {

class FontTextMeasurer : public TextMeasurer {
  public:
    // Null when fontconfig finds no font or FreeType cannot start.
    static std::unique_ptr<FontTextMeasurer> create();
    ~FontTextMeasurer() override;

    double width(std::string_view utf8, double pointSize) const override;

  private:
    struct Impl;
    explicit FontTextMeasurer(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace tavo::fe
