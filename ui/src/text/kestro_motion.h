#pragma once

#include <QObject>

#include <optional>

namespace kestro {

// Whether moving decorations (the marquee) may run: the application is in the foreground and the
// platform does not ask for reduced motion. Process-wide; views re-check on changed().
class KestroMotion : public QObject {
    Q_OBJECT
public:
    static KestroMotion &instance();

    // The application is in the foreground (active), or its state is not known yet.
    bool applicationResumed() const;
    bool animationsDisabled() const { return _animationsDisabled; }

    // The user's or platform's wish for reduced motion.
    void setAnimationsDisabled(bool disabled);
    // Replaces the application's state (tests, and hosts that know better); none follows Qt's state.
    void setResumedOverride(std::optional<bool> resumed);

signals:
    void changed();

private:
    KestroMotion();

    bool _animationsDisabled = false;
    std::optional<bool> _resumedOverride;
};

} // namespace kestro
