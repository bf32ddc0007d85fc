/*
 * Builds the back and close buttons on top of ReferencePlaybackAction. Both take their label from
 * the kit at construction and fetch it again when the locale or the parent changes. The back
 * button is such an action itself, while the close button wraps one in a widget that carries its
 * own action scope.
 */
#include "dialogs/kestro_dialog_buttons.h"

#include "kit/kit_text.h"
#include "navigation/navigator.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>

namespace kestro {

KestroBackButton::KestroBackButton(std::function<void()> onPressed, QWidget *parent)
    : ReferencePlaybackAction(kitBackText(parent), KestroIcons::arrowBack, parent)
{
    setObjectName(QStringLiteral("back-button"));
    setIconOnly(true);
    setIconScale(0.5);
    setNeutral(true);
    setOnPressed(std::move(onPressed));
}

void KestroBackButton::changeEvent(QEvent *event)
{
    ReferencePlaybackAction::changeEvent(event);
    // The constructor had only the parent it was given, which may be null, so the label is read
    // again once the button joins another tree.
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::ParentChange)
        setLabel(kitBackText(this));
}

KestroCloseButton::KestroCloseButton(std::function<void()> onPressed, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("close-button"));
    ReferencePlaybackActionScope::install(this, {true, 44.0, std::nullopt});
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _action = new ReferencePlaybackAction(kitCloseText(parent), KestroIcons::close, this);
    _action->setIconOnly(true);
    _action->setIconScale(0.45);
    _action->setNeutral(true);
    layout->addWidget(_action);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (onPressed) {
        _action->setOnPressed(std::move(onPressed));
    } else {
        // The navigator is looked up at press time, since the button may not be in its final tree
        // yet during construction. The weak pointer covers a press that arrives after the button
        // is gone.
        QPointer<KestroCloseButton> self(this);
        _action->setOnPressed([self] {
            if (Navigator *navigator = self ? Navigator::of(self) : nullptr)
                navigator->maybePop();
        });
    }
}

void KestroCloseButton::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::ParentChange)
        _action->setLabel(kitCloseText(this));
}

} // namespace kestro
