#pragma once

#include <QColor>
#include <QMargins>
#include <QWidget>

#include <optional>

namespace kestro {

// The plain bordered panel of the interface: a rounded box in the card fill (or `fill`) with a 1-pixel
// outline, holding its child with `padding` around it. Corner radii are kept within 8..14.
class PremiumPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double minimumRadius = 8;
    static constexpr double maximumRadius = 14;

    explicit PremiumPanel(QWidget *child, QMargins padding = QMargins(12, 12, 12, 12), double radius = 12,
                          std::optional<QColor> fill = std::nullopt, QWidget *parent = nullptr);

    QWidget *child() const { return _child; }
    // The radius drawn: the asked one clamped to 8..14.
    double radius() const;
    QColor fill() const;
    void setFill(std::optional<QColor> fill);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *_child;
    double _radius;
    std::optional<QColor> _fill;
};

} // namespace kestro
