#pragma once

#include "controls/kestro_pressable.h"
#include "kit/kestro_icons.h"

#include <QObject>
#include <QPointer>

#include <optional>

namespace kestro {

// Defaults for every ReferencePlaybackAction below a widget: the full chrome sets icon-only with icon
// scale 0.62, the compact chrome icon-only with height 36. Attach one to a container with install;
// actions find the nearest one above them and follow its changes.
class ReferencePlaybackActionScope : public QObject {
    Q_OBJECT
public:
    struct Values {
        bool iconOnly = false;
        std::optional<double> height;
        std::optional<double> iconScale;
        // Every size of the actions below multiplied by this (a row scaled down to fit its box).
        double fit = 1.0;
        bool operator==(const Values &) const = default;
    };

    // Installs (or updates) the scope of container.
    static ReferencePlaybackActionScope *install(QWidget *container, Values values);
    // The nearest scope above widget (excluding widget itself), or null.
    static ReferencePlaybackActionScope *of(const QWidget *widget);

    const Values &values() const { return _values; }
    void setValues(Values values);

signals:
    void changed();

private:
    explicit ReferencePlaybackActionScope(QWidget *container) : QObject(container) {}
    Values _values;
};

// The button of the player chrome (and of the dialog headers built from it): an icon with a label,
// or the icon alone in an h × h square. Icon-only unless alwaysShowLabel, when iconOnly, the scope's
// iconOnly or a window narrower than 700 says so. Height is the scope's, else 44 × s, where s is the
// window width / 1200 kept within 1.0..1.35. Selected actions are filled with the accent colour
// unless neutral.
class ReferencePlaybackAction : public KestroPressable {
    Q_OBJECT
public:
    static constexpr double iconOnlyBelowWidth = 700;

    explicit ReferencePlaybackAction(const QString &label = {}, KestroIcon icon = {}, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QString label() const { return _label; }
    void setIcon(KestroIcon icon);
    void setIconOnly(bool on);
    void setSelected(bool on);
    void setAlwaysShowLabel(bool on);
    void setNeutral(bool on);
    void setIconScale(double scale);

    // The chrome's scale factor for a window width.
    static double scaleFor(double windowWidth);

    bool showsIconOnly() const;
    double buttonHeight() const;
    double iconSize() const;
    QColor fill() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void attach();
    double windowWidth() const;
    double fitFactor() const;
    QFont labelFont() const;

    QString _label;
    KestroIcon _icon;
    bool _iconOnly = false;
    bool _selected = false;
    bool _alwaysShowLabel = false;
    bool _neutral = false;
    double _iconScale = 0.45;
    QPointer<ReferencePlaybackActionScope> _scope;
    QPointer<QWidget> _window;
};

} // namespace kestro
