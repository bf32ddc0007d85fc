#pragma once

#include "controls/kestro_pointer_slider.h"
#include "kit/kestro_icons.h"
#include "player/reference_playback_action.h"

#include <QMarginsF>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QSlider>
#include <QWidget>

#include <functional>
#include <limits>
#include <optional>

namespace kestro {

// Where a panel opens above its trigger, in the coordinates of the window's overlay: its left edge,
// the distance of its bottom edge from the overlay's bottom, its exact width and its greatest height.
struct PlayerPopoverPlacement {
    double left = 0;
    double bottom = 0;
    double width = 0;
    double maxHeight = 0;
    bool operator==(const PlayerPopoverPlacement &) const = default;
};

// Opens upwards, 8 above the trigger, centred on it where the safe edges (kept 8 away) allow. The
// width is panelWidth (else the trigger's width + 12), the height at most panelMaxHeight (else 5 × the
// trigger's height) and never more than the room above the trigger less 16.
PlayerPopoverPlacement placePlayerPopover(QSizeF overlay, QMarginsF safeInsets, QRectF trigger,
                                          std::optional<double> panelWidth, std::optional<double> panelMaxHeight);

class PlayerPopoverPanel;

// A control-bar button that opens a panel anchored above itself in the window's overlay, over every
// page. A transparent barrier under the panel closes it when tapped; Escape closes it from inside;
// closing by any means tells onOpenChanged(false) and gives the keyboard focus back to the trigger
// (unless the control is gone or hidden). Disabling the control closes an open panel.
class PlayerAnchoredControl : public QWidget {
    Q_OBJECT
public:
    // The panel's content for the room it got; call close to close the panel. The content may mark
    // the widget that takes the focus first with markPlayerPopoverFocus.
    using PanelBuilder = std::function<QWidget *(QSizeF room, std::function<void()> close)>;

    PlayerAnchoredControl(const QString &label, KestroIcon icon, PanelBuilder panelBuilder,
                          std::function<void(bool)> onOpenChanged, QWidget *parent = nullptr);
    ~PlayerAnchoredControl() override;

    void setLabel(const QString &label);
    void setIcon(KestroIcon icon);
    void setPanelWidth(std::optional<double> width) { _panelWidth = width; }
    // Infinity for "no limit of its own".
    void setPanelMaxHeight(std::optional<double> height) { _panelMaxHeight = height; }
    void setControlEnabled(bool enabled);
    bool controlEnabled() const { return _enabled; }
    // Safe-area insets of the window (none on the desktop).
    void setSafeInsets(QMarginsF insets) { _safe = insets; }

    void open();
    void close();
    void toggle();
    bool isOpen() const { return _panel != nullptr; }

    ReferencePlaybackAction *trigger() const { return _trigger; }
    QWidget *panel() const;
    QWidget *barrier() const { return _barrier; }
    PlayerPopoverPlacement placement() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutPanel();
    void closePanel(bool notify);

    QString _label;
    PanelBuilder _builder;
    std::function<void(bool)> _onOpenChanged;
    std::optional<double> _panelWidth;
    std::optional<double> _panelMaxHeight;
    bool _enabled = true;
    bool _disposed = false;
    QMarginsF _safe;
    ReferencePlaybackAction *_trigger;
    QPointer<QWidget> _overlay;
    QPointer<QWidget> _panel; // the PlayerPopoverPanel
    QPointer<QWidget> _barrier;
};

// Marks the widget of a panel's content that takes the focus when the panel opens.
void markPlayerPopoverFocus(QWidget *widget);

// The vertical volume slider of the volume panel: 0 at the bottom, 100 at the top, never mirrored.
class PlayerVolumeSlider : public KestroPointerSlider {
    Q_OBJECT
public:
    explicit PlayerVolumeSlider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    int valueAt(QPointF position) const override;
};

class PlayerVolumePanel;

// The volume button of the control bar and its panel: the percentage (room of 140 and more), "+5%"
// and "-5%" (220 and more), the slider, and the mute button (100 and more, with onToggleMute).
// While the panel is open the owner's last notification is always onInteractionStart; closing leaves
// onInteractionEnd.
class PlayerVolumeControl : public QWidget {
    Q_OBJECT
public:
    struct Fields {
        QString label;
        QString muteTooltip;
        double volume = 100;
        bool isMuted = false;
        bool enabled = true;
        std::function<void(double)> onChanged;
        std::function<void(double)> onInteractionStart;
        std::function<void(double)> onInteractionEnd;
        std::function<void()> onToggleMute;
    };

    explicit PlayerVolumeControl(Fields fields, QWidget *parent = nullptr);
    ~PlayerVolumeControl() override;

    // The owner's rebuild: a new volume or mute state resets the shown volume.
    void setFields(Fields fields);

    double shownVolume() const { return _volume; }
    PlayerAnchoredControl *anchored() const { return _anchored; }
    PlayerVolumePanel *volumePanel() const;

    // What the panel does; public so that the panel can reach it.
    void changeTo(double volume);
    void step(double delta);
    void sliderPressed(double value);
    void sliderReleased();
    void toggleMute();

    QSize sizeHint() const override;

private:
    void applyFields();
    KestroIcon volumeIcon() const;

    Fields _fields;
    double _volume = 0;
    PlayerAnchoredControl *_anchored;
    QPointer<QWidget> _panel; // the PlayerVolumePanel
};

// The playback-speed button and its list of the seven speeds; the current one is ticked and takes
// the first focus. Choosing a row tells onSelected, then closes the panel.
class PlayerSpeedControl : public QWidget {
    Q_OBJECT
public:
    static const QList<double> &speeds();
    // "0.5x", "1x", "1.25x", ...
    static QString speedText(double rate);

    PlayerSpeedControl(const QString &label, double rate, std::function<void(double)> onSelected,
                       std::function<void(bool)> onOpenChanged, QWidget *parent = nullptr);

    void setRate(double rate) { _rate = rate; }
    double rate() const { return _rate; }
    PlayerAnchoredControl *anchored() const { return _anchored; }
    QSize sizeHint() const override;

private:
    QWidget *buildPanel(std::function<void()> close);

    double _rate;
    std::function<void(double)> _onSelected;
    PlayerAnchoredControl *_anchored;
};

} // namespace kestro
