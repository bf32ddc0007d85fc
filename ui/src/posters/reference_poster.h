#pragma once

#include "core/theme/app_theme.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

class QPainter;

namespace kestro {

// The generated poster shown while artwork is missing or loading: a diagonal gradient from a base
// colour that the title always picks the same way, with the title in the bottom-start corner.
struct ReferencePosterFallback {
    // The sum of the title's UTF-16 code units, modulo 4, picks one of four base colours.
    static QColor baseColor(const QString &title);
    static double titleSize(double boxWidth);
    static double inset(double boxWidth) { return boxWidth < 150 ? 9 : 14; }
    static AppTextStyle titleStyle(const AppTextTheme &text, double boxWidth);

    static void paint(QPainter &painter, const QRectF &box, const QString &title, bool showTitle,
                      const AppTextTheme &text, Qt::LayoutDirection direction);
};

// The fallback as a view, sized by its parent.
class ReferencePosterFallbackView : public QWidget {
    Q_OBJECT
public:
    explicit ReferencePosterFallbackView(const QString &title = {}, bool showTitle = true, QWidget *parent = nullptr);
    void setTitle(const QString &title);
    void setShowTitle(bool showTitle);
    QString title() const { return _title; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _title;
    bool _showTitle = true;
};

} // namespace kestro
