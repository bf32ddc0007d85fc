#pragma once

#include "controls/kestro_pressable.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace kestro {

// One text button of the quick navigation strip: its label on the accent fill when selected.
class QuickNavigationButton : public KestroPressable {
    Q_OBJECT
public:
    static constexpr QRgb selectedFill = 0xFF6D4AFF;
    static constexpr QRgb labelColor = 0xFFF2F3F7;
    static constexpr double textSize = 13;
    static constexpr double minimumHeight = 44;
    static constexpr double horizontalPadding = 8;
    static constexpr double radius = 8;

    QuickNavigationButton(int sectionIndex, QWidget *parent = nullptr);

    // -1 for Home, 0 to 2 for live TV, movies and series.
    int sectionIndex() const { return _section; }
    // The shell tab it opens: 0 for Home, else the section + 2.
    int shellTab() const { return _section < 0 ? 0 : _section + 2; }

    void setLabel(const QString &label);
    QString label() const { return _label; }
    void setSelected(bool selected);
    bool isSelected() const { return _selected; }
    // The strip's scale (1 unless the compact strip had to shrink).
    void setScale(double scale);
    // The largest pixel size the label may take (none: 13 times the scale), so that the strip can
    // draw all its labels at the size the longest one needs.
    void setPixelSizeLimit(std::optional<int> pixels);

    // The width of the label with its padding, at scale 1.
    double naturalWidth() const;
    // How the label is drawn in box: on one line, at the largest pixel size from 13 (times the scale,
    // at most the limit) down to 8 with 8 or else 2 of padding, and cut with an ellipsis only below that.
    struct LabelFit {
        int pixelSize = 13;
        double padding = horizontalPadding;
        QString text;
    };
    LabelFit fitLabel(const QRectF &box) const;
    QFont labelFont() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int _section;
    QString _label;
    bool _selected = false;
    double _scale = 1;
    std::optional<int> _pixelLimit;
};

// The box of the four quick navigation buttons (Home, Live TV, Movies, Series), keyed
// "browser-shortcuts", each button keyed "quick-navigation-" and its shell tab. Equal widths fill the
// strip in the wide top bar; in the compact one each button is as wide as its label and the whole
// strip shrinks to fit its largest width. Every label is drawn at one size: the one that the label
// with the least room needs. A press opens the button's tab (onSelect).
class QuickNavigationStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr double innerSpace = 3;
    static constexpr double spacing = 6;
    static constexpr double radius = 12;

    explicit QuickNavigationStrip(std::function<void(int shellTab)> onSelect, QWidget *parent = nullptr);

    // The highlighted section index (-1 Home, 0..2 the sections), or none.
    void setSelectedSection(std::optional<int> section);
    // Equal widths over the given width (wide bar), or label widths within maxWidth (compact bar).
    void setEqualWidths(double width);
    void setNaturalWidths(double maxWidth);

    double scale() const { return _scale; }
    // The strip's width and height as laid out last.
    QSizeF stripSize() const { return _size; }
    QList<QuickNavigationButton *> buttons() const { return _buttons; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshLabels();
    void layoutButtons();

    QList<QuickNavigationButton *> _buttons;
    std::function<void(int)> _onSelect;
    bool _equal = true;
    double _width = 0;
    double _scale = 1;
    QSizeF _size;
};

} // namespace kestro
