/*
 * Asks a two-way question in a modal route and resumes the awaiting coroutine with the answer.
 * confirmStopWatching picks the texts for the language and hands them to showKestroConfirmation,
 * which pushes the route. The caller's buildAction makes the two buttons; pressing one pops the
 * route with false or true, and that value comes back through push.
 */
#include "dialogs/confirm_stop_watching.h"

#include "core/theme/app_theme_context.h"
#include "dialogs/kestro_modal.h"
#include "kit/kit_text.h"
#include "navigation/navigator.h"

#include <QLabel>
#include <QPointer>

namespace kestro {

namespace {

// Plain text format keeps markup in a title or message from being interpreted. The colour goes
// into the palette's WindowText role, which QLabel draws its text with.
QLabel *dialogText(const QString &text, const AppTextStyle &style, double lineHeight)
{
    auto *label = new QLabel;
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setText(text);
    QFont font = style.font();
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    (void)lineHeight;
    return label;
}

} // namespace

QCoro::Task<bool> showKestroConfirmation(QWidget *context, QString title, QString message,
                                         KestroActionBuilder buildAction, QString falseLabel, QString trueLabel)
{
    // The context may itself be the navigator, in which case it is used directly instead of being
    // looked up.
    Navigator *navigator = context ? (qobject_cast<Navigator *>(context) ? qobject_cast<Navigator *>(context)
                                                                         : Navigator::of(context))
                                   : nullptr;
    // Without a navigator no dialog appears and the answer is false, the same as declining.
    if (!navigator)
        co_return false;
    // The theme is copied here and captured by value, so the builder needs no context and uses the
    // colours in force at the time of the call.
    const AppDialogTheme theme = AppThemeContext::of(context).dialog;
    // The button callbacks hold this weak pointer, so a press after the navigator is destroyed
    // does nothing.
    QPointer<Navigator> nav(navigator);
    RouteBuilder builder = [nav, title, message, buildAction, falseLabel, trueLabel, theme]() -> QWidget * {
        QLabel *titleLabel = dialogText(title, theme.title, 1.25);
        titleLabel->setObjectName(QStringLiteral("confirmation-title"));
        QLabel *messageLabel = dialogText(message, theme.content, 1.4);
        messageLabel->setObjectName(QStringLiteral("confirmation-message"));
        QWidget *keep = buildAction(falseLabel, false, [nav] {
            if (nav)
                nav->pop(false);
        });
        QWidget *stop = buildAction(trueLabel, true, [nav] {
            if (nav)
                nav->pop(true);
        });
        // The order matters on screen: the false action comes first in the row and the true one
        // last.
        return new KestroConfirmationDialog(titleLabel, messageLabel, {keep, stop});
    };
    ModalRoute::Options options;
    options.inset = QMargins(16, 12, 16, 12);
    auto route = ModalRoute::create(std::move(builder), options);
    auto pending = navigator->push<bool>(std::move(route));
    // Nothing after this suspension uses context or navigator, either of which can go away while
    // the dialog is open. Keep it so when adding code below.
    const std::optional<bool> result = co_await std::move(pending);
    co_return result.value_or(false);
}

QCoro::Task<bool> confirmStopWatching(QWidget *context, KestroActionBuilder buildAction)
{
    // Each kitText call passes its strings in the order English, French, Spanish, Arabic. The
    // texts are chosen once, so a language change while the dialog is open does not alter them.
    const QString title = kitText(context, QStringLiteral("Stop watching?"), QStringLiteral("Arrêter la lecture ?"),
                                  QStringLiteral("¿Dejar de ver?"), QStringLiteral("إيقاف المشاهدة؟"));
    const QString message = kitText(context, QStringLiteral("Do you want to go back and stop playback?"),
                                    QStringLiteral("Voulez-vous revenir en arrière et arrêter la lecture ?"),
                                    QStringLiteral("¿Quieres volver y detener la reproducción?"),
                                    QStringLiteral("هل تريد الرجوع وإيقاف التشغيل؟"));
    const QString keep = kitText(context, QStringLiteral("Keep watching"), QStringLiteral("Continuer à regarder"),
                                 QStringLiteral("Seguir viendo"), QStringLiteral("متابعة المشاهدة"));
    const QString stop = kitText(context, QStringLiteral("Stop watching"), QStringLiteral("Arrêter la lecture"),
                                 QStringLiteral("Dejar de ver"), QStringLiteral("إيقاف المشاهدة"));
    auto task = showKestroConfirmation(context, title, message, std::move(buildAction), keep, stop);
    const bool result = co_await std::move(task);
    co_return result;
}

} // namespace kestro
