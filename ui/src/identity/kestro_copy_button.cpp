/*
 * Puts a text on the clipboard when pressed and shows a confirmation until a timer takes it back.
 * The _copied flag picks both icon and tooltip and changes through setCopied(), which refreshes
 * the two together. _reset owns the pending timer. Whether the button can be pressed is decided in
 * applyEnabled(), which installs copy() as the press handler or clears it.
 */
#include "identity/kestro_copy_button.h"

#include "kit/kestro_icons.h"
#include "kit/kit_text.h"
#include "ports/timer_scheduler.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPainter>
#include <QPointer>

namespace kestro {

KestroCopyButton::KestroCopyButton(const QString &text, const QString &tooltip, std::optional<QString> copiedTooltip,
                                   bool enabled, bool compact, QWidget *parent)
    : KestroPressable(parent), _text(text), _tooltip(tooltip), _copiedTooltip(std::move(copiedTooltip)),
      _enabled(enabled), _compact(compact)
{
    setObjectName(QStringLiteral("copy-button"));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    applyEnabled();
}

// Defined here, where the timer type is included; the header just declares ScheduledTimer, which
// is not enough to destroy the unique_ptr.
KestroCopyButton::~KestroCopyButton() = default;

void KestroCopyButton::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    _reset.reset();
    setCopied(false);
    applyEnabled();
}

void KestroCopyButton::setTooltip(const QString &tooltip)
{
    _tooltip = tooltip;
    setLabelForTools(currentTooltip());
}

void KestroCopyButton::setCopyEnabled(bool enabled)
{
    _enabled = enabled;
    applyEnabled();
}

void KestroCopyButton::applyEnabled()
{
    // Trimming serves this test alone: "   " disables the button, while " a " is copied with its
    // spaces.
    if (_enabled && !_text.trimmed().isEmpty())
        setOnPressed([this] { copy(); });
    else
        setOnPressed({});
    setLabelForTools(currentTooltip());
}

QString KestroCopyButton::currentTooltip() const
{
    // A given tooltip wins even when it is an empty string; the translated word stands in for
    // nullopt.
    return _copied ? _copiedTooltip.value_or(
                         kitText(this, QStringLiteral("Copied"), QStringLiteral("Copié"), QStringLiteral("Copiado"),
                                 QStringLiteral("تم النسخ"))) : _tooltip;
}

void KestroCopyButton::copy()
{
    QGuiApplication::clipboard()->setText(_text);
    // A second press restarts the wait: pressed at 0 s and 1.5 s, the check mark stays until 3.5
    // s.
    _reset.reset();
    setCopied(true);
    TimerScheduler &timers = _timers ? *_timers : QtTimerScheduler::instance();
    // The callback goes through a QPointer, so it does nothing once the button is destroyed.
    QPointer<KestroCopyButton> self(this);
    _reset = timers.start(confirmation, [self] {
        if (self)
            self->setCopied(false);
    });
}

void KestroCopyButton::setCopied(bool copied)
{
    _copied = copied;
    setLabelForTools(currentTooltip());
    update();
}

QSize KestroCopyButton::sizeHint() const
{
    return _compact ? QSize(32, 32) : QSize(44, 44);
}

void KestroCopyButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const KestroButtonStyle style = KestroControlStyle::button(QColor::fromRgba(KestroControlStyle::neutralFill),
                                                               QColor::fromRgba(0xFFC6BDDF));
    const KestroControlState s = state();
    style.paint(painter, QRectF(rect()), s);
    paintKestroIcon(painter, QRectF(rect()), _copied ? KestroIcons::check : KestroIcons::copy, 17,
                    s.disabled ? QColor::fromRgba(0xFF697186) : style.foreground);
}

} // namespace kestro
