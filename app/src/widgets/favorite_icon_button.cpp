/*
 * Adds a translated tooltip to the kit's favourite button and sets it again whenever the favourite
 * state, the language or the parent changes.
 */
#include "widgets/favorite_icon_button.h"

#include "l10n/app_localizations.h"

#include <QEvent>

namespace kestro {

FavoriteIconButton::FavoriteIconButton(bool compact, bool isFavorite, std::function<void()> onPressed, QWidget *parent)
    : KestroFavoriteButton(isFavorite, std::move(onPressed), {}, compact ? 36 : 44, compact ? 16 : 20, parent),
      _compact(compact)
{
    setObjectName(QStringLiteral("favorite-button"));
    setTooltip(tooltipText());
}

QString FavoriteIconButton::tooltipText() const
{
    return appText(this, isFavorite() ? AppText::removeFavorite : AppText::addFavorite);
}

void FavoriteIconButton::setFavorite(bool isFavorite)
{
    // The base takes the new state first, because tooltipText() reads it back through
    // isFavorite().
    KestroFavoriteButton::setFavorite(isFavorite);
    setTooltip(tooltipText());
}

void FavoriteIconButton::changeEvent(QEvent *event)
{
    KestroFavoriteButton::changeEvent(event);
    // The text is looked up through this widget, so a new parent can change the result.
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::ParentChange)
        setTooltip(tooltipText());
}

} // namespace kestro
