#pragma once

#include <QObject>

class QWidget;

namespace kestro {

// Whether the animations and periodic tickers of a part of the view tree may run. A view that keeps
// a subtree alive while it is out of sight (the tabs the shell keeps, a layer under a cover) switches
// that subtree off; views that animate or tick ask isEnabled(this) before they move and check again
// when changed() fires.
class TickerMode : public QObject {
    Q_OBJECT
public:
    static TickerMode &instance();

    // Switches the subtree below (and including) widget on or off.
    static void setEnabled(QWidget *subtree, bool enabled);
    // False when widget or one of its ancestors is switched off.
    static bool isEnabled(const QWidget *widget);

signals:
    void changed();

private:
    TickerMode() = default;
};

} // namespace kestro
