#pragma once

#include "kit/kestro_icons.h"

#include <QPointer>
#include <QWidget>

namespace kestro {

class KestroCopyButton;

// A labelled, read-only value (device identifier, device key, ...) in a surface box: icon, the label
// above the value, and at the end a copy button (the given one, else the kit's when showCopy). The
// value always reads left to right and shrinks to fit its width.
class KestroIdentityField : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb iconColor = 0xFFA99BD6;
    static constexpr QRgb labelColor = 0xFFADB1C0;
    static constexpr double iconSize = 18;
    static constexpr double labelSize = 10;
    static constexpr double radius = 10;

    struct Options {
        QString label;
        QString value;
        KestroIcon icon;
        bool copyEnabled = true;
        bool showCopy = true;
        bool compact = false;
        // Replaces the built-in copy button; the field takes ownership.
        QWidget *copyButton = nullptr;
    };

    explicit KestroIdentityField(Options options, QWidget *parent = nullptr);

    void setValue(const QString &value);
    QString value() const { return _options.value; }
    // The built-in copy button (null when replaced or not shown).
    KestroCopyButton *copyButton() const { return _copy; }
    // The scale the value is drawn at to fit (1 when it fits).
    double valueScale() const;
    QRectF valueRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont labelFont() const;
    QFont valueFont() const;
    double textTop() const;
    double labelHeight() const;
    double valueHeight() const;
    QWidget *endWidget() const;
    double textStart() const;
    double textEnd() const;
    void updateCopyTooltip();

    Options _options;
    KestroCopyButton *_copy = nullptr;
};

} // namespace kestro
