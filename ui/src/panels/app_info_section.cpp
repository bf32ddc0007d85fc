/*
 * Builds a card with an icon and title header above a column of given row widgets. The header's
 * colour and text style are pushed into the child widgets by applyStyle(), so they must be set
 * again when the font or parent changes. The card's fill and outline are instead read from the
 * theme on each paint.
 */
#include "panels/app_info_section.h"

#include "controls/kestro_control_style.h"
#include "core/theme/app_theme_context.h"
#include "kit/kestro_icon_view.h"
#include "text/app_marquee_text.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace kestro {

using namespace std::chrono_literals;

AppInfoSection::AppInfoSection(const QString &title, KestroIcon icon, const QList<QWidget *> &rows, QWidget *parent)
    : QWidget(parent), _rows(rows)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    _icon = new KestroIconView(icon, 20);
    _title = new AppMarqueeText(title);
    _title->setObjectName(QStringLiteral("info-section-title"));
    _title->setStartDelay(3s);
    _title->setMinimumCycle(6s);
    header->addWidget(_icon, 0, Qt::AlignVCenter);
    header->addWidget(_title, 1, Qt::AlignVCenter);
    column->addLayout(header);
    column->addSpacing(10);
    // Adding a row to the layout makes it a child of this section, which then deletes it; _rows
    // keeps plain pointers in the same order for rows().
    for (QWidget *row : rows)
        column->addWidget(row);
    // Runs last because it uses _icon and _title, which must exist by then.
    applyStyle();
}

void AppInfoSection::applyStyle()
{
    _icon->setColor(AppThemeContext::appTokens(this).accent);
    _title->setTextStyle(AppThemeContext::textTheme(this).titleSmall);
}

void AppInfoSection::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ParentChange)
        applyStyle();
}

void AppInfoSection::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    paintKestroBox(painter, QRectF(rect()), 12, tokens.cardFill, {tokens.outline, 1});
}

} // namespace kestro
