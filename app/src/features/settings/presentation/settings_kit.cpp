/*
 * Draws and drives the small controls of the settings dialogs and closes those dialogs. The tick
 * row and the switch share one pattern: a press flips the state through the setter, which
 * repaints, and then hands the new value to the callback, while a setter call from code repaints
 * without a callback. The slider maps pointer positions to values and back with one geometry. The
 * two free functions accept a null widget, since a flow may outlive the page or dialog it belongs
 * to.
 */
#include "features/settings/presentation/settings_kit.h"

#include "core/theme/app_theme.h"
#include "core/theme/app_theme_context.h"
#include "kit/kit_text.h"
#include "navigation/navigator.h"
#include "notifications/app_snack_bar.h"

#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestro {

Q_LOGGING_CATEGORY(settingsLog, "kestro.settings")

SettingsTickRow::SettingsTickRow(const QString &title, const QString &subtitle, bool ticked,
                                 std::function<void(bool)> onToggled, QWidget *parent)
    : KestroPressable(parent), _title(title), _subtitle(subtitle), _ticked(ticked), _onToggled(std::move(onToggled))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(_subtitle.isEmpty() ? rowHeight : rowHeightWithSubtitle);
    setLabelForTools(title);
    // A row without a callback is not wired for presses and goes into the disabled state, which
    // paintEvent shows in the disabled colour. The tick changes before the callback runs, so the
    // callback and isTicked() agree on the new value.
    if (_onToggled)
        setOnPressed([this] {
            setTicked(!_ticked);
            if (_onToggled)
                _onToggled(_ticked);
        });
    else
        setEnabled(false);
}

// Silent setter: _onToggled is not called, so an owner can set the tick from a stored value
// without triggering its own handler. An unchanged value returns early and costs no repaint.
void SettingsTickRow::setTicked(bool ticked)
{
    if (ticked == _ticked)
        return;
    _ticked = ticked;
    update();
}

QSize SettingsTickRow::sizeHint() const
{
    return {320, _subtitle.isEmpty() ? rowHeight : rowHeightWithSubtitle};
}

void SettingsTickRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    const KestroControlState s = state();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (s.focused || s.hovered) {
        painter.setPen(s.focused ? QPen(tokens.focusBorder, 1.5) : Qt::NoPen);
        painter.setBrush(tokens.hoverFill);
        painter.drawRoundedRect(box, 8, 8);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double tick = 20;
    const double tickX = rtl ? width() - 12 - tick : 12;
    const QRectF tickBox(tickX, (height() - tick) / 2, tick, tick);
    const QColor enabledColor = isEnabled() ? tokens.accent : tokens.disabled;
    if (_ticked) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(enabledColor);
        painter.drawRoundedRect(tickBox, 5, 5);
        paintKestroIcon(painter, tickBox, KestroIcons::check, 16, Qt::white);
    } else {
        painter.setPen(QPen(isEnabled() ? tokens.textMuted : tokens.disabled, 1.5));
        painter.setBrush(Qt::NoBrush);
        // The inset is half of the 1.5 pen, so the outline stays inside the 20 pixel box and an
        // empty tick looks as large as a filled one.
        painter.drawRoundedRect(tickBox.adjusted(0.75, 0.75, -0.75, -0.75), 5, 5);
    }
    const AppTextTheme text = AppThemeContext::textTheme(this);
    // Text begins 12 + 20 + 14 = 46 pixels from the start edge and ends 12 before the other, which
    // leaves 262 pixels in a row 320 wide.
    const double textStart = 12 + tick + 14;
    const QRectF textRect = rtl ? QRectF(12, 0, width() - textStart - 12, height())
                                : QRectF(textStart, 0, width() - textStart - 12, height());
    const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const QColor titleColor = isEnabled() ? tokens.textPrimary : tokens.disabled;
    const QFont titleFont = text.bodyLarge.font();
    painter.setFont(titleFont);
    painter.setPen(titleColor);
    const QFontMetricsF titleMetrics(titleFont);
    if (_subtitle.isEmpty()) {
        painter.drawText(textRect, align | Qt::AlignVCenter,
                         titleMetrics.elidedText(_title, Qt::ElideRight, textRect.width()));
        return;
    }
    const QFont subtitleFont = text.bodySmall.font();
    const QFontMetricsF subtitleMetrics(subtitleFont);
    const double total = titleMetrics.height() + 2 + subtitleMetrics.height();
    const double top = (height() - total) / 2;
    painter.drawText(QRectF(textRect.x(), top, textRect.width(), titleMetrics.height()), align | Qt::AlignVCenter,
                     titleMetrics.elidedText(_title, Qt::ElideRight, textRect.width()));
    painter.setFont(subtitleFont);
    painter.setPen(isEnabled() ? tokens.textMuted : tokens.disabled);
    painter.drawText(QRectF(textRect.x(), top + titleMetrics.height() + 2, textRect.width(), subtitleMetrics.height()),
                     align | Qt::AlignVCenter, subtitleMetrics.elidedText(_subtitle, Qt::ElideRight, textRect.width()));
}

SettingsSwitch::SettingsSwitch(bool on, std::function<void(bool)> onChanged, QWidget *parent)
    : KestroPressable(parent), _on(on), _onChanged(std::move(onChanged))
{
    setProperty("kestroSwitch", true);
    setFixedSize(48, 28);
    setOnPressed([this] {
        setOn(!_on);
        if (_onChanged)
            _onChanged(_on);
    });
}

void SettingsSwitch::setOn(bool on)
{
    if (on == _on)
        return;
    _on = on;
    update();
}

void SettingsSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    painter.setPen(state().focused ? QPen(tokens.focusBorder, 2) : Qt::NoPen);
    painter.setBrush(_on ? tokens.accent : tokens.controlFill);
    painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    // The 48 by 28 widget gives a track of 46 by 22, hence a knob of 16 with 3 pixels around it;
    // its x is 28 at the right and 4 at the left.
    const double knob = track.height() - 6;
    // The knob sits at the end when on (the start in right-to-left layouts).
    const bool atRight = _on != (layoutDirection() == Qt::RightToLeft);
    const double x = atRight ? track.right() - 3 - knob : track.left() + 3;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, track.top() + 3, knob, knob));
}

SettingsSlider::SettingsSlider(QWidget *parent) : KestroPointerSlider(Qt::Horizontal, parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setMinimumHeight(28);
}

// Inverse of the mapping in paintEvent: both keep 10 pixels free at each end, so the thumb lands
// under the pointer. With a width of 220 and a range of 0 to 100, x 60 gives 50 / 200 = 0.25 and
// value 25, or 75 in right-to-left layouts. The span of at least 1 avoids a division by zero in a
// very narrow widget.
int SettingsSlider::valueAt(QPointF position) const
{
    const double span = std::max(1.0, width() - 20.0);
    double t = std::clamp((position.x() - 10) / span, 0.0, 1.0);
    if (layoutDirection() == Qt::RightToLeft)
        t = 1 - t;
    return minimum() + int(std::lround(t * (maximum() - minimum())));
}

void SettingsSlider::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    const double y = height() / 2.0;
    const double left = 10;
    const double right = width() - 10;
    // At least 1, so an empty range (maximum equal to minimum) does not divide by zero; being a
    // double it also keeps the next division from truncating.
    const double range = std::max(1, maximum() - minimum());
    double t = (value() - minimum()) / range;
    if (layoutDirection() == Qt::RightToLeft)
        t = 1 - t;
    const double x = left + (right - left) * t;
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens.controlFill);
    painter.drawRoundedRect(QRectF(left, y - 2, right - left, 4), 2, 2);
    painter.setBrush(tokens.accent);
    if (layoutDirection() == Qt::RightToLeft)
        painter.drawRoundedRect(QRectF(x, y - 2, right - x, 4), 2, 2);
    else
        painter.drawRoundedRect(QRectF(left, y - 2, x - left, 4), 2, 2);
    if (hasFocus()) {
        // Painted before the thumb, which covers its middle and leaves a ring; 26 pixels across,
        // it fits the minimum height of 28.
        painter.setBrush(withOpacity(tokens.accent, 0.25));
        painter.drawEllipse(QPointF(x, y), 13, 13);
    }
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(x, y), 8, 8);
}

void showSettingsSaveFailure(QWidget *context, const std::exception &error)
{
    // The log entry comes first: with a null context the failure is still recorded and only the
    // message is dropped.
    qCWarning(settingsLog) << "storing a setting failed:" << error.what();
    if (!context)
        return;
    // The same sentence for every store failure: the change that was shown did not reach the disk.
    showAppSnackBar(context, kitText(context, QStringLiteral("Your change could not be saved. Please try again."),
                                     QStringLiteral("Votre modification n'a pas pu être enregistrée. Réessayez."),
                                     QStringLiteral("No se pudo guardar el cambio. Inténtalo de nuevo."),
                                     QString::fromUtf8("تعذر حفظ التغيير. حاول مرة أخرى.")));
}

bool closeSettingsDialog(QWidget *frame, std::any result)
{
    Navigator *navigator = frame ? Navigator::of(frame) : nullptr;
    // frame must be the content of the top route, not just belong to the navigator, so a dialog
    // covered by another one stays open. Each failed test returns false and leaves the result
    // unused.
    if (!navigator || !navigator->top() || navigator->top()->content() != frame)
        return false;
    return navigator->pop(std::move(result));
}

} // namespace kestro
