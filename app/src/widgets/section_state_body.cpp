/*
 * Puts a page head above a given body and swaps that head between a narrow and a wide form.
 * rebuildHead() decides which form applies; it runs on construction, on each resize, and when the
 * language or font changes. Both forms share settingsButton() and lead to the same back() and
 * home() logic, which works through the Navigator and the shell navigation provider found from
 * this widget.
 */
#include "widgets/section_state_body.h"

#include "core/theme/app_theme_context.h"
#include "widgets/app_action_button.h"
#include "widgets/section_top_bar.h"
#include "buttons/app_icon_button.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "state/provider_container.h"
#include "widgets/shell_navigation.h"
#include "core/async/detach.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace kestro {

namespace {

Q_LOGGING_CATEGORY(sectionStateLog, "kestro.ui.section")

void selectHome(QWidget *context)
{
    // Does nothing while no container can be found from the context.
    if (ProviderContainer *container = ProviderContainer::of(context))
        container->read(shellNavigationProvider)->selectHome(*container);
}

} // namespace

SectionStateBody::SectionStateBody(const QString &title, QWidget *body, QWidget *parent)
    : QWidget(parent), _title(title), _body(body)
{
    setObjectName(QStringLiteral("section-state-body"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(0);
    if (_body)
        _column->addWidget(_body, 1);
    rebuildHead(true);
}

void SectionStateBody::back()
{
    // With nothing left to pop, back falls through to selecting Home.
    if (Navigator *navigator = Navigator::of(this); navigator && navigator->canPop()) {
        navigator->pop();
        return;
    }
    selectHome(this);
}

void SectionStateBody::home()
{
    // Home is selected before popping, since popping may take away the page this widget lies in,
    // and the lookup starts from this widget.
    selectHome(this);
    if (Navigator *navigator = Navigator::of(this))
        navigator->popToFirst();
}

QWidget *SectionStateBody::settingsButton()
{
    // The guarded pointer turns a press into a no-op once this widget is gone.
    QPointer<SectionStateBody> self(this);
    QWidget *button = appTertiaryIconButton(KestroIcons::settings, appText(this, AppText::settings), [self] {
        if (!self)
            return;
        if (ProviderContainer *container = ProviderContainer::of(self))
            detach(container->read(shellNavigationProvider)->openSettings(self), sectionStateLog, "opening the settings");
    });
    button->setObjectName(QStringLiteral("section-state-settings"));
    return button;
}

QWidget *SectionStateBody::narrowHead()
{
    auto *head = new QWidget;
    auto *column = new QVBoxLayout(head);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    auto *backButton = new AppBackButton([this] { back(); });
    backButton->setObjectName(QStringLiteral("section-state-back"));
    row->addWidget(backButton);
    QWidget *homeButton = appTertiaryIconButton(KestroIcons::home, appText(this, AppText::home), [this] { home(); });
    homeButton->setObjectName(QStringLiteral("section-state-home"));
    row->addWidget(homeButton);
    row->addWidget(settingsButton());
    row->addStretch(1);
    column->addLayout(row);

    auto *title = new QLabel(_title);
    title->setObjectName(QStringLiteral("section-state-title"));
    // Without this, QLabel would guess the format and could render a title containing markup as
    // rich text.
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    const AppTheme theme = AppThemeContext::of(this);
    title->setFont(theme.text.titleLarge.font());
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, theme.tokens.textPrimary);
    title->setPalette(palette);
    column->addWidget(title);
    column->addSpacing(4);
    return head;
}

QWidget *SectionStateBody::wideHead()
{
    SectionTopBar::Options options;
    options.title = _title;
    options.onBack = [this] { back(); };
    options.action = settingsButton();
    // Recognised by its translated text, so this matches only a title in the current language.
    if (_title == appText(this, AppText::playlists))
        options.selectedSection = -1;
    return new SectionTopBar(options);
}

void SectionStateBody::rebuildHead(bool force)
{
    // Any display scale above 1 selects the narrow head, however wide the widget is.
    const bool enlarged = AppThemeContext::displayScale(this) * 13 > 13;
    const bool narrow = width() < narrowBelowWidth || enlarged;
    // A resize that stays on the same side of the threshold keeps the existing head and its
    // buttons.
    if (!force && narrow == _narrow && _head)
        return;
    _narrow = narrow;
    if (_head) {
        _column->removeWidget(_head);
        // Deletion waits for the event loop, as the rebuild may be running inside an event of the
        // old head; hiding it keeps it from showing beside the new one meanwhile.
        _head->deleteLater();
        _head->hide();
    }
    _head = narrow ? narrowHead() : wideHead();
    _column->insertWidget(0, _head);
}

void SectionStateBody::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rebuildHead(false);
}

void SectionStateBody::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Forced even when the form stays the same, because texts, fonts and colours are read only
    // while a head is built.
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::FontChange)
        rebuildHead(true);
}

} // namespace kestro
