#include "features/settings/presentation/parental_pin_dialog.h"

#include "services/ui_log.h"

#include "features/onboarding/application/parental_unlock.h"
#include "features/settings/application/settings_providers.h"
#include "services/service_providers.h"
#include "dialogs/app_modal.h"
#include "dialogs/app_modal_button.h"
#include "features/settings/presentation/settings_kit.h"
#include "features/settings/presentation/settings_rules.h"
#include "fields/app_pin_field.h"
#include "l10n/app_localizations.h"
#include "notifications/app_snack_bar.h"
#include "ports/settings_repository.h"
#include "core/async/detach.h"

#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace kestro {

namespace {

const QString kSave = QStringLiteral("save");
const QString kDisable = QStringLiteral("disable");

// What belongs to one opening of the dialog: its three texts, the fields that show them and the error.
struct PinDialog {
    bool pinSet = false;
    QPointer<ProviderContainer> container;
    std::unique_ptr<KestroTextController> current = std::make_unique<KestroTextController>();
    std::unique_ptr<KestroTextController> next = std::make_unique<KestroTextController>();
    std::unique_ptr<KestroTextController> confirmation = std::make_unique<KestroTextController>();
    QPointer<AppPinField> nextField;
    QPointer<QWidget> frame;
    QString wrongCurrent;
    QString mismatch;
    bool busy = false; // a press is being answered: further presses wait for it

    void showError(const QString &text)
    {
        if (nextField)
            nextField->setErrorText(text);
    }
};

// Checks the trimmed current PIN; a wrong one (or a store that cannot answer) is shown and gives false.
QCoro::Task<bool> currentPinIsRight(std::shared_ptr<PinDialog> dialog)
{
    if (!dialog->container)
        co_return false;
    try {
        const std::shared_ptr<SettingsRepository> settings = dialog->container->read(settingsRepositoryProvider);
        QCoro::Task<bool> verifying = settings->verifyParentalPin(dialog->current->text().trimmed());
        const bool right = co_await std::move(verifying);
        if (!right)
            dialog->showError(dialog->wrongCurrent);
        co_return right;
    } catch (const std::exception &error) {
        showSettingsSaveFailure(dialog->frame, error);
        co_return false;
    }
}

// Stores the change the moment the user confirms it, before the dialog goes: a window closed right
// after confirming keeps the new PIN (or its removal). A store that fails keeps the dialog open.
QCoro::Task<bool> storeChange(std::shared_ptr<PinDialog> dialog, QString chosen)
{
    if (!dialog->container)
        co_return false;
    try {
        const std::shared_ptr<SettingsRepository> settings = dialog->container->read(settingsRepositoryProvider);
        if (chosen == kSave) {
            QCoro::Task<void> saving = settings->saveParentalPin(dialog->next->text().trimmed());
            co_await std::move(saving);
            qCInfo(uiLog, "parental pin: saved");
            if (!dialog->container)
                co_return true;
            // Unlocked before the change is published, so this run keeps the shell; the PIN is asked
            // for at the next start.
            dialog->container->notifier(parentalUnlockProvider)->unlock();
        } else {
            QCoro::Task<void> clearing = settings->clearParentalPin();
            co_await std::move(clearing);
            if (!dialog->container)
                co_return true;
        }
        dialog->container->invalidate(parentalPinEnabledProvider);
        co_return true;
    } catch (const std::exception &error) {
        showSettingsSaveFailure(dialog->frame, error);
        co_return false;
    }
}

QCoro::Task<void> pressPrimary(std::shared_ptr<PinDialog> dialog)
{
    if (dialog->busy)
        co_return;
    // The format and the match come first, whatever the current PIN field holds.
    if (!settings_rules::acceptsNewPin(dialog->next->text(), dialog->confirmation->text())) {
        dialog->showError(dialog->mismatch);
        co_return;
    }
    dialog->busy = true;
    if (dialog->pinSet) {
        QCoro::Task<bool> checking = currentPinIsRight(dialog);
        if (!co_await std::move(checking)) {
            dialog->busy = false;
            co_return;
        }
    }
    QCoro::Task<bool> storing = storeChange(dialog, kSave);
    if (co_await std::move(storing))
        closeSettingsDialog(dialog->frame, kSave);
    dialog->busy = false;
}

// The new PIN fields are not looked at.
QCoro::Task<void> pressDisable(std::shared_ptr<PinDialog> dialog)
{
    if (dialog->busy)
        co_return;
    dialog->busy = true;
    QCoro::Task<bool> checking = currentPinIsRight(dialog);
    if (co_await std::move(checking)) {
        QCoro::Task<bool> storing = storeChange(dialog, kDisable);
        if (co_await std::move(storing))
            closeSettingsDialog(dialog->frame, kDisable);
    }
    dialog->busy = false;
}

} // namespace

QCoro::Task<void> manageParentalPin(QWidget *context, bool pinSet)
{
    QPointer<QWidget> where(context);
    QPointer<ProviderContainer> container = context ? ProviderContainer::of(context) : nullptr;
    if (!context || !container)
        co_return;
    auto dialog = std::make_shared<PinDialog>();
    dialog->pinSet = pinSet;
    dialog->container = container;
    dialog->wrongCurrent = appText(context, AppText::currentPINIsWrong);
    dialog->mismatch = appText(context, AppText::useMatchingPins);
    const QString title = appText(context, pinSet ? AppText::parentalControl : AppText::setupParentalPIN);
    const QString currentLabel = appText(context, AppText::currentPIN);
    // "PIN" is the same in every language.
    const QString nextLabel = pinSet ? appText(context, AppText::newPIN) : QStringLiteral("PIN");
    const QString confirmLabel = appText(context, AppText::confirmPIN);
    const QString disableLabel = appText(context, AppText::disable);
    const QString cancelLabel = appText(context, AppText::cancel);
    const QString primaryLabel = appText(context, pinSet ? AppText::changePIN : AppText::enable);

    RouteBuilder builder = [where, dialog, title, currentLabel, nextLabel, confirmLabel, disableLabel, cancelLabel,
                            primaryLabel]() -> QWidget * {
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("parental-pin-body"));
        body->setMaximumWidth(420); // narrower windows get a narrower body
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        if (dialog->pinSet) {
            auto *current = new AppPinField(dialog->current.get(), currentLabel, std::nullopt, body);
            current->setObjectName(QStringLiteral("parental-pin-current"));
            column->addWidget(current);
        }
        auto *next = new AppPinField(dialog->next.get(), nextLabel, std::nullopt, body);
        next->setObjectName(QStringLiteral("parental-pin-new"));
        dialog->nextField = next;
        column->addWidget(next);
        auto *confirm = new AppPinField(dialog->confirmation.get(), confirmLabel, std::nullopt, body);
        confirm->setObjectName(QStringLiteral("parental-pin-confirm"));
        column->addWidget(confirm);

        QList<QWidget *> actions;
        if (dialog->pinSet) {
            auto *disable = new AppModalButton(disableLabel, [dialog] { detach(pressDisable(dialog), settingsLog, "turning the PIN off"); }, {}, true);
            disable->setObjectName(QStringLiteral("parental-pin-disable"));
            actions.append(disable);
        }
        auto *cancel = new AppModalButton(cancelLabel, [dialog] { closeSettingsDialog(dialog->frame); }, {}, false, true);
        cancel->setObjectName(QStringLiteral("parental-pin-cancel"));
        actions.append(cancel);
        auto *primary = new AppModalButton(primaryLabel, [dialog] { detach(pressPrimary(dialog), settingsLog, "the PIN dialog's action"); });
        primary->setObjectName(QStringLiteral("parental-pin-primary"));
        actions.append(primary);

        AppModalOptions options;
        options.title = title;
        options.icon = SettingsIcons::family;
        options.body = body;
        options.actions = actions;
        options.maxWidth = 420 + 2 * 16;
        KestroModal *modal = AppModal::create(where, options);
        modal->setObjectName(QStringLiteral("parental-pin-dialog"));
        dialog->frame = modal;
        return modal;
    };
    QCoro::Task<std::optional<std::any>> shown = AppModal::show(context, std::move(builder));
    const std::optional<std::any> result = co_await std::move(shown);
    dialog.reset(); // the texts of this opening go with it
    // The change is stored already (when confirmed); the notice says so once the dialog is gone.
    const QString *chosen = result ? std::any_cast<QString>(&*result) : nullptr;
    if (!chosen || !where)
        co_return;
    if (*chosen == kSave)
        showAppSnackBar(where, appText(where, AppText::parentalPINEnabled));
    else if (*chosen == kDisable)
        showAppSnackBar(where, appText(where, AppText::parentalPINDisabled));
}

} // namespace kestro
