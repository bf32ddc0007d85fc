/*
 * Runs the dialog in which the user ticks the categories to hide. The category names come from the
 * three catalogues and the ticks from the stored sets, both gathered before the dialog opens.
 * While it is open, the rows change only the sets held in one shared HiddenCategoriesEdit, and the
 * strip picks which section fills the box. "Save" closes the dialog with true; then the sets are
 * written section by section and their providers invalidated. Closing it any other way writes
 * nothing.
 */
#include "features/settings/presentation/hidden_categories_editor.h"

#include "features/channels/application/channel_providers.h"
#include "features/library/application/library_providers.h"
#include "features/settings/application/settings_providers.h"
#include "services/service_providers.h"
#include "choice/app_choice_strip.h"
#include "choice/app_selection_list.h"
#include "core/theme/app_theme_context.h"
#include "dialogs/app_modal.h"
#include "dialogs/app_modal_button.h"
#include "features/settings/presentation/settings_kit.h"
#include "features/settings/presentation/settings_rules.h"
#include "l10n/app_localizations.h"
#include "notifications/app_snack_bar.h"
#include "ports/settings_repository.h"
#include "text/kestro_label.h"

#include <QPointer>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace kestro {

namespace {

// The order must match the labels given to the strip, as the strip's index is looked up here: 0 is
// Live TV, 1 Movies, 2 Series.
const QStringList kKeys{kHiddenLiveTv, kHiddenMovies, kHiddenSeries};

// What belongs to one opening of the editor: the category lists read when it opened, the hidden sets
// being edited and the section shown.
struct HiddenCategoriesEdit {
    QStringList liveTv;
    QStringList movies;
    QStringList series;
    // By section key. A set may hold names that the catalogue does not list now; they get no row,
    // so no tick can remove them and they are written back on "Save".
    QHash<QString, QSet<QString>> hidden;
    QString current = kHiddenLiveTv;
    QString emptyText;
    // Owned by the dialog's widgets, so it can go before this struct does; the QPointer then reads
    // as null.
    QPointer<QWidget> box;

    // A key that is neither movies nor series gives the Live TV list.
    const QStringList &categoriesFor(const QString &key) const
    {
        if (key == kHiddenMovies)
            return movies;
        if (key == kHiddenSeries)
            return series;
        return liveTv;
    }
};

template <typename T>
QList<T> heldList(ProviderContainer &container, const FutureProvider<QList<T>> &provider)
{
    return container.read(provider).valueOr({});
}

// Fills the box with the current section's rows, or the empty text.
void fillBox(const std::shared_ptr<HiddenCategoriesEdit> &edit)
{
    QWidget *box = edit->box;
    if (!box)
        return;
    QLayout *layout = box->layout();
    // Taking index 0 moves the rest up, so the loop empties the layout. takeAt hands the item over
    // to the caller, and deleting the item does not delete its widget, so both are released here.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    const QStringList categories = edit->categoriesFor(edit->current);
    if (categories.isEmpty()) {
        auto *empty = new KestroLabel(edit->emptyText, box);
        empty->setObjectName(QStringLiteral("hidden-categories-empty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setTextStyle(AppThemeContext::textTheme(box).bodyMedium.withColor(AppThemeContext::appTokens(box).textMuted));
        layout->addWidget(empty);
        return;
    }
    // The rows keep the key they were built with, not edit->current, so a tick goes to its own
    // section even if another has been chosen since.
    const QString key = edit->current;
    // The callbacks hold the edit weakly, so widgets that outlive it do not keep it alive; a tick
    // that comes then changes nothing.
    std::weak_ptr<HiddenCategoriesEdit> weak = edit;
    auto *list = new AppSelectionList(int(categories.size()), -1, SettingsTickRow::rowHeight,
                                      [weak, categories, key](int index) -> QWidget * {
                                          const std::shared_ptr<HiddenCategoriesEdit> e = weak.lock();
                                          const QString name = categories.value(index);
                                          // The tick is read from the set each time a row is
                                          // built, so choices survive a switch to another section
                                          // and back, although the rows themselves are thrown
                                          // away.
                                          const bool ticked = e && e->hidden[key].contains(name);
                                          auto *row = new SettingsTickRow(name, {}, ticked, [weak, key, name](bool on) {
                                              if (const auto e = weak.lock()) {
                                                  if (on)
                                                      e->hidden[key].insert(name);
                                                  else
                                                      e->hidden[key].remove(name);
                                              }
                                          });
                                          row->setObjectName(QStringLiteral("hidden-category-row"));
                                          return row;
                                      },
                                      box);
    list->setObjectName(QStringLiteral("hidden-categories-list"));
    layout->addWidget(list);
}

} // namespace

QCoro::Task<void> manageHiddenCategories(QWidget *context)
{
    // The widget and the container may both be destroyed during the awaits below. The QPointers
    // turn null then, which the raw context pointer would not.
    QPointer<QWidget> where(context);
    QPointer<ProviderContainer> container = context ? ProviderContainer::of(context) : nullptr;
    if (!context || !container)
        co_return;
    auto edit = std::make_shared<HiddenCategoriesEdit>();
    // Read once, as the catalogues hold them now; a catalogue without data gives no categories.
    QStringList groups;
    for (const Channel &channel : heldList(*container, availableChannelsProvider))
        groups.append(channel.groupTitle);
    // The input has one entry per channel, repeats included; categoryList makes the section's list
    // from it.
    edit->liveTv = settings_rules::categoryList(groups);
    QStringList movieCategories;
    for (const MediaItem &item : heldList(*container, movieCatalogProvider))
        movieCategories.append(item.category);
    edit->movies = settings_rules::categoryList(movieCategories);
    QStringList seriesCategories;
    for (const MediaItem &item : heldList(*container, seriesCatalogProvider))
        seriesCategories.append(item.category);
    edit->series = settings_rules::categoryList(seriesCategories);
    // The stored sets are awaited, not just read: a set that had not loaded yet would otherwise be
    // written back empty on "Save" and the user's hidden categories would be lost.
    try {
        for (const QString &key : kKeys) {
            QCoro::Task<QSet<QString>> loading = container->future(hiddenCategoriesProvider(key));
            QSet<QString> stored = co_await std::move(loading);
            edit->hidden.insert(key, std::move(stored));
            // Checked after each await, before the next turn uses the container again. The check
            // in the last turn also covers the uses of context that follow the loop, as nothing is
            // awaited between them.
            if (!container || !where)
                co_return;
        }
    } catch (const std::exception &error) {
        // A set that cannot be loaded ends the function before the dialog opens, so nothing is
        // written over what is stored.
        showSettingsSaveFailure(where, error);
        co_return;
    }
    edit->emptyText = appText(context, AppText::noCategoriesLoadedYet);

    const QString title = appText(context, AppText::hiddenCategories);
    const QStringList labels{appText(context, AppText::channels), appText(context, AppText::movies),
                             appText(context, AppText::series)};
    const QString cancelLabel = appText(context, AppText::cancel);
    const QString saveLabel = appText(context, AppText::save);
    // The buttons are made before the modal that holds them. They share this pointer, which is
    // filled once the modal exists and read when a button is pressed.
    auto frame = std::make_shared<QPointer<QWidget>>();
    RouteBuilder builder = [where, edit, frame, title, labels, cancelLabel, saveLabel]() -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("hidden-categories-body"));
        body->setMaximumWidth(520); // narrower windows get a narrower body
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        std::weak_ptr<HiddenCategoriesEdit> weak = edit;
        // The same arrangement for the strip: its callback is passed to the constructor, when
        // there is no strip to point to yet.
        auto stripRef = std::make_shared<QPointer<AppChoiceStrip>>();
        auto *strip = new AppChoiceStrip(labels, 0, [weak, stripRef](int index) {
            if (const auto e = weak.lock()) {
                // An index outside the three keys falls back to Live TV. The key must be set
                // before fillBox, which reads it to choose the rows.
                e->current = kKeys.value(index, kHiddenLiveTv);
                // The strip shows the section chosen, as the rows do.
                if (*stripRef)
                    (*stripRef)->setSelectedIndex(index);
                fillBox(e);
            }
        });
        *stripRef = strip;
        strip->setObjectName(QStringLiteral("hidden-categories-sections"));
        strip->viewport()->setAutoFillBackground(false);
        if (strip->widget())
            strip->widget()->setAutoFillBackground(false);
        column->addWidget(strip);
        column->addSpacing(12);
        auto *box = new QWidget(body);
        box->setObjectName(QStringLiteral("hidden-categories-box"));
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        const QWidget *window = where ? where->window() : nullptr;
        // One fixed height for all sections, so that going from a long list to the empty text does
        // not resize the box. Without a window the height is worked out from 800.
        box->setFixedHeight(int(std::lround(settings_rules::hiddenListHeight(window ? window->height() : 800))));
        column->addWidget(box);
        // fillBox finds the box through the edit and needs its layout, so both must be in place
        // first. The edit starts on Live TV, which agrees with the strip's starting index 0.
        edit->box = box;
        fillBox(edit);

        // Cancel passes no result and "Save" passes true; that difference is what decides below
        // whether anything is stored.
        auto *cancel = new AppModalButton(cancelLabel, [frame] { closeSettingsDialog(*frame); }, {}, false, true);
        cancel->setObjectName(QStringLiteral("hidden-categories-cancel"));
        auto *save = new AppModalButton(saveLabel, [frame] { closeSettingsDialog(*frame, true); });
        save->setObjectName(QStringLiteral("hidden-categories-save"));
        AppModalOptions options;
        options.title = title;
        options.icon = SettingsIcons::hidden;
        options.body = body;
        options.actions = {cancel, save};
        options.scrollable = false;
        // 552, the body's maximum of 520 plus twice 16.
        options.maxWidth = 520 + 2 * 16;
        KestroModal *modal = AppModal::create(where, options);
        modal->setObjectName(QStringLiteral("hidden-categories-dialog"));
        *frame = modal;
        return modal;
    };
    QCoro::Task<std::optional<std::any>> shown = AppModal::show(context, std::move(builder));
    const std::optional<std::any> result = co_await std::move(shown);
    // The pointer form of any_cast gives null for a value of another type instead of throwing. A
    // dialog closed without a result ends here too. The page itself need not exist any more for
    // the sets to be saved, only the container.
    const bool *saved = result ? std::any_cast<bool>(&*result) : nullptr;
    if (!saved || !*saved || !container)
        co_return;
    // Copied out first, because the reset gives up this function's hold on the edit.
    const QHash<QString, QSet<QString>> hidden = edit->hidden;
    edit.reset();
    try {
        const std::shared_ptr<SettingsRepository> settings = container->read(settingsRepositoryProvider);
        for (const QString &key : kKeys) {
            // The sections are saved one at a time. If the second write throws, the first stays
            // stored and the third is not tried.
            QCoro::Task<void> saving = settings->saveHiddenCategories(key, hidden.value(key));
            co_await std::move(saving);
            if (!container)
                co_return;
            // Invalidated after its own write, so that a fresh read finds the new set and not the
            // old one.
            container->invalidate(hiddenCategoriesProvider(key));
        }
        // The notice needs the page, which may have gone while the sets were being written.
        if (where)
            showAppSnackBar(where, appText(where, AppText::hiddenCategoriesUpdated));
    } catch (const std::exception &error) {
        showSettingsSaveFailure(where, error);
    }
}

} // namespace kestro
