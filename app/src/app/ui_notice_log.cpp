/*
 * Logs the texts of notices as they appear by watching show events across the application.
 * installNoticeLog puts one filter on the application object, which sees events before their
 * receivers do, and the filter logs the texts of three widget types.
 */
#include "app/ui_notice_log.h"

#include "services/ui_log.h"
#include "widgets/app_state_card.h"
#include "notifications/app_snack_bar.h"
#include "player/playback_outcome_views.h"

#include <QApplication>
#include <QEvent>

namespace kestro {

namespace {

class NoticeLog : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Runs for every event that reaches the filter, so this cheap test comes before the casts.
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        if (const auto *card = qobject_cast<const AppNotificationCard *>(watched))
            qCInfo(uiLog, "notice: %s", qPrintable(card->message()));
        else if (const auto *state = qobject_cast<const AppStateCard *>(watched))
            qCInfo(uiLog, "state card: %s | %s", qPrintable(state->title()), qPrintable(state->message()));
        else if (const auto *failure = qobject_cast<const PlaybackFailureNotice *>(watched))
            qCInfo(uiLog, "playback notice: %s | %s", qPrintable(failure->title()), qPrintable(failure->message()));
        // False passes the event on; true would keep it from the widget.
        return false;
    }
};

} // namespace

void installNoticeLog()
{
    static bool installed = false;
    if (installed || !uiLog().isInfoEnabled() || !qApp)
        return;
    // Set only once the checks have passed, so a call made too early, before the application
    // object exists, does not block a later one.
    installed = true;
    qApp->installEventFilter(new NoticeLog(qApp));
}

} // namespace kestro
