/*
 * Wraps a single pressable child in a fixed-size icon button. The constructor picks the child by
 * icon: a close icon gets a KestroCloseButton, other icons an IconFace. Focus, presses and the
 * size hint are then routed to whichever was made. IconFace asks its owner for the style at each
 * paint, so the colours follow the current theme.
 */
#include "buttons/app_icon_button.h"

#include "core/theme/app_theme_context.h"

#include <QHBoxLayout>
#include <QPainter>

namespace kestro {

namespace {

// The owner is also passed as the parent widget, so Qt deletes the face along with the button it
// points back to.
class IconFace final : public KestroPressable {
public:
    IconFace(const AppIconButton *owner, KestroIcon icon, QWidget *parent)
        : KestroPressable(parent), _owner(owner), _icon(icon)
    {
        setObjectName(QStringLiteral("icon-button"));
        setFixedSize(static_cast<int>(AppIconButton::size), static_cast<int>(AppIconButton::size));
    }
    using KestroPressable::setLabelForTools;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const KestroButtonStyle style = _owner->buttonStyle();
        const KestroControlState s = state();
        style.paint(painter, QRectF(rect()), s);
        // The style's foreground does not cover the disabled state, so that colour is chosen here.
        const QColor color = s.disabled ? AppThemeContext::appTokens(this).disabled : style.foreground;
        paintKestroIcon(painter, QRectF(rect()), _icon, AppIconButton::iconSize, color);
    }

private:
    const AppIconButton *_owner;
    KestroIcon _icon;
};

} // namespace

AppIconButton::AppIconButton(Options options, QWidget *parent) : QWidget(parent), _options(std::move(options))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (KestroIcons::isClose(_options.icon)) {
        _close = new KestroCloseButton(_options.onPressed, this);
        layout->addWidget(_close);
        setFocusProxy(_close->action());
        // Leaves _face unset, which setTooltip and pressable rely on to tell the two forms apart.
        return;
    }
    auto *face = new IconFace(this, _options.icon, this);
    face->setOnPressed(_options.onPressed);
    face->setLabelForTools(_options.tooltip);
    _face = face;
    layout->addWidget(face);
    setFocusProxy(face);
}

void AppIconButton::setTooltip(const QString &tooltip)
{
    _options.tooltip = tooltip;
    // The cast holds because the constructor stores nothing but an IconFace in _face.
    if (_face)
        static_cast<IconFace *>(_face)->setLabelForTools(tooltip);
}

KestroPressable *AppIconButton::pressable() const
{
    return _close ? _close->action() : _face;
}

void AppIconButton::press()
{
    pressable()->press();
}

QColor AppIconButton::baseFill(AppButtonVariant variant, const QWidget *context)
{
    switch (variant) {
    case AppButtonVariant::youtube:
        return QColor::fromRgba(AppButton::youtubeFill);
    case AppButtonVariant::primary:
        return AppThemeContext::appTokens(context).accent;
    case AppButtonVariant::destructive:
        return QColor::fromRgba(AppButton::destructiveFill);
    default:
        return QColor::fromRgba(AppButton::neutralFill);
    }
}

QColor AppIconButton::iconColor(AppButtonVariant variant, const QWidget *context)
{
    const AppThemeTokens tokens = AppThemeContext::appTokens(context);
    switch (variant) {
    case AppButtonVariant::primary:
        return tokens.onAccent;
    case AppButtonVariant::destructive:
    case AppButtonVariant::youtube:
        return Qt::white;
    default:
        return tokens.textPrimary;
    }
}

KestroButtonStyle AppIconButton::buttonStyle() const
{
    const QColor base = baseFill(_options.variant, this);
    // The neutral option replaces the fill alone; the icon colour still follows the variant. A
    // neutral destructive button thus has a white icon on the neutral fill, and counts as matching
    // although its base fill is red.
    const QColor fill = _options.neutral ? QColor::fromRgba(AppButton::neutralFill) : base;
    const bool matching = _options.neutral || base.rgba() == AppButton::neutralFill;
    return KestroControlStyle::button(fill, iconColor(_options.variant, this), matching);
}

QSize AppIconButton::sizeHint() const
{
    return _close ? _close->sizeHint() : QSize(static_cast<int>(size), static_cast<int>(size));
}

} // namespace kestro
