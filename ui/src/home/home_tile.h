#pragma once

#include "focus/home_tile_surface.h"
#include "focus/hover_lift.h"

#include <chrono>
#include <functional>
#include <memory>

namespace kestro {

class ScheduledTimer;
class TimerScheduler;

// One tile of the home dashboard: a focus lift named "home-tile-<title>" (radius 16, activation onTap)
// around the tile's surface. Holding the pointer down for 500 ms runs onLongPress instead of onTap.
class HomeTile : public HoverLift {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds longPressDelay{500};

    HomeTile(HomeTileContent content, std::function<void()> onTap, std::function<void()> onLongPress = {},
             QWidget *parent = nullptr);
    ~HomeTile() override;

    HomeTileSurface *surface() const { return _surface; }
    void setOnLongPress(std::function<void()> onLongPress) { _onLongPress = std::move(onLongPress); }
    bool hasLongPress() const { return static_cast<bool>(_onLongPress); }
    void setTimerScheduler(TimerScheduler *timers) { _timers = timers; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    HomeTileSurface *_surface;
    std::function<void()> _onLongPress;
    TimerScheduler *_timers = nullptr;
    std::unique_ptr<ScheduledTimer> _pressTimer;
    bool _longPressed = false;
};

} // namespace kestro
