#pragma once

#include "controls/kestro_pressable.h"
#include "kit/kestro_icons.h"

#include <QByteArray>
#include <QColor>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QSvgRenderer;

namespace kestro {

class AppMarqueeText;

enum class AppButtonVariant { primary, secondary, tertiary, text, destructive, youtube };

// The application's filled button: a label with an optional icon (or SVG picture), in one of six
// variants, 48 high unless a height is given and at least 44 wide. While loading it shows a spinner
// in place of the icon and ignores presses; without a press action it is disabled. The label scrolls
// in a loop when it does not fit, or, with singleLine, the whole content is scaled down to fit.
// Enter, Return, Select and Space activate it.
class AppButton : public KestroPressable {
    Q_OBJECT
public:
    static constexpr QRgb neutralFill = 0xFF141824;
    static constexpr QRgb destructiveFill = 0xFFC93645;
    static constexpr QRgb youtubeFill = 0xFFE62117;
    static constexpr double defaultHeight = 48;
    static constexpr double minimumWidth = 44;
    static constexpr double radius = 8;
    static constexpr double iconSize = 20;
    static constexpr double spinnerSize = 18;
    static constexpr double iconGap = 10;

    explicit AppButton(const QString &label = {}, AppButtonVariant variant = AppButtonVariant::primary,
                       std::function<void()> onPressed = {}, QWidget *parent = nullptr);
    ~AppButton() override;

    void setLabel(const QString &label);
    QString label() const { return _label; }
    void setVariant(AppButtonVariant variant);
    AppButtonVariant variant() const { return _variant; }
    void setIcon(KestroIcon icon);
    // An SVG picture drawn in place of the icon (empty data removes it).
    void setSvgIcon(const QByteArray &svg);
    // The press action; none disables the button. Kept while loading, run again once loading ends.
    void setOnPressed(std::function<void()> onPressed);
    void setLoading(bool loading);
    bool isLoading() const { return _loading; }
    void setSingleLine(bool singleLine);
    void setButtonHeight(std::optional<double> height);
    // Replaces the variant's fill.
    void setFill(std::optional<QColor> fill);

    // The window's shortest side is below 600.
    bool isCompact() const;
    QColor fill() const;
    QColor foreground() const;
    // Label and icon colour for the current state: disabled grey, white when focused, else the foreground.
    QColor contentColor() const;
    KestroBorderSide border() const;
    // The scrolling label (null with singleLine).
    AppMarqueeText *labelText() const { return _marquee; }
    // The scale of the single-line content (1 when it fits).
    double contentScale() const;

    static QColor variantFill(AppButtonVariant variant, const QWidget *context);
    static QColor variantForeground(AppButtonVariant variant, const QWidget *context);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    void stateChanged() override;

private:
    struct Metrics {
        double padH = 16;
        double padV = 10;
        double leadWidth = 0;
        double gap = 0;
        double labelWidth = 0;
        double labelHeight = 0;
        double contentWidth() const { return leadWidth + gap + labelWidth; }
    };
    Metrics metrics() const;
    QFont labelFont() const;
    void rebuildLabel();
    void applyPressAction();
    void applyLabelStyle();
    void layoutContent();
    void updateSpinner();
    bool hasLeading() const;

    QString _label;
    AppButtonVariant _variant;
    KestroIcon _icon;
    std::unique_ptr<QSvgRenderer> _svg;
    std::function<void()> _onPressed;
    bool _loading = false;
    bool _singleLine = false;
    std::optional<double> _height;
    std::optional<QColor> _fill;
    AppMarqueeText *_marquee = nullptr;
    QTimer _spinTimer;
    int _spinAngle = 0;
    bool _compact = false;
};

} // namespace kestro
