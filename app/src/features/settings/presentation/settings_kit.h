#pragma once

// The small controls the settings dialogs share: tick rows, the switch and the slider, the icons of the
// tab, and how a flow started by a card runs.

#include "controls/kestro_pointer_slider.h"
#include "controls/kestro_pressable.h"
#include "kit/kestro_icons.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QSlider>

#include <any>
#include <exception>

#include <functional>

namespace kestro {

namespace SettingsIcons {
inline constexpr KestroIcon textSize{0xe245};
inline constexpr KestroIcon translate{0xe8e2};
inline constexpr KestroIcon language{0xe894};
inline constexpr KestroIcon liveTv{0xe639};
inline constexpr KestroIcon closedCaptions{0xe01c};
inline constexpr KestroIcon hidden{0xe8f5};
inline constexpr KestroIcon cleaning{0xf0ff};
inline constexpr KestroIcon family{0xf1a2};
inline constexpr KestroIcon playlist{0xe05f};
inline constexpr KestroIcon subtitles{0xe048};
inline constexpr KestroIcon bold{0xe238};
inline constexpr KestroIcon textColor{0xe23c};
inline constexpr KestroIcon fillColor{0xe23a};
inline constexpr KestroIcon opacity{0xe91c};
inline constexpr KestroIcon deleteIcon{0xe872};
} // namespace SettingsIcons

// A dense row with a tick box, a title and an optional subtitle; pressing it toggles the tick. A row
// without a toggle action is disabled.
class SettingsTickRow : public KestroPressable {
    Q_OBJECT
public:
    static constexpr int rowHeight = 48;
    static constexpr int rowHeightWithSubtitle = 56;

    SettingsTickRow(const QString &title, const QString &subtitle, bool ticked, std::function<void(bool)> onToggled,
                    QWidget *parent = nullptr);

    QString title() const { return _title; }
    QString subtitle() const { return _subtitle; }
    bool isTicked() const { return _ticked; }
    void setTicked(bool ticked);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString _title;
    QString _subtitle;
    bool _ticked;
    std::function<void(bool)> _onToggled;
};

// An on/off switch; pressing it flips the value and reports the new one.
class SettingsSwitch : public KestroPressable {
    Q_OBJECT
public:
    SettingsSwitch(bool on, std::function<void(bool)> onChanged, QWidget *parent = nullptr);
    bool isOn() const { return _on; }
    void setOn(bool on);
    QSize sizeHint() const override { return {48, 28}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool _on;
    std::function<void(bool)> _onChanged;
};

// A horizontal slider drawn in the theme's colours (a track, the filled part and a round thumb).
class SettingsSlider : public KestroPointerSlider {
    Q_OBJECT
public:
    explicit SettingsSlider(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    int valueAt(QPointF position) const override;
};

// The settings page's log: flows that fail, settings that could not be stored.
Q_DECLARE_LOGGING_CATEGORY(settingsLog)

// The one sentence shown when a setting could not be stored, while context is still shown.
void showSettingsSaveFailure(QWidget *context, const std::exception &error);

} // namespace kestro

namespace kestro {

// Closes the dialog whose frame is frame with result, only while that dialog is still the top route of
// its navigator (so a late second press cannot close it twice or close another route).
bool closeSettingsDialog(QWidget *frame, std::any result = {});

} // namespace kestro
