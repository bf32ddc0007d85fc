#pragma once

#include "kit/kestro_icons.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace kestro {

class KestroPressable;
class KestroSelectorControl;

// The drop-down list a catalog menu opens: one 48-high row per option, the selected one bold, in the
// primary colour and check-marked. A popup that takes focus; Up/Down move, Enter chooses, Escape closes.
class CatalogMenuPopup : public QWidget {
    Q_OBJECT
public:
    static constexpr int rowHeight = 48;

    CatalogMenuPopup(QStringList labels, int selected, std::function<void(int)> onChosen, QWidget *parent);

    int rowAt(const QPoint &point) const;
    int selectedRow() const { return _selected; }
    int currentRow() const { return _current; }
    // The label's font of a row (bold for the selected one).
    QFont rowFont(int row) const;
    QColor rowColor(int row) const;
    void choose(int row);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void scrollTo(int row);

    QStringList _labels;
    int _selected;
    int _current;
    int _scroll = 0;
    std::function<void(int)> _onChosen;
};

// A drop-down menu over ordered options: a selector face with the label (also its tooltip) that opens
// the option list under it, 4 pixels below and exactly as wide. The menu keeps no selection: choosing
// calls the callback and the owner passes the new selected value back.
class KestroCatalogMenuBase : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        QStringList optionLabels;
        int selected = -1;
        std::function<void(int)> onSelected;
        KestroIcon icon{};
        QColor background = QColor::fromRgba(0xFF141824);
        QColor foreground = Qt::white;
    };

    explicit KestroCatalogMenuBase(Options options, QWidget *parent = nullptr);

    void setOptions(Options options);
    const Options &options() const { return _options; }
    KestroSelectorControl *face() const { return _face; }
    KestroPressable *button() const { return _button; }
    // The list open now (null when closed).
    CatalogMenuPopup *popup() const;
    // Opens the list as a press of the button does.
    void open();

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Options _options;
    KestroPressable *_button;
    KestroSelectorControl *_face;
    QPointer<CatalogMenuPopup> _popup;
};

// The menu over values of T: options in the order given, each value with its label.
template <typename T>
class KestroCatalogMenu : public KestroCatalogMenuBase {
public:
    using Entries = QList<QPair<T, QString>>;

    KestroCatalogMenu(QString label, T selected, Entries entries, std::function<void(T)> onSelected,
                      KestroIcon icon = {}, QColor background = QColor::fromRgba(0xFF141824),
                      QColor foreground = Qt::white, QWidget *parent = nullptr)
        : KestroCatalogMenuBase(makeOptions(std::move(label), selected, entries, std::move(onSelected), icon,
                                            background, foreground),
                                parent)
    {
    }

    void setMenu(QString label, T selected, const Entries &entries, std::function<void(T)> onSelected)
    {
        const Options current = options();
        setOptions(makeOptions(std::move(label), selected, entries, std::move(onSelected), current.icon,
                               current.background, current.foreground));
    }

private:
    static Options makeOptions(QString label, const T &selected, const Entries &entries,
                               std::function<void(T)> onSelected, KestroIcon icon, QColor background,
                               QColor foreground)
    {
        Options options;
        options.label = std::move(label);
        QList<T> values;
        for (qsizetype i = 0; i < entries.size(); ++i) {
            values.append(entries[i].first);
            options.optionLabels.append(entries[i].second);
            if (entries[i].first == selected)
                options.selected = static_cast<int>(i);
        }
        options.onSelected = [values, onSelected = std::move(onSelected)](int index) {
            if (onSelected && index >= 0 && index < values.size())
                onSelected(values[index]);
        };
        options.icon = icon;
        options.background = background;
        options.foreground = foreground;
        return options;
    }
};

} // namespace kestro
