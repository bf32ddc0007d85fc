/*
 * Lays out the head row of a browsing page by hand, without Qt layouts, and draws the expiry badge
 * that sits in it. Title, expiry, column width, locale, font and resize changes end in relayout(),
 * which picks the wide or the compact layout and then fixes the bar's height to what that layout
 * stored in _height. Both layouts take widths from the ends inwards, so each placed item leaves
 * less room for the next. The choice follows the width of the window, not of the bar, so a window
 * watcher triggers relayout() as well as the bar's own resize event.
 */
#include "widgets/section_top_bar.h"

#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "widgets/quick_navigation_strip.h"
#include "core/window_resize_watcher.h"
#include "widgets/pixel_rect.h"
#include "buttons/app_icon_button.h"
#include "widgets/app_brand_logo.h"
#include "identity/header_brand_identity.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "player/player_status_bar.h"
#include "player/reference_playback_action.h"
#include "state/provider_container.h"
#include "widgets/shell_navigation.h"

#include <QDateTime>
#include <QEvent>
#include <QFontMetricsF>
#include <QLabel>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

constexpr double kStripGap = 12;        // back button to strip, strip or title onwards
constexpr double kBadgeGap = 14;        // after the expiry badge
constexpr double kTrailingRowGap = 8;   // compact bar: row to the search control below
constexpr double kTitleSearchGap = 14;  // compact bar: title to the search control beside it
constexpr double kBrandNarrow = 160;
constexpr double kBrandWide = 280;
constexpr double kCompactStripMax = 380;

// Negative sizes become zero, so callers may pass the plain difference of two edges even where the
// room has run out.
QRect rectAt(double x, double y, double w, double h)
{
    return pixelRect(QRectF(x, y, std::max(0.0, w), std::max(0.0, h)));
}

// Places widget in a box, at its preferred height (at most the box's) and centred vertically.
void placeCentred(QWidget *widget, double x, double y, double w, double h)
{
    // A control that prefers 40 in a box of 52 gets 40 and starts 6 down; one that prefers 60 is
    // cut to 52. The minimum height also covers a widget without a size hint, whose hint height is
    // -1.
    const double height = std::min<double>(h, std::max(widget->sizeHint().height(), widget->minimumHeight()));
    widget->setGeometry(rectAt(x, y + (h - height) / 2, w, height));
}

} // namespace

// ---- ExpiryBadge

ExpiryBadge::ExpiryBadge(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("section-top-bar-expiry"));
}

void ExpiryBadge::setExpiresAt(Instant expiresAt, const Clock &clock)
{
    _expiresAt = expiresAt;
    // The state is fixed at this moment and does not follow the clock by itself: the owner must
    // call again for the dot and the word to change. An expiry equal to now still counts as
    // active.
    _expired = expiresAt < clock.nowMicros();
    refreshText();
}

void ExpiryBadge::refreshText()
{
    const AppLocalizations &texts = AppLocalizations::of(this);
    // Instants are in microseconds, hence the division to milliseconds. The day is the local one:
    // 23:30 UTC on the 31st reads as the 1st in a zone one hour ahead.
    const QDate date = QDateTime::fromMSecsSinceEpoch(_expiresAt / 1000, Qt::UTC).toLocalTime().date();
    // The locale's compact date with the full year.
    QString pattern = texts.locale().dateFormat(QLocale::ShortFormat);
    // The check keeps a pattern that already has four digits from being doubled to eight;
    // "dd/MM/yy" becomes "dd/MM/yyyy".
    if (!pattern.contains(QLatin1String("yyyy")))
        pattern.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    _text = texts.text(_expired ? AppText::expired : AppText::expiresOn) + QLatin1Char(' ')
            + texts.formatDate(date, pattern);
    // The text sets the width in sizeHint(), so the size is announced as changed along with the
    // repaint.
    updateGeometry();
    update();
}

QFont ExpiryBadge::textFont() const
{
    AppTextStyle style = AppThemeContext::of(this).text.bodySmall;
    style.size = 12;
    return style.font();
}

QSize ExpiryBadge::sizeHint() const
{
    const QFontMetricsF metrics(textFont());
    // The same offsets as in paintEvent(): 10 margin, 7 dot, 7 gap, the text, 10 margin. Change
    // them in both places, or the text is clipped or sits off balance.
    const double width = 10 + dotSize + 7 + metrics.horizontalAdvance(_text) + 10;
    const double height = 8 + std::max<double>(dotSize, metrics.height()) + 8;
    // toSize() rounds to the nearest pixel and may round down, so one pixel is added: a text of
    // 60.4 makes 94.4, which rounds to 94 and is returned as 95.
    return QSizeF(width, height).toSize() + QSize(1, 0);
}

void ExpiryBadge::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    // The radius is capped at half the height, so a badge 31 high gets round ends of 15.5 instead
    // of the full 22.
    paintKestroBox(painter, box, std::min(radius, box.height() / 2), QColor::fromRgba(fill),
                   KestroBorderSide{QColor::fromRgba(border), 1});
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(_expired ? expiredDot : activeDot));
    painter.drawEllipse(QRectF(10, (box.height() - dotSize) / 2, dotSize, dotSize));
    painter.setFont(textFont());
    painter.setPen(AppThemeContext::appTokens(this).textPrimary);
    painter.drawText(box.adjusted(10 + dotSize + 7, 0, -10, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     _text);
}

void ExpiryBadge::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        refreshText();
}

// ---- SectionTopBar

SectionTopBar::SectionTopBar(Options options, QWidget *parent) : QWidget(parent), _options(std::move(options))
{
    setObjectName(QStringLiteral("section-top-bar"));
    // The bars read left to right in every language.
    setLayoutDirection(Qt::LeftToRight);

    _backBox = new QWidget(this);
    ReferencePlaybackActionScope::install(_backBox, {false, 52.0, std::nullopt});
    _back = new AppBackButton(_options.onBack, _backBox);
    _back->setObjectName(QStringLiteral("section-top-bar-back"));

    _strip = new QuickNavigationStrip([this](int tab) { selectTab(tab); }, this);
    _title = new QLabel(this);
    _title->setObjectName(QStringLiteral("section-top-bar-title"));
    _title->setTextFormat(Qt::PlainText);
    _badge = new ExpiryBadge(this);
    auto *clock = new PlayerClock(this);
    clock->setObjectName(QStringLiteral("section-top-bar-clock"));
    if (_options.clock)
        clock->setClock(_options.clock);
    _clock = clock;
    _brand = new HeaderBrandIdentity(AppBrandLogo::plain(28), Qt::AlignRight | Qt::AlignVCenter, this);
    _brand->setObjectName(QStringLiteral("section-top-bar-brand"));
    _actionBox = new QWidget(this);
    _actionBox->setObjectName(QStringLiteral("section-top-bar-action"));
    // Taking the action and the search control as children also makes the bar delete them with
    // itself; the callers keep no ownership. The action goes into its own box, which the layouts
    // show, hide and place.
    if (_options.action)
        _options.action->setParent(_actionBox);
    if (_options.trailing)
        _options.trailing->setParent(this);
    new WindowResizeWatcher(this, [this] { relayout(); });
    // Must come last: it runs the first relayout(), which uses the child widgets made above.
    setExpiresAt(_options.expiresAt);
}

SectionTopBar::~SectionTopBar() = default;

std::optional<int> SectionTopBar::sectionIndex() const
{
    // An explicit section wins even when it is -1 for home: the optional holds a value, so the
    // strip shows and the title does not.
    if (_options.selectedSection)
        return _options.selectedSection;
    // The labels are those of the current language, so a page title matches only while it is in
    // that same language. The result is worked out afresh at each layout rather than stored.
    const AppLocalizations &texts = AppLocalizations::of(this);
    for (int section = 0; section < 3; ++section)
        if (_options.title == texts.sectionLabel(section))
            return section;
    return std::nullopt;
}

void SectionTopBar::setExpiresAt(std::optional<Instant> expiresAt)
{
    // The clock is held as a plain pointer and read again on later calls, so a clock given in the
    // options must outlive the bar.
    const Clock &clock = _options.clock ? *_options.clock : SystemClock::instance();
    // The pages set it on every rebuild: the same date, on the same side of now, lays nothing out again.
    if (_expirySet && expiresAt == _options.expiresAt &&
        (!expiresAt || (*expiresAt < clock.nowMicros()) == _badge->isExpired()))
        return;
    // Without this flag the constructor's call would compare the options' expiry with itself and
    // could return before the first layout. Afterwards an unchanged date still passes once now has
    // moved beyond it, because the badge's stored state then differs.
    _expirySet = true;
    _options.expiresAt = expiresAt;
    if (expiresAt)
        _badge->setExpiresAt(*expiresAt, clock);
    relayout();
}

void SectionTopBar::setTitle(const QString &title)
{
    if (title == _options.title)
        return;
    _options.title = title;
    relayout();
}

void SectionTopBar::setColumnWidths(std::optional<double> categoryWidth, std::optional<double> contentWidth)
{
    if (categoryWidth == _options.categoryWidth && contentWidth == _options.contentWidth)
        return;
    _options.categoryWidth = categoryWidth;
    _options.contentWidth = contentWidth;
    relayout();
}

double SectionTopBar::windowWidth() const
{
    return AppLayout::of(this).size().width();
}

double SectionTopBar::barHeight() const
{
    // At a scale of 1 the 40 is raised to 52, at 1.5 the bar is 60 high, and from 2.5 on it stays
    // at 100.
    return std::clamp(40 * AppThemeContext::displayScale(this), 52.0, 100.0);
}

void SectionTopBar::selectTab(int tab)
{
    // The tab is switched first and the routes are closed last, as closing them may take away the
    // page that holds this bar; nothing of the bar is used after that. Either step is left out
    // when its container or navigator is not found.
    if (ProviderContainer *container = ProviderContainer::of(this))
        container->read(shellNavigationProvider)->selectTab(*container, tab);
    if (Navigator *navigator = Navigator::of(this); navigator && navigator->canPop())
        navigator->popToFirst();
}

void SectionTopBar::relayout()
{
    // setFixedHeight() below can deliver a resize event at once, which calls back into this
    // method; the flag ends that inner call, so the layout does not recurse.
    if (_layingOut)
        return;
    _layingOut = true;
    const std::optional<int> section = sectionIndex();
    // Decided before the layouts run, and together with the strip and title, of which exactly one
    // is made visible: the strip with a section, the title without.
    _wide = section && windowWidth() >= wideMinWindowWidth;
    _strip->setVisible(section.has_value());
    _strip->setSelectedSection(section);
    _title->setVisible(!section);
    if (_wide)
        layoutWide(barHeight());
    else
        layoutCompact();
    // Each layout leaves its total in _height, bottom space included. Setting it only on a change
    // spares the parent a needless new layout.
    if (height() != _height)
        setFixedHeight(_height);
    _layingOut = false;
}

void SectionTopBar::layoutWide(double h)
{
    const AppLayout layout = AppLayout::of(this);
    const double window = layout.size().width();
    const double width = this->width();
    // The leading block matches the page's category column when its width is given, else the
    // layout's sidebar width, so that the search control starts beyond that column.
    const double lead = _options.categoryWidth.value_or(layout.browserSidebarWidth());

    // Left block: back button, 12, the strip over the rest of the leading width.
    const QSize backSize = _back->sizeHint();
    _backBox->setGeometry(rectAt(0, (h - backSize.height()) / 2, backSize.width(), backSize.height()));
    _back->setGeometry(QRect(QPoint(0, 0), backSize));
    const double stripX = backSize.width() + kStripGap;
    // The widths come before the move, because the vertical centring reads the strip's resulting
    // size. With a lead of 240 and a back button 40 wide, the strip starts at 52 and gets 188.
    _strip->setEqualWidths(std::max(0.0, lead - stripX));
    _strip->move(QPointF(stripX, (h - _strip->stripSize().height()) / 2).toPoint());

    // Right end: expiry and clock from 1000 wide, then the action.
    double right = width;
    _actionBox->setVisible(_options.action != nullptr);
    if (_options.action) {
        right -= actionBox;
        _actionBox->setGeometry(rectAt(right, (h - actionBox) / 2, actionBox, actionBox));
        // An action larger than 52 is cut to the box; a smaller one is centred in it.
        const QSize size = _options.action->sizeHint().boundedTo(QSize(actionBox, actionBox));
        _options.action->setGeometry(QRect(QPoint((actionBox - size.width()) / 2, (actionBox - size.height()) / 2), size));
        right -= space;
    }
    const bool roomy = window >= clockMinWindowWidth;
    if (_clock) {
        _clock->setVisible(roomy);
        if (roomy) {
            const QSize size = _clock->sizeHint();
            right -= size.width();
            _clock->setGeometry(rectAt(right, (h - size.height()) / 2, size.width(), size.height()));
        }
    }
    const bool badge = roomy && _options.expiresAt.has_value();
    _badge->setVisible(badge);
    if (badge) {
        const QSize size = _badge->sizeHint();
        right -= kBadgeGap + size.width();
        _badge->setGeometry(rectAt(right, (h - size.height()) / 2, size.width(), size.height()));
    }
    // The search control, centred in the content region beside the leading block.
    if (QWidget *trailing = _options.trailing) {
        const double regionX = lead + kStripGap;
        // It never runs under the row at the right end.
        const double rowStart = right < width ? right - space : width;
        // With a lead of 240 the region starts at 252. If the row at the right end starts at 692,
        // rowStart is 680 and the region is 428 wide, so a control 300 wide lands at 316. Where
        // the row reaches into the lead the region turns negative and the control gets zero width.
        const double region = std::min(_options.contentWidth.value_or(width - regionX), rowStart - regionX);
        const double searchWidth = std::max(0.0, std::min(region, browserSearchWidth(this)));
        placeCentred(trailing, regionX + (region - searchWidth) / 2, 0, searchWidth, h);
        trailing->setVisible(true);
    }

    if (_brand)
        _brand->setVisible(false);
    _height = static_cast<int>(std::ceil(h + bottomSpace));
}

void SectionTopBar::layoutCompact()
{
    const AppLayout layout = AppLayout::of(this);
    const double window = layout.size().width();
    const bool roomy = window >= roomyMinWindowWidth;
    const double width = this->width();
    const std::optional<int> section = sectionIndex();
    const QSize backSize = _back->sizeHint();
    // The row is at least as high as the action box, whether or not there is an action, so the
    // bar's height does not depend on one.
    const double rowHeight = std::max<double>(backSize.height(), actionBox);

    _backBox->setGeometry(rectAt(0, (rowHeight - backSize.height()) / 2, backSize.width(), backSize.height()));
    _back->setGeometry(QRect(QPoint(0, 0), backSize));
    double x = backSize.width() + kStripGap;

    // From the end: the brand block (without a section), then the action before it.
    double end = width;
    if (_brand) {
        _brand->setVisible(!section);
        if (!section) {
            const double brandWidth = roomy ? kBrandWide : kBrandNarrow;
            end -= brandWidth;
            _brand->setGeometry(rectAt(end, 0, brandWidth, rowHeight));
            end -= space;
        }
    }
    _actionBox->setVisible(_options.action != nullptr);
    if (_options.action) {
        end -= actionBox;
        _actionBox->setGeometry(rectAt(end, (rowHeight - actionBox) / 2, actionBox, actionBox));
        const QSize size = _options.action->sizeHint().boundedTo(QSize(actionBox, actionBox));
        _options.action->setGeometry(QRect(QPoint((actionBox - size.width()) / 2, (actionBox - size.height()) / 2), size));
        end -= space;
    }

    QWidget *trailing = _options.trailing;
    bool trailingInRow = false;
    if (section) {
        // Two thirds of the window, roughly, within limits: a window of 400 gives 264, one of 200
        // is raised to 180 and one of 600 is held at 380. The room left between the back button
        // and end caps it again.
        const double maxWidth = roomy ? kCompactStripMax : std::clamp(0.66 * window, 180.0, kCompactStripMax);
        _strip->setNaturalWidths(std::min(maxWidth, std::max(0.0, end - x)));
        _strip->move(QPointF(x, (rowHeight - _strip->stripSize().height()) / 2).toPoint());
    } else {
        double titleEnd = end;
        if (trailing && roomy) {
            const double searchWidth = browserSearchWidth(this);
            // The control's width is taken off before the title is measured, so a long title is
            // shortened rather than run beneath it.
            titleEnd = end - searchWidth - kTitleSearchGap;
            placeCentred(trailing, titleEnd + kTitleSearchGap, 0, searchWidth, rowHeight);
            trailingInRow = true;
        }
        AppTextStyle style = AppThemeContext::of(this).text.titleLarge;
        style.size = 22;
        style.weight = 700;
        const QFont font = style.font();
        _title->setFont(font);
        QPalette palette = _title->palette();
        palette.setColor(QPalette::WindowText, AppThemeContext::appTokens(this).textPrimary);
        _title->setPalette(palette);
        const double titleWidth = std::max(0.0, titleEnd - x);
        // Only the label gets the shortened text. The full title stays in the options, where
        // sectionIndex() compares it and from where a wider bar can show it whole again.
        _title->setText(QFontMetricsF(font).elidedText(_options.title, Qt::ElideRight, titleWidth));
        _title->setGeometry(rectAt(x, 0, titleWidth, rowHeight));
    }

    double h = rowHeight;
    if (trailing) {
        trailing->setVisible(true);
        if (!trailingInRow && !roomy) {
            // An upright window offers its full width, any other the usual search width. The bar's
            // own width and the control's maximum still limit it, and what remains is aligned to
            // the right.
            const bool portrait = layout.size().height() > layout.size().width();
            const double searchWidth = portrait ? window : browserSearchWidth(this);
            // A control that caps its own width still ends at the bar's end.
            const double trailingWidth = std::min({width, searchWidth, double(trailing->maximumWidth())});
            const double trailingHeight = trailing->sizeHint().height();
            trailing->setGeometry(rectAt(width - trailingWidth, h + kTrailingRowGap, trailingWidth, trailingHeight));
            // A control 48 high under a row of 52 starts at 60 and brings the rows to 108; with
            // the bottom space the bar is 118 high.
            h += kTrailingRowGap + trailingHeight;
        } else if (!trailingInRow) {
            trailing->setVisible(false); // no place for it beside a strip on a roomy window
        }
    }
    _badge->setVisible(false);
    if (_clock)
        _clock->setVisible(false);
    _height = static_cast<int>(std::ceil(h + bottomSpace));
}

QSize SectionTopBar::sizeHint() const
{
    // The height is that of the last layout, so it is right only after relayout() has run, which
    // the constructor ensures.
    return QSize(QWidget::sizeHint().width(), _height);
}

void SectionTopBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void SectionTopBar::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::FontChange) {
        // Goes to the badge directly, since the bar's own setExpiresAt() would return early for an
        // unchanged date. The badge has its new text before relayout() measures it.
        if (_options.expiresAt)
            _badge->setExpiresAt(*_options.expiresAt, _options.clock ? *_options.clock : SystemClock::instance());
        relayout();
    }
}

} // namespace kestro
