#pragma once

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <optional>

class QPainter;

namespace kestro {

// The rating badge of media cards and the details cover: a star and the catalog's rating (0 to 10,
// "," or "." as decimal mark) with two decimals. A rating that is missing, no number or out of range
// shows nothing.
struct StarRating {
    // The rating as a number, or none when nothing is to be shown.
    static std::optional<double> value(const std::optional<QString> &rating);
    // "7.50".
    static QString text(double value);
    // "7.50 / 10".
    static QString accessibleLabel(double value);
    // Zero for nothing to show.
    static QSizeF sizeFor(const std::optional<QString> &rating);
    // Paints the badge with its top-left corner at `topLeft`, always left to right; returns its box
    // (empty when nothing is shown).
    static QRectF paint(QPainter &painter, QPointF topLeft, const std::optional<QString> &rating);
};

class StarRatingView : public QWidget {
    Q_OBJECT
public:
    explicit StarRatingView(const std::optional<QString> &rating = {}, QWidget *parent = nullptr);
    void setRating(const std::optional<QString> &rating);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QString> _rating;
};

} // namespace kestro
