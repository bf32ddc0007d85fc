/*
 * Fills a state card with the invitation to add a playlist and a button that selects the Playlists
 * tab. The constructor hands the base card empty texts and refreshTexts() sets the real ones, the
 * same path a language change takes later.
 */
#include "features/navigation/presentation/playlist_setup_card.h"

#include "features/navigation/application/shell_tab.h"
#include "widgets/app_action_button.h"
#include "l10n/app_localizations.h"
#include "state/provider_container.h"

#include <QEvent>
#include <QPointer>

namespace kestro {

PlaylistSetupCard::PlaylistSetupCard(QWidget *parent) : AppStateCard(KestroIcons::playlistAdd, {}, {}, nullptr, parent)
{
    setObjectName(QStringLiteral("playlist-setup-card"));
    refreshTexts();
}

void PlaylistSetupCard::refreshTexts()
{
    setTexts(appText(this, AppText::addYourFirstPlaylist), appText(this, AppText::addAPlaylistToBrowseLive));
    QPointer<PlaylistSetupCard> self(this);
    // The label is passed in when the button is made, so each refresh makes a new button; the
    // guard covers a press after the card is gone.
    QWidget *button = appActionButton(appText(this, AppText::addPlaylist), KestroIcons::add, true, [self] {
        if (!self)
            return;
        if (ProviderContainer *container = ProviderContainer::of(self))
            container->notifier(shellTabProvider)->select(ShellTab::playlists);
    });
    button->setObjectName(QStringLiteral("playlist-setup-add"));
    setAction(button);
}

void PlaylistSetupCard::changeEvent(QEvent *event)
{
    AppStateCard::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        refreshTexts();
}

} // namespace kestro
