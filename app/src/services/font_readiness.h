#pragma once

#include <QObject>

namespace kestro {

// Whether the fonts the pages draw with are being prepared ahead on the interface thread (the shell's
// preparation after its first frame), and the moment that ends. A page opened meanwhile makes its
// first content after it, so that the fonts' engines are made in the preparation's short turns rather
// than all in one long turn of the page's own.
class FontReadiness : public QObject {
    Q_OBJECT
public:
    static FontReadiness &instance();

    bool isPreparing() const { return _preparing > 0; }
    // A preparation has gone through every font once.
    bool isPrepared() const { return _prepared; }
    // A page is about to draw with the fonts for the first time: whoever prepares them (the shell)
    // starts now, unless it has already; with nobody to prepare them, nothing happens.
    void requestPreparation();

    // A preparation started, or ended (having gone through its fonts, or given up).
    void preparationStarted();
    void preparationEnded(bool prepared);

signals:
    void preparationRequested();
    // No preparation is running any more.
    void ready();

private:
    int _preparing = 0;
    bool _prepared = false;
};

} // namespace kestro
