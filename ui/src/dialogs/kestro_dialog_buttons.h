#pragma once

#include "player/reference_playback_action.h"

#include <QWidget>

#include <functional>

namespace kestro {

// The back arrow of dialog headers and section bars: a neutral icon-only player action labelled with
// the platform's "Back".
class KestroBackButton : public ReferencePlaybackAction {
    Q_OBJECT
public:
    explicit KestroBackButton(std::function<void()> onPressed = {}, QWidget *parent = nullptr);

protected:
    void changeEvent(QEvent *event) override;
};

// The close cross of dialogs and pages: a neutral icon-only player action 44 high, labelled with the
// platform's "Close". Without a press action it closes the topmost route of the nearest navigator,
// when that route lets itself be closed.
class KestroCloseButton : public QWidget {
    Q_OBJECT
public:
    explicit KestroCloseButton(std::function<void()> onPressed = {}, QWidget *parent = nullptr);

    ReferencePlaybackAction *action() const { return _action; }

protected:
    void changeEvent(QEvent *event) override;

private:
    ReferencePlaybackAction *_action;
};

} // namespace kestro
