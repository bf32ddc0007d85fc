/*
 * Turns a window size and a modal request into concrete widths, heights and paddings, without
 * touching widgets. Width is limited by the window margins, then snapped to whole grid columns in
 * grid mode when metrics and a reference width are given; height is worked out separately.
 */
#include "dialogs/kestro_modal_sizing.h"

#include <algorithm>
#include <cmath>

namespace kestro {

KestroModalSizing kestroModalSizing(const KestroModalSizingInput &in)
{
    KestroModalSizing out;
    const double W = in.window.width();
    const double H = in.window.height();
    out.compact = W < 900 || H < 600;
    const double available = std::clamp(H - in.keyboardHeight - in.verticalSafeInsets - (out.compact ? 20 : 36), 0.0,
                                         std::max(0.0, H));
    out.gridMode = in.maxWidth == kestroModalGridWidth;
    out.margin = out.gridMode && W < 700 ? 4 : (out.compact ? 10 : 18);
    const double room = std::max(0.0, W - 2 * out.margin);
    double w = std::min(in.maxWidth, room);
    double side = 8;
    if (out.gridMode && in.gridReferenceWidth && in.grid) {
        const double c = in.grid->cardWidth;
        const double s = in.grid->spacing;
        if (in.gridColumns) {
            const int n = *in.gridColumns;
            w = std::clamp(n * c + (n - 1) * s + 24, 0.0, room);
        }
        // With cards 200 wide and 16 apart, w = 1000 gives k = 4 and g = 856, so 8 on each side
        // makes 872. The 0.001 keeps a rounding error from losing a column that fits exactly.
        const int k = std::clamp(static_cast<int>(std::floor((w - 24 + s + 0.001) / (c + s))), 1, 100);
        const double g = k * c + (k - 1) * s + 8;
        side = std::clamp((w - g) / 2, 0.0, 8.0);
        w = std::min(g + 2 * side, w);
        out.columns = k;
    }
    out.width = w;
    if (out.gridMode)
        out.bodyPadding = QMarginsF(side, 8, side, 8);
    else {
        const double p = out.compact ? 12 : 16;
        out.bodyPadding = QMarginsF(p, p, p, p);
    }
    // A 700 high window allows at most 588, even when 640 is asked for.
    out.maxHeight = std::min(std::clamp(available, 0.0, std::max(0.0, in.maxHeight)), kestroModalHeightFactor * H);
    out.minHeight = in.expand ? out.maxHeight : 0;
    out.headerPadding = out.compact ? 8 : 12;
    out.footerPadding = out.compact ? 12 : 16;
    return out;
}

} // namespace kestro
