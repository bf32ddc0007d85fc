#include "startup/reload_flow.h"

#include "core/theme/app_theme_context.h"
#include "dialogs/kestro_modal.h"
#include "navigation/navigator.h"
#include "startup/kestro_startup_screen.h"
#include "buttons/app_button.h"

#include <QLabel>
#include <QPointer>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace kestro {

namespace {

QLabel *plainLabel(const QString &text, const AppTextStyle &style, const QString &name)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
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
    // The reload texts exist in English only.
    _loading = new KestroStartupScreen(std::move(logo), QStringLiteral("Loading…"));
    _pages->addWidget(_loading);

    _failure = new QWidget;
    _failure->setObjectName(QStringLiteral("reload-failure"));
    auto *column = new QVBoxLayout(_failure);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(0);
    column->addStretch(1);
    const AppTextTheme text = AppThemeContext::textTheme(this);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    column->addWidget(plainLabel(QStringLiteral("Reload could not finish"),
                                 text.headlineSmall.withSize(24).withColor(tokens.textPrimary),
                                 QStringLiteral("reload-failed-title")));
    column->addSpacing(12);
    column->addWidget(plainLabel(QStringLiteral("Check your connection and try again."),
                                 text.bodyMedium.withColor(tokens.textMuted), QStringLiteral("reload-failed-message")));
    column->addSpacing(24);
    _retry = new AppButton(QStringLiteral("Retry"), AppButtonVariant::primary);
    _retry->setObjectName(QStringLiteral("reload-retry"));
    _retry->setOnPressed([this] { run(); });
    column->addWidget(_retry, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    auto *back = new AppButton(QStringLiteral("Back"), AppButtonVariant::text);
    back->setObjectName(QStringLiteral("reload-back"));
    back->setOnPressed([this] {
        if (Navigator *navigator = Navigator::of(this))
            navigator->pop();
    });
    column->addWidget(back, 0, Qt::AlignHCenter);
    column->addStretch(1);
    _pages->addWidget(_failure);
    _pages->setCurrentWidget(_loading);
}

void ReloadScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (_started)
        return;
    _started = true;
    // After the page's first frame.
    QTimer::singleShot(0, this, [this] { run(); });
}

void ReloadScreen::run()
{
    setFailed(false);
    auto task = runOnce(QPointer<ReloadScreen>(this), _reload);
    Q_UNUSED(task);
}

QCoro::Task<void> ReloadScreen::runOnce(QPointer<ReloadScreen> self, ReloadOperation reload)
{
    bool ok = true;
    try {
        if (reload) {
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
    if (_failed == failed)
        return;
    _failed = failed;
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
    QPointer<QWidget> caller(context);
    const AppDialogTheme theme = AppThemeContext::of(context).dialog;
    RouteBuilder build = [theme, actions]() -> QWidget * {
        auto *title = new QLabel(QStringLiteral("Reload the app?"));
        title->setObjectName(QStringLiteral("confirmation-title"));
        auto *content = new QLabel(
            QStringLiteral("Refresh all libraries and the programme guide, then restart. This may take several minutes."));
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
        QList<QWidget *> list = actions ? actions(holder) : QList<QWidget *>{};
        // The actions share the row of the dialog (as wide as its content, never wider).
        layout->addWidget(new KestroConfirmationDialog(title, content, list));
        return holder;
    };
    ModalRoute::Options options;
    options.inset = QMargins(16, 12, 16, 12);
    auto asked = navigator->push<bool>(ModalRoute::create(std::move(build), options));
    const std::optional<bool> answer = co_await std::move(asked);
    if (!answer || !*answer || !caller)
        co_return;
    Navigator *root = rootNavigator(caller);
    if (!root)
        co_return;
    auto screen = std::make_shared<QPointer<ReloadScreen>>();
    auto page = PageRoute::create([screen, logo, reload]() -> QWidget * {
        auto *created = new ReloadScreen(logo, reload);
        *screen = created;
        return created;
    });
    // Back navigation is blocked while the reload runs.
    page->setPopGuard([screen] { return *screen && (*screen)->failed(); });
    auto closed = root->push(page);
    co_await std::move(closed);
}

} // namespace kestro
