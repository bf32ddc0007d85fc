#pragma once

#include "text/fitted_text.h"

#include <QWidget>

namespace kestro {

// The product name drawn as text: "Kestro" in white and "Player" in lilac, left to right in every
// language, bold at the given text size; shrunk (never grown) to fit its box and placed by alignment.
// Announced as one label, "KestroPlayer".
class KestroWordmark : public QWidget {
    Q_OBJECT
public:
    static inline const QString firstRun = QStringLiteral("Kestro");
    static inline const QString secondRun = QStringLiteral("Player");
    static constexpr QRgb secondColor = 0xFFB9A7FF;
    static constexpr QRgb firstColorOnLight = 0xFF182446;

    explicit KestroWordmark(double height = 17, Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter,
                            QWidget *parent = nullptr);

    // The laid-out line (font of the given size, weight 700, letter spacing -0.7, line height 1.05).
    KestroFittedLine line() const;
    double scale() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    double _height;
    Qt::Alignment _alignment;
};

} // namespace kestro
