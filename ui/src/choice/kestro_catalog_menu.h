#pragma once

#include "kit/kestro_icons.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <utility>

namespace kestro {

class FocusableActionDetector;
class KestroSelectorControl;

// The library's drop-down menu over option positions: the selector face with the label (also its
// tooltip), and on a press a list of the options 4 below it, exactly as wide, at most 0.72 (landscape
// window) or 0.5 of the window's height high, in the theme's surface colour with the kit's rounded shape.
// The selected option is bold in the primary colour with a check mark. Choosing an option reports its
// position; dismissing the list reports nothing. It takes the width it is given (200 when free to choose).
class KestroCatalogMenuBase : public QWidget {
    Q_OBJECT
public:
    static constexpr int preferredWidth = 200;
    static constexpr int popupGap = 4;
    static constexpr int entryHeight = 48;
    static constexpr double checkSize = 14;

    struct Options {
        QString label;
        // Position of the selected option (none selected when out of range).
        int selected = -1;
        QStringList optionLabels;
        std::function<void(int)> onSelected;
        KestroIcon icon;
        QColor fill = QColor::fromRgba(0xFF141824);
        QColor foreground = Qt::white;
    };

    explicit KestroCatalogMenuBase(Options options, QWidget *parent = nullptr);
    ~KestroCatalogMenuBase() override;

    const Options &options() const { return _options; }
    void setOptions(Options options);
    KestroSelectorControl *face() const { return _face; }

    void openMenu();
    void closeMenu();
    // The open list (null while closed).
    QWidget *popup() const { return _popup && _popup->isVisible() ? _popup.data() : nullptr; }
    // The list's rectangle in global coordinates for the current place and window.
    QRect popupGeometry() const;
    // Chooses the option at position as a click on its entry would.
    void choose(int position);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    class Popup;

    Options _options;
    KestroSelectorControl *_face;
    FocusableActionDetector *_detector;
    QPointer<QWidget> _popup;
};

// The typed menu: options as an ordered list of (value, label) pairs; the callback receives the value.
template <typename T>
class KestroCatalogMenu : public KestroCatalogMenuBase {
public:
    struct TypedOptions {
        QString label;
        T selected{};
        QList<std::pair<T, QString>> options;
        std::function<void(const T &)> onSelected;
        KestroIcon icon;
        QColor fill = QColor::fromRgba(0xFF141824);
        QColor foreground = Qt::white;
    };

    explicit KestroCatalogMenu(TypedOptions options, QWidget *parent = nullptr)
        : KestroCatalogMenuBase(untyped(options), parent)
    {
    }

    static Options untyped(const TypedOptions &typed)
    {
        Options options;
        options.label = typed.label;
        options.icon = typed.icon;
        options.fill = typed.fill;
        options.foreground = typed.foreground;
        QList<T> values;
        for (qsizetype i = 0; i < typed.options.size(); ++i) {
            values.append(typed.options[i].first);
            options.optionLabels.append(typed.options[i].second);
            if (typed.options[i].first == typed.selected && options.selected < 0)
                options.selected = static_cast<int>(i);
        }
        options.onSelected = [values, callback = typed.onSelected](int position) {
            if (callback && position >= 0 && position < values.size())
                callback(values[position]);
        };
        return options;
    }
};

} // namespace kestro
