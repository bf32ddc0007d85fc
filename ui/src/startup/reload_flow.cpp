/*
 * Asks for confirmation, then runs a reload operation behind a full page that offers Retry and
 * Back if it fails. confirmLibraryReload pushes the dialog on the root navigator, awaits its
 * answer and, on true, pushes a page holding a ReloadScreen. The screen starts the operation once
 * after it is first shown; run, runOnce and setFailed then form the cycle that Retry repeats. The
 * failed state decides both which page is visible and whether the route may be popped.
 */
#include "startup/reload_flow.h"

#include "core/theme/app_theme_context.h"
#include "dialogs/kestro_modal.h"
#include "kit/kit_text.h"
#include "navigation/navigator.h"
#include "startup/kestro_startup_screen.h"
#include "buttons/app_button.h"
#include "core/async/detach.h"

#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace kestro {

namespace {

Q_LOGGING_CATEGORY(reloadLog, "kestro.reload")

QLabel *plainLabel(const QString &text, const AppTextStyle &style, const QString &name)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    // Plain text keeps Qt from reading markup into the string.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(style.font());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, style.color);
    label->setPalette(palette);
    return label;
}

// The outermost navigator above context: the window's root navigator.
Navigator *rootNavigator(QWidget *context)
{
    Navigator *found = qobject_cast<Navigator *>(context);
    if (!found)
        found = Navigator::of(context);
    // The walk goes on to the top of the parent chain and each match replaces the last, so the
    // outermost one wins. The result is null when there is no navigator at all, which callers must
    // check.
    for (QWidget *w = found ? found->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto *outer = qobject_cast<Navigator *>(w))
            found = outer;
    return found;
}

} // namespace

ReloadScreen::ReloadScreen(QImage logo, ReloadOperation reload, QWidget *parent)
    : QWidget(parent), _reload(std::move(reload))
{
    setObjectName(QStringLiteral("reload-screen"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppThemeContext::of(this).pageBackground);
    setPalette(palette);

    _pages = new QStackedLayout(this);
    // Created without a parent; adding it to the stacked layout makes it a child of this screen,
    // as with the failure page below.
    _loading = new KestroStartupScreen(std::move(logo), QString());
    _pages->addWidget(_loading);

    _failure = new QWidget;
    _failure->setObjectName(QStringLiteral("reload-failure"));
    auto *column = new QVBoxLayout(_failure);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    const AppTextTheme text = AppThemeContext::textTheme(this);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    _failureTitle = plainLabel(QString(), text.headlineSmall.withSize(24).withColor(tokens.textPrimary),
                               QStringLiteral("reload-failed-title"));
    column->addWidget(_failureTitle);
    column->addSpacing(12);
    _failureMessage =
        plainLabel(QString(), text.bodyMedium.withColor(tokens.textMuted), QStringLiteral("reload-failed-message"));
    column->addWidget(_failureMessage);
    column->addSpacing(24);
    _retry = new AppButton(QString(), AppButtonVariant::primary);
    _retry->setObjectName(QStringLiteral("reload-retry"));
    // Capturing this is sound because the button is a descendant of the screen and is destroyed
    // with it.
    _retry->setOnPressed([this] { run(); });
    column->addWidget(_retry, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto *back = new AppButton(QString(), AppButtonVariant::text);
    _back = back;
    back->setObjectName(QStringLiteral("reload-back"));
    // The navigator is looked up at the press, not at construction, when the screen may not yet be
    // placed inside one.
    back->setOnPressed([this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    column->addWidget(back, 0, Qt::AlignHCenter);
    column->addStretch(1);
    _pages->addWidget(_failure);
    _pages->setCurrentWidget(_loading);
    // Must come after all the widgets exist, since it writes to each of them; they were created
    // with empty texts.
    retranslate();
}

void ReloadScreen::retranslate()
{
    _loading->setMessage(kitText(this, QStringLiteral("Loading…"), QStringLiteral("Chargement…"),
                                 QStringLiteral("Cargando…"), QStringLiteral("جار التحميل…")));
    _failureTitle->setText(kitText(this, QStringLiteral("Reload could not finish"),
                                   QStringLiteral("Le rechargement n'a pas pu se terminer"),
                                   QStringLiteral("No se pudo completar la recarga"),
                                   QStringLiteral("تعذر إكمال إعادة التحميل")));
    _failureMessage->setText(kitText(this, QStringLiteral("Check your connection and try again."),
                                     QStringLiteral("Vérifiez votre connexion et réessayez."),
                                     QStringLiteral("Revisa tu conexión e inténtalo de nuevo."),
                                     QStringLiteral("تحقق من اتصالك وحاول مرة أخرى.")));
    _retry->setLabel(kitText(this, QStringLiteral("Retry"), QStringLiteral("Réessayer"), QStringLiteral("Reintentar"),
                             QStringLiteral("إعادة المحاولة")));
    _back->setLabel(kitBackText(this));
}

void ReloadScreen::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The texts are picked when they are set, so a language change has to set them again.
    if (event->type() == QEvent::LocaleChange)
        retranslate();
}

void ReloadScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget can be shown more than once, for example after being hidden; without this flag each
    // show would start another reload.
    if (_started)
        return;
    _started = true;
    // After the page's first frame.
    QTimer::singleShot(0, this, [this] { run(); });
}

// Serves both the first start and Retry. The loading page comes back before the operation starts,
// which takes the Retry button out of reach while it runs.
void ReloadScreen::run()
{
    setFailed(false);
    detach(runOnce(QPointer<ReloadScreen>(this), _reload), reloadLog, "reloading");
}

// Works through self and its own copy of reload, both kept in the coroutine frame, because the
// screen can be destroyed while the operation is suspended. A QPointer turns null in that case,
// and the result is then dropped.
QCoro::Task<void> ReloadScreen::runOnce(QPointer<ReloadScreen> self, ReloadOperation reload)
{
    bool ok = true;
    try {
        // An empty operation counts as success, so the loading page stays.
        if (reload) {
            // The call and the await are both inside the try, so an exception thrown before the
            // task exists is handled like one thrown while it runs.
            QCoro::Task<void> running = reload();
            co_await std::move(running);
        }
    } catch (const std::exception &error) {
        qWarning("reload failed: %s", error.what());
        ok = false;
    } catch (...) {
        ok = false;
    }
    // Success changes nothing here: the operation ends by restarting the application.
    if (!ok && self)
        self->setFailed(true);
}

void ReloadScreen::setFailed(bool failed)
{
    // An unchanged state neither moves the focus nor emits the signal again.
    if (_failed == failed)
        return;
    _failed = failed;
    // The state is stored and the page switched before the focus moves and the signal goes out.
    // The focus thus lands on the visible page, and a slot that asks for the state gets the new
    // one.
    _pages->setCurrentWidget(failed ? _failure : static_cast<QWidget *>(_loading));
    if (failed)
        _retry->setFocus(Qt::OtherFocusReason);
    else
        _loading->setFocus(Qt::OtherFocusReason);
    emit failedChanged(failed);
}

QCoro::Task<void> confirmLibraryReload(QWidget *context, ReloadActionsBuilder actions, QImage logo,
                                       ReloadOperation reload)
{
    Navigator *navigator = rootNavigator(context);
    if (!navigator)
        co_return;
    // The caller may be destroyed while the dialog is open, so after the await only this guarded
    // pointer is used. Theme and texts are read from context now, before the first suspension.
    QPointer<QWidget> caller(context);
    const AppDialogTheme theme = AppThemeContext::of(context).dialog;
    const QString titleText = kitText(context, QStringLiteral("Reload the app?"),
                                      QStringLiteral("Recharger l'application ?"),
                                      QStringLiteral("¿Recargar la aplicación?"), QStringLiteral("إعادة تحميل التطبيق؟"));
    const QString contentText = kitText(
        context,
        QStringLiteral("Refresh all libraries and the programme guide, then restart. This may take several minutes."),
        QStringLiteral("Actualise toutes les bibliothèques et le guide des programmes, puis redémarre. Cela peut prendre "
                       "plusieurs minutes."),
        QStringLiteral("Actualiza todas las bibliotecas y la guía de programación y luego reinicia. Puede tardar "
                       "varios minutos."),
        QStringLiteral("تحديث كل المكتبات ودليل البرامج ثم إعادة التشغيل. قد يستغرق ذلك عدة دقائق."));
    // Everything is captured by value, so the builder does not depend on context still being alive
    // when the route calls it.
    RouteBuilder build = [theme, actions, titleText, contentText]() -> QWidget * {
        auto *title = new QLabel(titleText);
        title->setObjectName(QStringLiteral("confirmation-title"));
        auto *content = new QLabel(contentText);
        content->setObjectName(QStringLiteral("confirmation-message"));
        for (auto [label, style] : {std::pair{title, theme.title}, std::pair{content, theme.content}}) {
            label->setTextFormat(Qt::PlainText);
            label->setWordWrap(true);
            label->setFont(style.font());
            QPalette palette = label->palette();
            palette.setColor(QPalette::WindowText, style.color);
            label->setPalette(palette);
        }
        auto *holder = new QWidget;
        holder->setObjectName(QStringLiteral("reload-confirmation"));
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        // The holder exists before the dialog so that the caller's builder has a widget to work
        // with; an empty builder gives a dialog without actions.
        QList<QWidget *> list = actions ? actions(holder) : QList<QWidget *>{};
        // The actions share the row of the dialog (as wide as its content, never wider).
        layout->addWidget(new KestroConfirmationDialog(title, content, list));
        return holder;
    };
    ModalRoute::Options options;
    options.inset = QMargins(16, 12, 16, 12);
    auto asked = navigator->push<bool>(ModalRoute::create(std::move(build), options));
    const std::optional<bool> answer = co_await std::move(asked);
    // Only an explicit true goes on. No answer, false or a vanished caller all end here without a
    // reload.
    if (!answer || !*answer || !caller)
        co_return;
    // Looked up again because the navigator found earlier may not have survived the wait.
    Navigator *root = rootNavigator(caller);
    if (!root)
        co_return;
    // The page and its guard are set up before the screen exists, so they share this cell: the
    // builder fills it and the guard reads it. The inner QPointer turns null once the screen is
    // deleted.
    auto screen = std::make_shared<QPointer<ReloadScreen>>();
    auto page = PageRoute::create([screen, logo, reload]() -> QWidget * {
        auto *created = new ReloadScreen(logo, reload);
        *screen = created;
        return created;
    });
    // Back navigation is blocked while the reload runs.
    page->setPopGuard([screen] { return *screen && (*screen)->failed(); });
    auto closed = root->push(page);
    // The task finishes only when the page is closed, so whoever awaits it waits through every
    // retry.
    co_await std::move(closed);
}

} // namespace kestro
