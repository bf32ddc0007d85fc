/*
 * Builds a tappable settings tile by placing a painted box inside HoverLift and laying out icon,
 * chevron, title and value on that box. The base class receives the tap callback, so this code
 * deals only with content and look. applyStyle() sets colours, scaled text and margins, and runs
 * at construction, on font or parent changes and on show. A resize refreshes just the margins.
 */
#include "panels/app_setting_card.h"

#include "controls/kestro_control_style.h"
#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "kit/kestro_icon_view.h"
#include "text/kestro_label.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kestro {

namespace {

// The tile's own box: card fill, outline, radius 12.
class SettingCardBox final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const AppThemeTokens tokens = AppThemeContext::appTokens(this);
        paintKestroBox(painter, QRectF(rect()), 12, tokens.cardFill, {tokens.outline, 1});
    }
};

} // namespace

AppSettingCard::AppSettingCard(const QString &title, const QString &value, KestroIcon icon,
                               std::function<void()> onTap, bool destructive, QWidget *parent)
    : HoverLift(new SettingCardBox, std::move(onTap), 12, parent), _destructive(destructive)
{
    // The column layout is installed on the inner box, not on the card itself; later code reaches
    // it through child()->layout().
    QWidget *box = child();
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    auto *column = new QVBoxLayout(box);
    column->setSpacing(0);
    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    _icon = new KestroIconView(icon, 22);
    _chevron = new KestroIconView(KestroIcons::chevronRight, 18);
    _chevron->setMirroredInRightToLeft(true);
    top->addWidget(_icon, 0, Qt::AlignTop);
    top->addStretch(1);
    top->addWidget(_chevron, 0, Qt::AlignTop);
    column->addLayout(top);
    // The stretch takes the spare height, keeping the icons at the top and the title and value at
    // the bottom.
    column->addStretch(1);
    _title = new KestroLabel(title);
    _title->setObjectName(QStringLiteral("setting-card-title"));
    _title->setMaxLines(2);
    column->addWidget(_title);
    column->addSpacing(4);
    _value = new KestroLabel(value);
    _value->setObjectName(QStringLiteral("setting-card-value"));
    _value->setMaxLines(1);
    column->addWidget(_value);
    setAccessibleName(title);
    applyStyle();
}

void AppSettingCard::setTitle(const QString &title)
{
    _title->setText(title);
    // The accessible name repeats the title, so both have to change together.
    setAccessibleName(title);
}

void AppSettingCard::setValue(const QString &value)
{
    _value->setText(value);
}

int AppSettingCard::innerSpace() const
{
    return AppLayout::of(this).compact() ? 10 : 16;
}

// Needs the labels, the icons and the box's layout to exist, hence its place at the end of the
// constructor. Text sizes follow the display scale: at 1.5 the title is 18 and the value 15.
void AppSettingCard::applyStyle()
{
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    const double scale = AppThemeContext::displayScale(this);
    _icon->setColor(_destructive ? tokens.danger : tokens.accent);
    _chevron->setColor(tokens.textSecondary);
    AppTextStyle title = AppTextStyle().withSize(12 * scale).withWeight(600).withColor(tokens.textPrimary);
    title.lineHeight = 1.15;
    _title->setTextStyle(title);
    _value->setTextStyle(AppTextStyle().withSize(10 * scale).withColor(tokens.textMuted));
    const int space = innerSpace();
    child()->layout()->setContentsMargins(space, space, space, space);
}

void AppSettingCard::changeEvent(QEvent *event)
{
    HoverLift::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ParentChange)
        applyStyle();
}

void AppSettingCard::showEvent(QShowEvent *event)
{
    HoverLift::showEvent(event);
    // Theme, scale and window layout are looked up through the widget, so they are read again once
    // the card is shown in its actual window.
    applyStyle();
}

void AppSettingCard::resizeEvent(QResizeEvent *event)
{
    HoverLift::resizeEvent(event);
    const int space = innerSpace();
    // Checking the left margin is enough, since the four sides are always set to the same value.
    if (child()->layout()->contentsMargins().left() != space)
        child()->layout()->setContentsMargins(space, space, space, space);
}

} // namespace kestro
