#pragma once

#include "features/player/application/playback_view_state.h"

#include <QObject>

namespace kestro {

// Publishes the current playback state; readers call value() and listen to changed(). Every new state
// object notifies, also when no field differs (states have no value equality).
class PlaybackStateListenable final : public QObject {
    Q_OBJECT
public:
    explicit PlaybackStateListenable(PlaybackViewStatePtr initial, QObject *parent = nullptr)
        : QObject(parent), _value(std::move(initial)) {}

    const PlaybackViewStatePtr &value() const { return _value; }
    bool isDisposed() const { return _disposed; }

    // Only the controller sets values; after dispose() nothing is published any more.
    void set(PlaybackViewStatePtr value)
    {
        if (_disposed || value == _value)
            return;
        _value = std::move(value);
        emit changed();
    }
    void dispose() { _disposed = true; }

signals:
    void changed();

private:
    PlaybackViewStatePtr _value;
    bool _disposed = false;
};

// A counter that listeners watch (the saved-progress revision).
class RevisionNotifier final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int value() const { return _value; }
    void increment()
    {
        if (_disposed)
            return;
        ++_value;
        emit changed();
    }
    void dispose() { _disposed = true; }

signals:
    void changed();

private:
    int _value = 0;
    bool _disposed = false;
};

} // namespace kestro
