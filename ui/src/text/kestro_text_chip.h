#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace kestro {

// A short text centred on a small rounded fill: counts, episode totals, fact chips.
class KestroTextChip : public QWidget {
    Q_OBJECT
public:
    struct Style {
        double textSize = 12;
        int weight = 700;
        double horizontalPadding = 7;
        double verticalPadding = 3;
        double radius = 7;
        std::optional<QColor> fill;  // the theme's control fill when none
        std::optional<QColor> color; // the theme's secondary text colour when none
    };

    explicit KestroTextChip(Style style, const QString &text = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    const QString &text() const { return _text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont chipFont() const;

    Style _style;
    QString _text;
};

} // namespace kestro
