#pragma once

#include "controls/kestro_pressable.h"
#include "kit/kestro_icons.h"
#include "player/playback_icon.h"
#include "player/reference_playback_action.h"

#include <QPointer>
#include <QTimer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace kestro {

// A round busy indicator drawn in a colour; it turns only while shown.
class PlayerBusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit PlayerBusySpinner(double size, QColor color = Qt::white, QWidget *parent = nullptr);
    double spinnerSize() const { return _size; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double _size;
    QColor _color;
    QTimer _frames;
    int _angle = 0;
};

// The square icon button of the player's control bar: side `size`, the neutral fill brightened by
// hover and focus, the control outline, radius 10, a white icon (38 % white while it has no action)
// and a light veil while pressed. State changes fade over 140 ms. In its busy form it shows a small
// spinner instead of the icon.
class PlayerControlButton : public KestroPressable {
    Q_OBJECT
public:
    static constexpr int stateAnimationMs = 140;

    explicit PlayerControlButton(KestroIcon icon = {}, double size = 48, QWidget *parent = nullptr);

    void setIcon(KestroIcon icon);
    KestroIcon icon() const { return _icon; }
    void setButtonSize(double size);
    double buttonSize() const { return _size; }
    // Icon size in logical pixels (the icon fills the square when unset).
    void setIconSize(double size);
    void setBusy(bool busy, double spinnerSize = 22);
    bool isBusy() const { return _spinner != nullptr; }
    void setLabel(const QString &label) { setLabelForTools(label); }

    QColor iconColor() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void animateTo(const KestroControlState &state);

    KestroIcon _icon;
    double _size;
    std::optional<double> _iconSize;
    PlayerBusySpinner *_spinner = nullptr;
    QVariantAnimation _fade;
    KestroControlState _from;
    KestroControlState _to;
};

// The labelled offer over the video ("Skip intro", "Next Episode"): an accent action that always shows
// its label. Enter, Space and Select are taken here (down, repeat and up) so they never reach the
// surface's play/pause keys.
class PlayerEpisodeButton : public ReferencePlaybackAction {
    Q_OBJECT
public:
    PlayerEpisodeButton(const QString &label, std::function<void()> onPressed,
                        KestroIcon icon = PlayerGlyphs::skipNext, QWidget *parent = nullptr);
};

// The resolution badge ("1920 × 1080", "1080p"): white extra-bold text on the accent violet with a
// light outline, always laid out left to right. With a height the box has it and centres its text.
class PlayerResolutionBadge : public QWidget {
    Q_OBJECT
public:
    PlayerResolutionBadge(const QString &text, std::optional<double> height, double fontSize,
                          QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const { return _text; }
    void setBadgeHeight(std::optional<double> height);
    void setFontSize(double size);
    double fontSize() const { return _fontSize; }
    QFont badgeFont() const;
    // The scale of the row it stands in (1 outside a fitted row).
    double fit() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _text;
    std::optional<double> _height;
    double _fontSize;
};

// An extra action that a page hands to the playback surface. The on-screen display turns it into a
// player action (recognising it by its icon); on its own it is a round control button: 52 when the
// window's shorter side is at least 600, else 48 (within 44..88), its glyph at 0.48 of that, the label
// as tooltip.
class PlaybackDockButton : public QWidget {
    Q_OBJECT
public:
    PlaybackDockButton(PlaybackIcon icon, const QString &label, std::function<void()> onPressed,
                       QWidget *parent = nullptr);

    PlaybackIcon icon() const { return _icon; }
    QString label() const { return _label; }
    const std::function<void()> &onPressed() const { return _onPressed; }
    void setBusy(bool busy);

    // The stand-alone size for a window.
    static double roundButtonSize(QSizeF windowSize);
    PlayerControlButton *button() const { return _button; }

    QSize sizeHint() const override;

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applySize();

    PlaybackIcon _icon;
    QString _label;
    std::function<void()> _onPressed;
    PlayerControlButton *_button;
    QPointer<QWidget> _window;
};

} // namespace kestro
