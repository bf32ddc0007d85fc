/*
 * Builds the settings page, a scrolling grid of eight cards, and starts what each card stands for.
 * Provider values reach the members through refresh, and applyValues writes them on the cards; a
 * press goes to openCard, which passes current values on to a coroutine. The flows written here
 * show a dialog, wait for the std::any it was closed with, and store the choice through a notifier
 * or the repository; none of them writes to the cards. A card's position in the list ties
 * buildCards, applyValues and openCard together.
 */
#include "features/settings/presentation/settings_screen.h"

#include "features/favorites/application/favorites_providers.h"
#include "features/navigation/application/shell_tab.h"
#include "features/settings/application/settings_providers.h"
#include "features/sources/application/source_providers.h"
#include "services/service_providers.h"
#include "buttons/app_button.h"
#include "core/page_scroll_area.h"
#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "widgets/app_page_scaffold.h"
#include "widgets/equal_cell_grid.h"
#include "widgets/section_top_bar.h"
#include "dialogs/app_modal.h"
#include "dialogs/app_modal_button.h"
#include "features/settings/presentation/hidden_categories_editor.h"
#include "features/settings/presentation/parental_pin_dialog.h"
#include "features/settings/presentation/settings_kit.h"
#include "features/settings/presentation/settings_rules.h"
#include "features/settings/presentation/subtitle_settings_dialog.h"
#include "grid/grid_geometry.h"
#include "l10n/app_localizations.h"
#include "notifications/app_snack_bar.h"
#include "panels/app_setting_card.h"
#include "ports/settings_repository.h"
#include "state/consumer_binding.h"
#include "core/async/detach.h"

#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kestro {

namespace {

// Row i of the format dialog stands for kFormats[i], in its label as well as in its selection, so
// the order here is the order on screen.
const QStringList kFormats{QStringLiteral("default"), QStringLiteral("ts"), QStringLiteral("m3u8")};
const QList<double> kScales{0.7, 0.8, 0.9, 1.0, 1.1, 1.2};
// The empty entry stands for following the system: languageLabel turns its missing locale into the
// system label, and manageLanguage stores no locale for it.
const QStringList kLanguageChoices{QString(), QStringLiteral("en"), QStringLiteral("fr"), QStringLiteral("es"),
                                   QStringLiteral("ar")};

AppButton *choiceButton(const QString &label, AppButtonVariant variant, KestroIcon icon, std::function<void()> onPressed)
{
    auto *button = new AppButton(label, variant, std::move(onPressed));
    button->setIcon(icon);
    return button;
}

} // namespace

// Any format other than ts and m3u8 gets the default label. In right-to-left layouts U+200E, the
// left-to-right mark, goes on both sides so that the brackets and the dot keep their places next
// to Arabic text.
QString liveFormatLabel(const QWidget *context, const QString &format)
{
    // The two format names read left to right in every language (marked so in right-to-left text).
    const bool rtl = context && context->layoutDirection() == Qt::RightToLeft;
    const QString mark = rtl ? QString(QChar(0x200E)) : QString();
    if (format == u"ts")
        return mark + QStringLiteral("MPEGTS (.ts)") + mark;
    if (format == u"m3u8")
        return mark + QStringLiteral("HLS (.m3u8)") + mark;
    return appText(context, AppText::defaultChoice);
}

// No locale and a language outside the four both end at the system label; only the language
// counts, so en_GB and en_US read the same.
QString languageLabel(const QWidget *context, const std::optional<QLocale> &locale)
{
    const QString code = locale ? QLocale::languageToCode(locale->language()) : QString();
    if (code == u"en")
        return appText(context, AppText::english);
    if (code == u"fr")
        return appText(context, AppText::french);
    if (code == u"es")
        return appText(context, AppText::spanish);
    if (code == u"ar")
        return appText(context, AppText::arabic);
    return appText(context, AppText::systemLanguage);
}

// The order matters: the cards need _grid as parent, refresh writes to cards that must exist by
// then, and applyLayout places them last. Without a provider container there is no binding, and
// the cards keep the text of the members' initial values.
SettingsScreen::SettingsScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("settings-screen"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // One scroll view that always scrolls, inside the page frame.
    _scroll = makePageScrollArea(nullptr, true);
    _scroll->setObjectName(QStringLiteral("settings-scroll"));
    _column = new QWidget;
    _column->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildTopBar();
    _gap = new QWidget(_column);
    column->addWidget(_gap);
    _grid = new EqualCellGrid(_column);
    _grid->setObjectName(QStringLiteral("settings-grid"));
    column->addWidget(_grid);
    column->addStretch(1);
    _scroll->setWidget(_column);
    // Watched on the viewport, not on the screen, because its width is what applyLayout divides
    // into columns.
    _scroll->viewport()->installEventFilter(this);
    outer->addWidget(new AppPageScaffold(_scroll, true, Qt::transparent, this));

    buildCards();
    if (ProviderContainer *container = ProviderContainer::of(this)) {
        _binding = new ConsumerBinding(*container, this, [this](ConsumerBinding &binding) { refresh(binding); });
        _binding->refresh();
    }
    applyLayout();
}

// Also runs again after a language change, as the title is fixed when the bar is built. The new
// bar goes in at index 0, above the gap and the grid.
void SettingsScreen::buildTopBar()
{
    QPointer<SettingsScreen> self(this);
    SectionTopBar::Options bar;
    bar.title = appText(this, AppText::settings);
    bar.onBack = [self] {
        if (!self)
            return;
        if (ProviderContainer *container = ProviderContainer::of(self))
            container->notifier(shellTabProvider)->select(0);
    };
    auto *column = static_cast<QVBoxLayout *>(_column->layout());
    if (_topBar) {
        column->removeWidget(_topBar);
        // Deletion waits for the event loop, so the old bar is taken out of the layout and hidden
        // now; otherwise both bars could show for a moment.
        _topBar->hide();
        _topBar->deleteLater();
    }
    _topBar = new SectionTopBar(bar, _column);
    column->insertWidget(0, _topBar);
    _topBar->show();
}

// Creates the cards anew in the fixed order that applyValues and openCard address by index: a card
// moved here must move in both. It fills in the values but does not place the cards, so the caller
// has to run applyLayout afterwards.
void SettingsScreen::buildCards()
{
    struct CardSpec {
        KestroIcon icon;
        QString title;
        bool destructive;
        const char *name;
    };
    const QList<CardSpec> specs{
        {SettingsIcons::textSize, appText(this, AppText::displaySize), false, "settings-display-size"},
        {SettingsIcons::translate, appText(this, AppText::preferredLanguage), false, "settings-language"},
        {SettingsIcons::liveTv, appText(this, AppText::liveStreamFormat), false, "settings-live-format"},
        {SettingsIcons::closedCaptions, appText(this, AppText::subtitleSettings), false, "settings-subtitles"},
        {SettingsIcons::hidden, appText(this, AppText::hiddenCategories), false, "settings-hidden-categories"},
        {SettingsIcons::cleaning, appText(this, AppText::clearHistory), true, "settings-clear-history"},
        {SettingsIcons::family, appText(this, AppText::parentalControl), false, "settings-parental-control"},
        {SettingsIcons::playlist, appText(this, AppText::changePlaylist), false, "settings-change-playlist"},
    };
    for (AppSettingCard *card : _cards)
        card->deleteLater();
    _cards.clear();
    for (int i = 0; i < specs.size(); ++i) {
        auto *card = new AppSettingCard(specs[i].title, QString(), specs[i].icon, [this, i] { openCard(i); },
                                        specs[i].destructive, _grid);
        card->setObjectName(QString::fromLatin1(specs[i].name));
        card->show();
        _cards.append(card);
    }
    applyValues();
}

// Callback of the binding: it reads the watched values, falls back for those that have none yet,
// and ends by writing the cards. The members also serve openCard, so a dialog starts from what its
// card shows.
void SettingsScreen::refresh(ConsumerBinding &binding)
{
    _scale = binding.watch(displayScaleProvider);
    _locale = binding.watch(preferredLocaleProvider);
    // While a value loads or failed, its card shows the fallback.
    _format = binding.watch(liveStreamFormatProvider).valueOr(QStringLiteral("default"));
    SubtitleSettings loading;
    loading.size = 16;
    _subtitles = binding.watch(subtitleSettingsProvider).valueOr(loading);
    _channelCount = int(binding.watch(recentChannelsProvider).valueOr({}).size());
    const QList<MediaItem> media = binding.watch(recentMediaItemsProvider).valueOr({});
    // The media list mixes kinds, so each is counted apart: with 4 channels, 3 movies and 2 series
    // the card says 9 entries, while the clear history dialog lists the three counts.
    _movieCount = int(std::count_if(media.cbegin(), media.cend(),
                                    [](const MediaItem &item) { return item.type == MediaItemType::movie; }));
    _seriesCount = int(std::count_if(media.cbegin(), media.cend(),
                                     [](const MediaItem &item) { return item.type == MediaItemType::series; }));
    _pinSet = binding.watch(parentalPinEnabledProvider).valueOr(false);
    applyValues();
}

// The size test skips calls made before buildCards has filled the list, as the indexes below
// assume the eight cards in their built order.
void SettingsScreen::applyValues()
{
    if (_cards.size() != 8)
        return;
    _cards[0]->setValue(settings_rules::scalePercentText(_scale));
    _cards[1]->setValue(languageLabel(this, _locale));
    _cards[2]->setValue(liveFormatLabel(this, _format));
    _cards[3]->setValue(_subtitles.enabled
                            ? appText(this, AppText::sizePxSubtitles, {{u"size", QString::number(std::lround(_subtitles.size))}})
                            : appText(this, AppText::subtitlesDisabled));
    _cards[4]->setValue(appText(this, AppText::manageHiddenCategories));
    _cards[5]->setValue(
        appText(this, AppText::countEntries, {{u"count", QString::number(_channelCount + _movieCount + _seriesCount)}}));
    _cards[6]->setValue(appText(this, _pinSet ? AppText::pinRequiredOnAppLaunch : AppText::setupALaunchPIN));
    _cards[7]->setValue(appText(this, AppText::openPlaylistManager));
}

// Recomputes the grid from the viewport's width. At 800 pixels, not compact and text scale 1.0,
// 800 / 260 gives 3 columns with 12 pixels between them, cells 76 + 48 = 124 high and a gap of 18.
// It has to follow each buildCards, since it hands the current cards to the grid.
void SettingsScreen::applyLayout()
{
    const bool compact = AppLayout::of(this).compact();
    const double textScale = KestroGridGeometry::textScaleOf(this);
    const double width = _scroll->viewport()->width();
    _columns = settings_rules::gridColumns(width, compact, textScale);
    _cellHeight = settings_rules::gridCellHeight(compact, textScale);
    _gap->setFixedHeight(compact ? 10 : 18);
    // The cast holds because the constructor puts an EqualCellGrid in _grid.
    static_cast<EqualCellGrid *>(_grid)->set(QList<QWidget *>(_cards.cbegin(), _cards.cend()), _columns,
                                             settings_rules::gridSpacing(compact), _cellHeight);
}

bool SettingsScreen::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _scroll->viewport() && event->type() == QEvent::Resize)
        applyLayout();
    return QWidget::eventFilter(watched, event);
}

void SettingsScreen::changeEvent(QEvent *event)
{
    // Texts are looked up when the bar and cards are built, so a new language means building both
    // again and then laying out the new cards. The _topBar test ignores a locale change that
    // arrives before the constructor has built the bar.
    if (event->type() == QEvent::LocaleChange && _topBar) {
        buildTopBar();
        buildCards();
        applyLayout();
    }
    QWidget::changeEvent(event);
}

// Starts the flow of the card at index without waiting for it; detach takes the coroutine with the
// log and a name for it. The values passed are those of the last refresh.
void SettingsScreen::openCard(int index)
{
    ProviderContainer *container = ProviderContainer::of(this);
    if (!container)
        return;
    switch (index) {
    case 0:
        detach(manageDisplaySize(), settingsLog, "the display size flow");
        break;
    case 1:
        detach(manageLanguage(), settingsLog, "the language flow");
        break;
    case 2:
        detach(manageLiveStreamFormat(_format), settingsLog, "the live stream format flow");
        break;
    case 3:
        detach(manageSubtitleSettings(_grid, _subtitles), settingsLog, "the subtitle settings flow");
        break;
    case 4:
        detach(manageHiddenCategories(_grid), settingsLog, "the hidden categories flow");
        break;
    case 5:
        detach(clearHistoryPicker(_channelCount, _movieCount, _seriesCount), settingsLog, "the clear history flow");
        break;
    case 6:
        detach(manageParentalPin(_grid, _pinSet), settingsLog, "the parental PIN flow");
        break;
    case 7:
        container->notifier(shellTabProvider)->select(1);
        break;
    default:
        break;
    }
}

// Each button closes the dialog with its scale as a double, and that value resumes the coroutine.
// From the first co_await on no member is used, because the screen may be destroyed while the
// dialog is open: only locals and the guarded pointers where and container are. The other flows
// below keep the same rule.
QCoro::Task<void> SettingsScreen::manageDisplaySize()
{
    QPointer<QWidget> where(_grid);
    QPointer<ProviderContainer> container = ProviderContainer::of(this);
    if (!container)
        co_return;
    const double current = _scale;
    // The buttons are made before the modal they close, so they share a slot that is filled once
    // the modal exists. The QPointer in it turns null when the modal is destroyed, and
    // closeSettingsDialog then does nothing.
    auto frame = std::make_shared<QPointer<QWidget>>();
    RouteBuilder builder = [where, frame, current]() -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("display-size-body"));
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);
        for (double scale : kScales) {
            // Doubles are compared with a tolerance so a stored 1.1 still matches after rounding
            // errors. A scale outside the list, such as 0.95, marks no button.
            const bool chosen = std::abs(scale - current) < 1e-9;
            AppButton *button = choiceButton(settings_rules::scalePercentText(scale), AppButtonVariant::primary,
                                             chosen ? KestroIcons::check : SettingsIcons::textSize,
                                             [frame, scale] { closeSettingsDialog(*frame, scale); });
            button->setObjectName(QStringLiteral("display-size-") + QString::number(std::lround(scale * 100)));
            button->setProperty("chosen", chosen);
            column->addWidget(button);
        }
        AppModalOptions options;
        options.title = appText(where, AppText::displaySize);
        options.icon = SettingsIcons::textSize;
        options.body = body;
        KestroModal *modal = AppModal::create(where, options);
        modal->setObjectName(QStringLiteral("display-size-dialog"));
        *frame = modal;
        return modal;
    };
    QCoro::Task<std::optional<std::any>> shown = AppModal::show(_grid, std::move(builder));
    const std::optional<std::any> result = co_await std::move(shown);
    // The pointer form of any_cast gives null for an empty or differently typed value instead of
    // throwing, so a dialog closed without a choice changes nothing.
    const double *scale = result ? std::any_cast<double>(&*result) : nullptr;
    if (!scale || !container)
        co_return;
    try {
        QCoro::Task<void> setting = container->notifier(displayScaleProvider)->setScale(*scale);
        co_await std::move(setting);
    } catch (const std::exception &error) {
        showSettingsSaveFailure(where, error);
    }
}

// The labels and title are fetched before the dialog is built, so the builder needs no access to
// the screen. labels[i] belongs to kLanguageChoices[i].
QCoro::Task<void> SettingsScreen::manageLanguage()
{
    QPointer<QWidget> where(_grid);
    QPointer<ProviderContainer> container = ProviderContainer::of(this);
    if (!container)
        co_return;
    // Without a locale the code is empty and equals the first choice, which marks the system
    // button as the current one.
    const QString currentCode = _locale ? QLocale::languageToCode(_locale->language()) : QString();
    QStringList labels;
    for (const QString &code : kLanguageChoices)
        labels.append(languageLabel(this, code.isEmpty() ? std::nullopt : std::optional<QLocale>(QLocale(code))));
    const QString title = appText(this, AppText::preferredLanguage);
    auto frame = std::make_shared<QPointer<QWidget>>();
    RouteBuilder builder = [where, frame, currentCode, labels, title]() -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("language-body"));
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        for (int i = 0; i < kLanguageChoices.size(); ++i) {
            const QString code = kLanguageChoices[i];
            const bool chosen = code == currentCode;
            AppButton *button = choiceButton(labels[i], chosen ? AppButtonVariant::primary : AppButtonVariant::secondary,
                                             chosen ? KestroIcons::check : SettingsIcons::language,
                                             [frame, code] { closeSettingsDialog(*frame, code); });
            button->setObjectName(QStringLiteral("language-") + (code.isEmpty() ? QStringLiteral("system") : code));
            button->setProperty("chosen", chosen);
            column->addWidget(button);
        }
        AppModalOptions options;
        options.title = title;
        options.icon = SettingsIcons::translate;
        options.body = body;
        KestroModal *modal = AppModal::create(where, options);
        modal->setObjectName(QStringLiteral("language-dialog"));
        *frame = modal;
        return modal;
    };
    QCoro::Task<std::optional<std::any>> shown = AppModal::show(_grid, std::move(builder));
    const std::optional<std::any> result = co_await std::move(shown);
    // A null pointer means no choice was made; an empty string is a choice, the system language,
    // and clears the locale.
    const QString *code = result ? std::any_cast<QString>(&*result) : nullptr;
    if (!code || !container)
        co_return;
    container->notifier(preferredLocaleProvider)->setLocale(code->isEmpty() ? std::nullopt
                                                                             : std::optional<QLocale>(QLocale(*code)));
}

// Unlike the two dialogs above, a tap only changes the shared Choice; OK closes the dialog with
// its format and Cancel closes it without a value. Once the format is stored, the live catalogue
// is downloaded if a source is selected.
QCoro::Task<void> SettingsScreen::manageLiveStreamFormat(QString format)
{
    QPointer<QWidget> where(_grid);
    QPointer<ProviderContainer> container = ProviderContainer::of(this);
    if (!container)
        co_return;
    QStringList labels;
    for (const QString &f : kFormats)
        labels.append(liveFormatLabel(this, f));
    const QString title = appText(this, AppText::liveStreamFormat);
    const QString cancelLabel = appText(this, AppText::cancel);
    const QString okLabel = appText(this, AppText::ok);
    struct Choice {
        QString format;
        QList<QPointer<AppModalOption>> rows;
        QPointer<QWidget> frame;
    };
    auto choice = std::make_shared<Choice>();
    choice->format = format;
    RouteBuilder builder = [where, choice, labels, title, cancelLabel, okLabel]() -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("live-format-body"));
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        // The callbacks hold the state weakly: the coroutine's own choice keeps it alive for as
        // long as the flow runs, and a press after that finds nothing to do.
        std::weak_ptr<Choice> weak = choice;
        for (int i = 0; i < kFormats.size(); ++i) {
            const QString f = kFormats[i];
            AppModalOption::Options rowOptions;
            rowOptions.title = labels[i];
            rowOptions.selected = choice->format == f;
            rowOptions.onTap = [weak, f] {
                if (const auto c = weak.lock()) {
                    // Rows work like radio buttons. Choosing ts sets the three rows to false,
                    // true, false, which relies on the rows being appended in the order of
                    // kFormats.
                    c->format = f;
                    for (int j = 0; j < c->rows.size(); ++j)
                        if (c->rows[j])
                            c->rows[j]->setSelected(kFormats[j] == f);
                }
            };
            auto *row = new AppModalOption(std::move(rowOptions), body);
            row->setObjectName(QStringLiteral("live-format-") + f);
            choice->rows.append(row);
            column->addWidget(row);
        }
        auto *cancel = new AppModalButton(cancelLabel, [weak] {
            if (const auto c = weak.lock())
                closeSettingsDialog(c->frame);
        }, {}, false, true);
        cancel->setObjectName(QStringLiteral("live-format-cancel"));
        auto *ok = new AppModalButton(okLabel, [weak] {
            if (const auto c = weak.lock())
                closeSettingsDialog(c->frame, c->format);
        });
        ok->setObjectName(QStringLiteral("live-format-ok"));
        AppModalOptions options;
        options.title = title;
        options.icon = SettingsIcons::liveTv;
        options.body = body;
        options.actions = {cancel, ok};
        KestroModal *modal = AppModal::create(where, options);
        modal->setObjectName(QStringLiteral("live-format-dialog"));
        choice->frame = modal;
        return modal;
    };
    QCoro::Task<std::optional<std::any>> shown = AppModal::show(_grid, std::move(builder));
    const std::optional<std::any> result = co_await std::move(shown);
    const QString *chosen = result ? std::any_cast<QString>(&*result) : nullptr;
    if (!chosen || !container)
        co_return;
    try {
        // Stored again even when it is the stored format, so the catalogue is rebuilt in it.
        QCoro::Task<void> setting = container->notifier(liveStreamFormatProvider)->setFormat(*chosen);
        co_await std::move(setting);
    } catch (const std::exception &error) {
        showSettingsSaveFailure(where, error);
        // Leaves before the download, as the catalogue would otherwise be fetched for a format
        // that was not stored.
        co_return;
    }
    // The container is tested again since it may go away during a co_await. An exception from the
    // download is not caught here; it leaves the coroutine through the task given to detach.
    if (!container || !container->read(selectedSourceProfileProvider))
        co_return;
    QCoro::Task<void> downloading = downloadLiveCatalog(container);
    co_await std::move(downloading);
}

// Offers the three histories with their counts; those with entries start ticked. Counts of 4, 0
// and 2 tick channels and series and disable the movies row. The selected ones are cleared one
// after another once the dialog is confirmed.
QCoro::Task<void> SettingsScreen::clearHistoryPicker(int channelCount, int movieCount, int seriesCount)
{
    QPointer<QWidget> where(_grid);
    QPointer<ProviderContainer> container = ProviderContainer::of(this);
    if (!container)
        co_return;
    struct Flags {
        bool channels = false;
        bool movies = false;
        bool series = false;
        QPointer<AppModalButton> clear;
        QPointer<QWidget> frame;
        bool any() const { return channels || movies || series; }
    };
    auto flags = std::make_shared<Flags>();
    flags->channels = channelCount > 0;
    flags->movies = movieCount > 0;
    flags->series = seriesCount > 0;
    const QString title = appText(this, AppText::clearHistory);
    const QList<QString> rowTitles{appText(this, AppText::channels), appText(this, AppText::movies),
                                   appText(this, AppText::series)};
    const QList<int> counts{channelCount, movieCount, seriesCount};
    QStringList subtitles;
    for (int count : counts)
        subtitles.append(appText(this, AppText::countEntries, {{u"count", QString::number(count)}}));
    const QString cancelLabel = appText(this, AppText::cancel);
    const QString clearLabel = appText(this, AppText::clearSelected);
    RouteBuilder builder = [where, flags, title, rowTitles, counts, subtitles, cancelLabel, clearLabel]() -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("clear-history-body"));
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        std::weak_ptr<Flags> weak = flags;
        const QStringList names{QStringLiteral("clear-history-channels"), QStringLiteral("clear-history-movies"),
                                QStringLiteral("clear-history-series")};
        for (int i = 0; i < 3; ++i) {
            // Left empty when there is nothing to clear; SettingsTickRow disables a row that gets
            // no callback.
            std::function<void(bool)> toggle;
            if (counts[i] > 0)
                toggle = [weak, i](bool on) {
                    if (const auto f = weak.lock()) {
                        (i == 0 ? f->channels : i == 1 ? f->movies : f->series) = on;
                        if (f->clear)
                            f->clear->setEnabled(f->any());
                    }
                };
            const bool ticked = i == 0 ? flags->channels : i == 1 ? flags->movies : flags->series;
            auto *row = new SettingsTickRow(rowTitles[i], subtitles[i], ticked, std::move(toggle), body);
            row->setObjectName(names[i]);
            column->addWidget(row);
        }
        auto *cancel = new AppModalButton(cancelLabel, [weak] {
            // Cancel sends false, while a dialog closed without a value gives a null pointer; both
            // stop at the test after the co_await.
            if (const auto f = weak.lock())
                closeSettingsDialog(f->frame, false);
        }, {}, false, true);
        cancel->setObjectName(QStringLiteral("clear-history-cancel"));
        auto *clear = new AppModalButton(clearLabel, [weak] {
            if (const auto f = weak.lock())
                if (f->any())
                    closeSettingsDialog(f->frame, true);
        }, SettingsIcons::deleteIcon, true);
        clear->setObjectName(QStringLiteral("clear-history-clear"));
        clear->setEnabled(flags->any());
        flags->clear = clear;
        AppModalOptions options;
        options.title = title;
        options.icon = SettingsIcons::cleaning;
        options.body = body;
        options.actions = {cancel, clear};
        KestroModal *modal = AppModal::create(where, options);
        modal->setObjectName(QStringLiteral("clear-history-dialog"));
        flags->frame = modal;
        return modal;
    };
    QCoro::Task<std::optional<std::any>> shown = AppModal::show(_grid, std::move(builder));
    const std::optional<std::any> result = co_await std::move(shown);
    const bool *confirmed = result ? std::any_cast<bool>(&*result) : nullptr;
    if (!confirmed || !*confirmed || !container)
        co_return;
    // A copy, because the rows can still write to the shared flags while the clears are awaited;
    // the selection confirmed is the one carried out.
    const Flags chosen = *flags;
    // The clears run in order, and an exception skips those that follow along with the success
    // message; histories already cleared stay cleared.
    try {
        if (chosen.channels) {
            QCoro::Task<void> clearing = container->read(settingsRepositoryProvider)->clearRecentChannels();
            co_await std::move(clearing);
            if (!container)
                co_return;
            // The channels were cleared directly in the repository, so the provider's value is
            // invalidated to be read again. Movies and series go through their notifier instead.
            container->invalidate(recentChannelsProvider);
        }
        if (chosen.movies) {
            QCoro::Task<void> clearing = container->notifier(recentMediaItemsProvider)->clearType(MediaItemType::movie);
            co_await std::move(clearing);
        }
        if (chosen.series && container) {
            QCoro::Task<void> clearing = container->notifier(recentMediaItemsProvider)->clearType(MediaItemType::series);
            co_await std::move(clearing);
        }
        if (where)
            showAppSnackBar(where, appText(where, AppText::historyCleared));
    } catch (const std::exception &error) {
        showSettingsSaveFailure(where, error);
    }
}

} // namespace kestro
