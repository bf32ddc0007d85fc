#pragma once

#include "controls/kestro_pressable.h"

#include <chrono>
#include <memory>
#include <optional>

namespace kestro {

class ScheduledTimer;
class TimerScheduler;

// Copies a text to the system clipboard and shows a check mark with the "copied" tooltip for 2 s.
// Enabled only when enabled is set and the text is not blank.
class KestroCopyButton : public KestroPressable {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds confirmation{2000};

    explicit KestroCopyButton(const QString &text = {}, const QString &tooltip = {},
                              std::optional<QString> copiedTooltip = std::nullopt, bool enabled = true,
                              bool compact = false, QWidget *parent = nullptr);
    ~KestroCopyButton() override;

    // A different text cancels the check mark at once.
    void setText(const QString &text);
    QString text() const { return _text; }
    void setCopyEnabled(bool enabled);
    void setTooltip(const QString &tooltip);
    void setTimerScheduler(TimerScheduler *timers) { _timers = timers; }

    bool isCopied() const { return _copied; }
    QString currentTooltip() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void copy();
    void setCopied(bool copied);
    void applyEnabled();

    QString _text;
    QString _tooltip;
    std::optional<QString> _copiedTooltip;
    bool _enabled;
    bool _compact;
    bool _copied = false;
    TimerScheduler *_timers = nullptr;
    std::unique_ptr<ScheduledTimer> _reset;
};

} // namespace kestro
