#pragma once

#include <QProxyStyle>

class QAbstractScrollArea;

namespace kestro {

// Lays a scroll area's vertical bar over the right edge of its content, thin, instead of beside it, so
// that the grid keeps its full width whether or not the bar shows (the grids' padding leaves it room).
class OverlayScrollBarStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr int barExtent = 8;

    static void install(QAbstractScrollArea *area);

    int styleHint(StyleHint hint, const QStyleOption *option = nullptr, const QWidget *widget = nullptr,
                  QStyleHintReturn *returnData = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;

private:
    OverlayScrollBarStyle() = default;
};

} // namespace kestro
