/*
 * Lays out an icon and label beside a control and switches between side-by-side and stacked as the
 * width changes. Each resize passes the width to arrange(), which touches the layout only when the
 * mode flips. Colours and text style come from the theme through applyStyle(), run at construction
 * and again on font or parent changes, while the fill is read at paint time.
 */
#include "panels/app_control_row.h"

#include "controls/kestro_control_style.h"
#include "core/theme/app_theme_context.h"
#include "kit/kestro_icon_view.h"
#include "text/kestro_label.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>

namespace kestro {

namespace {

// Counted into the bottom margin and cut off the painted box, so this strip stays unfilled below
// the row; a row 60 high gets a box 54 high.
constexpr int spaceBelow = 6;

} // namespace

AppControlRow::AppControlRow(KestroIcon icon, const QString &label, QWidget *control, QWidget *parent)
    : QWidget(parent), _control(control)
{
    _labelPart = new QWidget;
    auto *labelRow = new QHBoxLayout(_labelPart);
    labelRow->setContentsMargins(0, 0, 0, 0);
    labelRow->setSpacing(8);
    _icon = new KestroIconView(icon, 20);
    _label = new KestroLabel(label);
    _label->setObjectName(QStringLiteral("control-row-label"));
    _label->setMaxLines(0);
    _label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    labelRow->addWidget(_icon, 0, Qt::AlignVCenter);
    labelRow->addWidget(_label, 1, Qt::AlignVCenter);

    _body = new QBoxLayout(QBoxLayout::LeftToRight, this);
    _body->setContentsMargins(10, 6, 10, 6 + spaceBelow);
    _body->setSpacing(12);
    _body->addWidget(_labelPart, 1);
    if (_control)
        _body->addWidget(_control, 0, Qt::AlignVCenter);
    applyStyle();
}

// Without a control, or with the property unset, the answer is false.
bool AppControlRow::controlIsSwitch() const
{
    return _control && _control->property(switchProperty).toBool();
}

void AppControlRow::arrange(int width)
{
    // A slider row stacks at 439 and stands side by side at 440; a switch row never stacks.
    const bool stacked = width < stackBelowWidth && !controlIsSwitch();
    // _stacked starts as false, matching the direction and spacing set in the constructor, so a
    // wide row's first resize changes nothing.
    if (stacked == _stacked)
        return;
    _stacked = stacked;
    _body->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    _body->setSpacing(stacked ? 0 : 12);
    if (_control)
        _body->setAlignment(_control, stacked ? (Qt::AlignTrailing | Qt::AlignVCenter) : Qt::AlignVCenter);
}

void AppControlRow::applyStyle()
{
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    _icon->setColor(tokens.accent);
    AppTextStyle style = AppThemeContext::textTheme(this).bodyMedium;
    style.color = tokens.textPrimary;
    _label->setTextStyle(style);
}

void AppControlRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(width());
}

void AppControlRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ParentChange)
        applyStyle();
}

void AppControlRow::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRectF box = QRectF(rect()).adjusted(0, 0, 0, -spaceBelow);
    paintKestroBox(painter, box, 8, AppThemeContext::appTokens(this).controlFill, {Qt::transparent, 0});
}

} // namespace kestro
