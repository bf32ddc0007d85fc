/*
 * Lays out the header row of a dialog and paints its icon and count badge. The constructor adds
 * just the parts that were asked for, each with its own gap, and gives a stretch factor to the
 * title alone, so the title takes the spare width. Later events change only the title's direction.
 */
#include "dialogs/kestro_dialog_header.h"

#include "controls/kestro_control_style.h"
#include "core/theme/app_theme_context.h"
#include "dialogs/kestro_dialog_buttons.h"
#include "text/app_marquee_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>

#include <cmath>

namespace kestro {

namespace {

class HeaderIcon final : public QWidget {
public:
    HeaderIcon(KestroIcon icon, QWidget *parent) : QWidget(parent), _icon(icon) { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintKestroIcon(painter, QRectF(rect()), _icon, 22, QColor::fromRgba(0xFFB9A7FF));
    }

private:
    KestroIcon _icon;
};

} // namespace

KestroDialogHeader::KestroDialogHeader(const QString &title, KestroIcon icon, bool showClose,
                                       std::optional<int> count, QWidget *backButton, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("dialog-header"));
    // Child widgets inherit this direction, so the title needs its own set explicitly below, or
    // right-to-left text would be treated as left-to-right.
    setLayoutDirection(Qt::LeftToRight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    if (backButton) {
        // The wrapper carries the same scope settings that KestroCloseButton installs on itself,
        // so both buttons get equal treatment. The caller's button is reparented into it and from
        // then on belongs to the header.
        auto *scope = new QWidget(this);
        ReferencePlaybackActionScope::install(scope, {true, 44.0, std::nullopt});
        auto *scopeLayout = new QHBoxLayout(scope);
        scopeLayout->setContentsMargins(0, 0, 0, 0);
        backButton->setParent(scope);
        scopeLayout->addWidget(backButton);
        row->addWidget(scope, 0, Qt::AlignVCenter);
        row->addSpacing(10);
    }
    if (!icon.isNull()) {
        row->addWidget(new HeaderIcon(icon, this), 0, Qt::AlignVCenter);
        row->addSpacing(10);
    }
    _title = new AppMarqueeText(title, this);
    _title->setObjectName(QStringLiteral("dialog-title"));
    // The theme's titleSmall is only the base: line height, weight and colour are fixed here, so a
    // theme that changes those three does not alter the title.
    AppTextStyle style = AppThemeContext::textTheme(this).titleSmall;
    style.lineHeight = 1.2;
    style.weight = 700;
    style.color = QColor::fromRgba(0xFFF2F3F7);
    _title->setTextStyle(style);
    _title->setLayoutDirection(locale().textDirection());
    row->addWidget(_title, 1, Qt::AlignVCenter);
    // Tests whether a count was given and not its value, so a count of 0 still shows a badge.
    if (count) {
        row->addSpacing(8);
        row->addWidget(new KestroCountBadge(*count, this), 0, Qt::AlignVCenter);
    }
    if (showClose) {
        row->addSpacing(12);
        row->addWidget(new KestroCloseButton({}, this), 0, Qt::AlignVCenter);
    }
}

void KestroDialogHeader::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // An explicitly set direction no longer follows the locale by itself, so it is set again
    // whenever the locale may have changed.
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::ParentChange)
        _title->setLayoutDirection(locale().textDirection());
}

KestroCountBadge::KestroCountBadge(int count, QWidget *parent) : QWidget(parent), _text(QString::number(count))
{
    setObjectName(QStringLiteral("version-count"));
    setAccessibleName(_text);
    // With a fixed policy, layouts give the badge exactly its sizeHint.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Shared by sizeHint and paintEvent: measuring with one font and drawing with another would clip
// the number or leave it in a badge of the wrong size.
QFont KestroCountBadge::badgeFont() const
{
    AppTextStyle style;
    style.size = 13;
    style.weight = 800;
    return style.font();
}

QSize KestroCountBadge::sizeHint() const
{
    const QFontMetricsF metrics(badgeFont());
    // Leaves 10 on each side and 6 above and below the text, and rounds up so that no fraction is
    // cut off. An advance of 15.3 gives 35.3, hence a width of 36.
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(_text) + 20)),
                 static_cast<int>(std::ceil(metrics.height() + 12)));
}

void KestroCountBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintKestroBox(painter, QRectF(rect()), 8, QColor::fromRgba(0xFF352660), {QColor::fromRgba(0xFF69529D), 1});
    painter.setFont(badgeFont());
    painter.setPen(QColor::fromRgba(0xFFEEE7FF));
    painter.drawText(rect(), Qt::AlignCenter, _text);
}

} // namespace kestro
