#pragma once

#include "dialogs/kestro_modal.h"
#include "focus/hover_lift.h"
#include "kit/kestro_icons.h"
#include "navigation/navigator.h"

#include <QCoro/QCoroTask>

#include <any>
#include <functional>
#include <optional>

namespace kestro {

class AppMarqueeText;
class KestroIconView;

// What a dialog of the application asks of its frame; the defaults are the ones every dialog gets.
struct AppModalOptions {
    QWidget *backButton = nullptr;
    std::optional<int> count;
    QString title;
    KestroIcon icon;
    QWidget *body = nullptr;
    // Buttons (AppModalButton) and any other action views.
    QList<QWidget *> actions;
    // 1120 asks for the width snapped to the library's card grid.
    double maxWidth = 800;
    double maxHeight = 640;
    bool scrollable = true;
    bool expand = false;
    bool showClose = true;
    bool bare = false;
};

// The frame of every dialog of the application: the kit's responsive modal filled with the application's
// defaults. Secondary buttons come first, then every other action in the order given (so "Cancel" stands
// before "Save" whatever order the caller used). A 1120-wide modal is snapped to the library's grid, with
// six columns on an ultrawide window.
class AppModal {
public:
    static KestroModal *create(const QWidget *context, AppModalOptions options);
    // The frame's options for a window (context: a widget of that window).
    static KestroModal::Options frameOptions(const QWidget *context, AppModalOptions options);
    // The actions in the order they are shown.
    static QList<QWidget *> orderedActions(const QList<QWidget *> &actions);

    // Shows the dialog that builder makes as a modal route over the window of context; completes with the
    // value it was closed with (none when dismissed).
    static QCoro::Task<std::optional<std::any>> show(QWidget *context, RouteBuilder builder);
};

// A selectable row of a dialog: an optional icon, the title over an optional subtitle (each one line,
// scrolling when too long), and a check circle filled when selected, in a focus lift with 4 of space
// below it. The selection look fades over 180 ms.
class AppModalOption : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QString subtitle;
        KestroIcon icon;
        bool selected = false;
        std::function<void()> onTap;
    };

    explicit AppModalOption(Options options, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return _options.selected; }
    HoverLift *lift() const { return _lift; }
    AppMarqueeText *titleText() const { return _title; }
    AppMarqueeText *subtitleText() const { return _subtitle; }
    KestroIconView *checkView() const { return _check; }
    QColor targetBoxFill() const;
    QColor targetBoxBorder() const;
    QColor currentBoxFill() const;
    QColor currentBoxBorder() const;

protected:
    void changeEvent(QEvent *event) override;

private:
    class Box;
    void applyStyle(bool animate);

    Options _options;
    HoverLift *_lift;
    KestroIconView *_icon = nullptr;
    AppMarqueeText *_title;
    AppMarqueeText *_subtitle = nullptr;
    KestroIconView *_check;
    KestroColorTransition _boxFill;
    KestroColorTransition _boxBorder;
    QTimer _boxFrames;
};

// Whether a widget is an action that AppModal places first (a secondary AppModalButton).
inline constexpr const char *appModalSecondaryProperty = "kestroSecondaryAction";

} // namespace kestro
