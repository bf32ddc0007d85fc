/*
 * Shows a modal that asks for a first playlist and turns the way it was closed into a bool. The
 * texts and colours are looked up first, the builder makes the dialog from those copies for the
 * route, and the buttons pop the route with the answer that the co_await on push receives.
 */
#include "features/navigation/presentation/playlist_required_dialog.h"

#include "core/theme/app_theme_context.h"
#include "widgets/app_action_button.h"
#include "dialogs/app_modal.h"
#include "kit/kestro_icons.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"

#include <QLabel>
#include <QPointer>

namespace kestro {


QCoro::Task<bool> showPlaylistRequiredDialog(Navigator *navigator)
{
    if (!navigator)
        co_return false;
    // The builder and both button actions keep this guarded pointer instead of the raw one, so a
    // press after the navigator is gone does nothing.
    QPointer<Navigator> nav(navigator);
    const AppLocalizations &texts = AppLocalizations::of(navigator);
    const QString title = texts.text(AppText::addYourFirstPlaylistQuestion);
    const QString message = texts.text(AppText::addAPlaylistToBrowseLive);
    const QString cancel = texts.text(AppText::cancel);
    const QString add = texts.text(AppText::addPlaylist);
    const AppTextStyle bodyStyle = AppThemeContext::of(navigator).text.bodyMedium;
    const QColor bodyColor = AppThemeContext::appTokens(navigator).textSecondary;
    // Captures strings, style and colour by value, so the builder needs no lookup later and the
    // dialog keeps the language it was opened in.
    RouteBuilder builder = [nav, title, message, cancel, add, bodyStyle, bodyColor]() -> QWidget * {
        auto *body = new QLabel;
        body->setObjectName(QStringLiteral("playlist-required-message"));
        body->setTextFormat(Qt::PlainText);
        body->setWordWrap(true);
        body->setText(message);
        body->setFont(bodyStyle.font());
        QPalette palette = body->palette();
        palette.setColor(QPalette::WindowText, bodyColor);
        body->setPalette(palette);

        QWidget *cancelButton = appActionButton(cancel, {}, false, [nav] {
            if (nav)
                nav->pop(false);
        });
        cancelButton->setObjectName(QStringLiteral("playlist-required-cancel"));
        cancelButton->setProperty(appModalSecondaryProperty, true);
        QWidget *addButton = appActionButton(add, KestroIcons::add, true, [nav] {
            if (nav)
                nav->pop(true);
        });
        addButton->setObjectName(QStringLiteral("playlist-required-add"));

        AppModalOptions options;
        options.title = title;
        options.icon = KestroIcons::playlistAdd;
        options.body = body;
        options.actions = {cancelButton, addButton};
        KestroModal *modal = AppModal::create(nav, options);
        modal->setObjectName(QStringLiteral("playlist-required-dialog"));
        return modal;
    };
    auto route = ModalRoute::create(std::move(builder));
    auto pending = navigator->push<bool>(std::move(route));
    const std::optional<bool> result = co_await std::move(pending);
    // A route closed without a value gives an empty optional, which counts as Cancel; callers
    // cannot tell the two apart.
    co_return result.value_or(false);
}

} // namespace kestro
