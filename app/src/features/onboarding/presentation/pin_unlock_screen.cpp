/*
 * Shows a centred card with a PIN field and checks what was typed against the settings store.
 * Enter and the button both call unlock(), which detaches checkPin(); that awaits the repository
 * and hands the verdict to a callback, which unlocks the parental provider or shows the error
 * text, then emits checked(). The card is placed by hand in layoutCard(), run on show, on resize
 * and when the error text is set, because these can change the room or the card's height.
 */
#include "features/onboarding/presentation/pin_unlock_screen.h"

#include "services/ui_log.h"

#include "features/onboarding/application/parental_unlock.h"
#include "services/service_providers.h"
#include "core/theme/app_theme_context.h"
#include "kit/kestro_icons.h"
#include "l10n/app_localizations.h"
#include "ports/settings_repository.h"
#include "buttons/app_button.h"
#include "startup/startup_widgets.h"
#include "core/async/detach.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProxyStyle>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>

namespace kestro {

namespace {

constexpr KestroIcon kLock{0xe897};
constexpr KestroIcon kLockOpen{0xe898};

// Obscures with "•" whatever the platform style would use.
class BulletStyle : public QProxyStyle {
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return 0x2022;
        // No delay: a typed character turns into a bullet at once, where some platforms show it
        // briefly first.
        if (hint == SH_LineEdit_PasswordMaskDelay)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Works on a copy of the palette and sets it back, so the widget's other colour roles stay as they
// were.
void setColor(QWidget *widget, QPalette::ColorRole role, const QColor &color)
{
    QPalette palette = widget->palette();
    palette.setColor(role, color);
    widget->setPalette(palette);
}

// The arguments come by value because the coroutine's frame must own them across the co_await. The
// callback runs only after a verdict and only while page and container live; when the store
// throws, it is not called at all, so checked() is not emitted either.
QCoro::Task<void> checkPin(QPointer<PinUnlockScreen> page, QPointer<ProviderContainer> container, QString pin,
                           std::function<void(bool)> done)
{
    bool accepted = false;
    try {
        const std::shared_ptr<SettingsRepository> settings = container->read(settingsRepositoryProvider);
        QCoro::Task<bool> verifying = settings->verifyParentalPin(pin);
        accepted = co_await std::move(verifying);
    } catch (const std::exception &error) {
        // The store is not available: nothing changes on the page.
        qWarning("checking the parental PIN failed: %s", error.what());
        co_return;
    }
    if (!page || !container)
        co_return;
    done(accepted);
}

} // namespace

double PinUnlockScreen::cardWidthFor(QSizeF window)
{
    // A 1280x720 window gives 720, cut to 420; 360x640 gives 360; 200x500 is raised to 280, which
    // layoutCard() then narrows to the page.
    return std::clamp(std::min(window.width(), window.height()), 280.0, 420.0);
}

PinUnlockScreen::PinUnlockScreen(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pin-unlock-screen"));
    setAutoFillBackground(true);
    const AppTheme theme = AppThemeContext::of(this);
    setColor(this, QPalette::Window, theme.pageBackground);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // layoutCard() sizes the content itself, so the scroll area must not resize it.
    _scroll->setWidgetResizable(false);
    _scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *card = new StartupCard;
    card->setOutline(theme.tokens.outline);
    _card = card;
    _card->setParent(content);
    _scroll->setWidget(content);

    auto *column = new QVBoxLayout(_card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(new StartupIcon(kLock, 54), 0, Qt::AlignHCenter);
    auto *title = new QLabel(appText(this, AppText::enterPIN));
    title->setObjectName(QStringLiteral("parental-pin-title"));
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setFont(theme.text.headlineSmall.withWeight(900).font());
    setColor(title, QPalette::WindowText, theme.tokens.textPrimary);
    column->addWidget(title);

    auto *fieldBox = new QVBoxLayout;
    fieldBox->setSpacing(6);
    auto *label = new QLabel(QStringLiteral("PIN")); // the same in every language
    label->setTextFormat(Qt::PlainText);
    label->setFont(theme.text.labelMedium.font());
    setColor(label, QPalette::WindowText, theme.tokens.textMuted);
    fieldBox->addWidget(label);
    _field = new QLineEdit;
    _field->setObjectName(QStringLiteral("parental-pin-field"));
    auto *bullets = new BulletStyle;
    // setStyle() does not take ownership, so the field is made the parent and deletes the style
    // with itself.
    bullets->setParent(_field);
    _field->setStyle(bullets);
    _field->setEchoMode(QLineEdit::Password);
    _field->setMaxLength(maximumLength);
    _field->setInputMethodHints(Qt::ImhPreferNumbers | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                                Qt::ImhNoAutoUppercase);
    _field->setMinimumHeight(44);
    _field->setFont(theme.text.bodyLarge.font());
    _field->setFrame(true);
    // A theme without a valid input fill falls back to the general control fill.
    setColor(_field, QPalette::Base, theme.input.fill.isValid() ? theme.input.fill : theme.tokens.controlFill);
    setColor(_field, QPalette::Text, theme.tokens.textPrimary);
    label->setBuddy(_field);
    // "PIN" reads left to right, but sits at the start of the field in either direction.
    const Qt::Alignment start = Qt::AlignAbsolute | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    // AlignAbsolute in start matters: without it Qt mirrors the side once more in a right-to-left
    // layout and puts the text back on the left.
    label->setAlignment(start | Qt::AlignVCenter);
    connect(_field, &QLineEdit::returnPressed, this, &PinUnlockScreen::unlock);
    fieldBox->addWidget(_field);
    _error = new QLabel;
    _error->setObjectName(QStringLiteral("parental-pin-error"));
    _error->setTextFormat(Qt::PlainText);
    _error->setFont(theme.text.bodySmall.font());
    setColor(_error, QPalette::WindowText, theme.tokens.danger);
    _error->setAlignment(start | Qt::AlignVCenter);
    _error->hide();
    fieldBox->addWidget(_error);
    column->addLayout(fieldBox);

    auto *button = new AppButton(appText(this, AppText::unlock), AppButtonVariant::primary);
    button->setIcon(kLockOpen);
    button->setObjectName(QStringLiteral("parental-pin-unlock"));
    button->setOnPressed([this] { unlock(); });
    column->addWidget(button);
    setFocusProxy(_field);
}

void PinUnlockScreen::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layoutCard();
    _field->setFocus(Qt::OtherFocusReason);
}

void PinUnlockScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutCard();
}

void PinUnlockScreen::layoutCard()
{
    _scroll->setGeometry(rect());
    // The room of the scroll view (its viewport may not have followed a resize yet).
    const QSize viewport = size();
    const int width = int(cardWidthFor(window() ? QSizeF(window()->size()) : QSizeF(size())));
    _card->setFixedWidth(std::min(width, std::max(0, viewport.width())));
    // heightForWidth() is -1 when nothing in the layout depends on the width, so the size hint
    // stands in. The width has to be fixed first, as the height is asked for that width.
    const int cardHeight = _card->heightForWidth(_card->width()) > 0 ? _card->heightForWidth(_card->width())
                                                                      : _card->sizeHint().height();
    _card->resize(_card->width(), cardHeight);
    // At least as tall as the room: the card is centred, and scrolls when the window is too low.
    QWidget *content = _scroll->widget();
    // With a card 380 high, a page 700 high gives content of 700 and the card at y 160; a page 300
    // high gives content of 380, the card at y 0 and 80 to scroll.
    content->resize(viewport.width(), std::max(viewport.height(), cardHeight));
    _card->move((content->width() - _card->width()) / 2, (content->height() - cardHeight) / 2);
}

void PinUnlockScreen::setErrorText(const QString &text)
{
    _errorText = text;
    _error->setText(text);
    _error->setVisible(!text.isEmpty());
    // The error label takes room in the card only while shown, so showing or hiding it changes the
    // card's height.
    layoutCard();
}

void PinUnlockScreen::unlock()
{
    ProviderContainer *container = ProviderContainer::of(this);
    if (!container)
        return;
    QPointer<PinUnlockScreen> self(this);
    QPointer<ProviderContainer> owner(container);
    auto done = [self, owner](bool accepted) {
        if (!self || !owner)
            return;
        qCInfo(uiLog, "pin: %s", accepted ? "accepted" : "refused");
        if (accepted)
            owner->notifier(parentalUnlockProvider)->unlock();
        else
            self->setErrorText(appText(self, AppText::wrongPIN));
        emit self->checked(accepted);
    };
    // The PIN is read now, so typing during the check does not alter it. Spaces around it are
    // dropped, though they did count toward the field's limit of 6; an empty field is checked like
    // any other.
    detach(checkPin(self, owner, _field->text().trimmed(), std::move(done)), uiLog, "checking the PIN");
}

} // namespace kestro
