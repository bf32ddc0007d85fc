#pragma once

#include "kit/kestro_icons.h"

#include <QColor>
#include <QWidget>

#include <optional>

namespace kestro {

// The card surface of the start-up pages: the theme's card fill and radius, a thin outline.
class StartupCard : public QWidget {
    Q_OBJECT
public:
    explicit StartupCard(QWidget *parent = nullptr) : QWidget(parent) {}
    void setOutline(std::optional<QColor> outline) { _outline = outline; update(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QColor> _outline;
};

// One icon of the icon font at a fixed size, in the accent colour unless told otherwise.
class StartupIcon : public QWidget {
    Q_OBJECT
public:
    StartupIcon(KestroIcon icon, int size, QWidget *parent = nullptr);
    void setColor(QColor color) { _color = color; update(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KestroIcon _icon;
    std::optional<QColor> _color;
};

} // namespace kestro
