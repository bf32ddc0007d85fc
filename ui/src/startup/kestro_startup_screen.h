#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

class QPainter;
class QTimer;

namespace kestro {

class KestroWordmark;

// Where the parts of the start-up screen go in a window of a given size: one column as wide as the
// window (logo, wordmark, message, spinner), scaled down, never up, to fit and centred.
struct KestroStartupLayout {
    bool shortForm = false;
    double logoSize = 0;
    double wordmarkHeight = 0;  // the wordmark's text size
    double wordmarkBoxWidth = 0;
    double columnHeight = 0;    // unscaled
    double scale = 1;
    // In unscaled column coordinates (x from 0 to the window width, y from 0 to columnHeight).
    QRectF logo, wordmark, message, spinner;

    static constexpr double shortBelowHeight = 450;
    static constexpr double spinnerSize = 34;
    static constexpr double spinnerStroke = 3;

    static KestroStartupLayout compute(QSizeF window, double messageHeight);
};

// The branded loading screen: logo, wordmark, a message and a spinner over the dark glow. Shown over
// the whole window while the application starts or reloads.
class KestroStartupScreen : public QWidget {
    Q_OBJECT
public:
    KestroStartupScreen(QImage logo, QString message, QWidget *parent = nullptr);

    QString message() const { return _message; }
    void setMessage(const QString &message);
    KestroStartupLayout currentLayout() const;
    // Whether the spinner turns (while the screen is shown).
    bool spinning() const;
    // The square a turn of the spinner repaints.
    QRect spinnerArea() const { return spinnerArea(currentLayout()); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont messageFont() const;
    double messageHeight() const;
    // Everything but the spinner.
    void paintStill(QPainter &painter, const KestroStartupLayout &l) const;
    QRect spinnerArea(const KestroStartupLayout &l) const;

    QImage _logo;
    QString _message;
    QTimer *_spin;
    // The wordmark of each form, drawn into the scaled column (the widgets themselves stay hidden).
    KestroWordmark *_shortWordmark;
    KestroWordmark *_tallWordmark;
    int _phase = 0; // spinner angle in degrees
};

} // namespace kestro
