#pragma once

#include <QMarginsF>
#include <QSizeF>

#include <optional>

namespace kestro {

// Card width and spacing of the library's grid for a window and a browsing-area width.
struct KestroGridMetrics {
    double cardWidth = 0;
    double spacing = 0;
};

struct KestroModalSizingInput {
    QSizeF window;
    double keyboardHeight = 0;
    double verticalSafeInsets = 0;
    double maxWidth = 800;
    double maxHeight = 640;
    bool expand = false;
    std::optional<double> gridReferenceWidth;
    std::optional<int> gridColumns;
    // The grid's metrics for gridReferenceWidth; needed for snapping.
    std::optional<KestroGridMetrics> grid;
};

struct KestroModalSizing {
    bool compact = false;
    bool gridMode = false;
    double margin = 18;
    double width = 0;
    double maxHeight = 0;
    double minHeight = 0;
    QMarginsF bodyPadding;
    double headerPadding = 12;
    double footerPadding = 16;
    int columns = 0; // grid columns when snapped, else 0
};

inline constexpr double kestroModalHeightFactor = 0.84;
// A requested width of exactly this asks for the grid-snapped width.
inline constexpr double kestroModalGridWidth = 1120;

// The size of a modal for the window, keyboard and request.
KestroModalSizing kestroModalSizing(const KestroModalSizingInput &input);

} // namespace kestro
