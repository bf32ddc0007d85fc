#pragma once

#include "widgets/app_state_card.h"

namespace kestro {

// The empty, error and no-results card of the library screens.
class MediaStateCard : public AppStateCard {
    Q_OBJECT
public:
    MediaStateCard(KestroIcon icon, const QString &title, const QString &message, QWidget *action = nullptr,
                   QWidget *parent = nullptr)
        : AppStateCard(icon, title, message, action, parent)
    {
        setObjectName(QStringLiteral("media-state-card"));
    }
};

} // namespace kestro
