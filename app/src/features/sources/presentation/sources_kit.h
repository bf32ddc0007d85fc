#pragma once

// The small controls of the playlist page: filled and icon buttons in the application's variants, a
// labelled text field, a read-only identity value with its copy button, a spinner and the page's
// one-line notification.

#include "controls/kestro_pressable.h"
#include "kit/kestro_icons.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace kestro {

class KestroCopyButton;

namespace SourcesIcons {
inline constexpr KestroIcon add{0xe145};
inline constexpr KestroIcon playlistAdd{0xe03b};
inline constexpr KestroIcon playlist{0xe05f};
inline constexpr KestroIcon link{0xe157};
inline constexpr KestroIcon server{0xe875};
inline constexpr KestroIcon folder{0xe2c7};
inline constexpr KestroIcon edit{0xe3c9};
inline constexpr KestroIcon deleteIcon{0xe872};
inline constexpr KestroIcon sync{0xe627};
inline constexpr KestroIcon refresh{0xe5d5};
inline constexpr KestroIcon error{0xe001};
inline constexpr KestroIcon check{0xe5ca};
} // namespace SourcesIcons

enum class SourcesButtonVariant { primary, secondary, tertiary, destructive };

// A filled button 48 high: optional icon, label, a spinner instead of the icon while loading (and
// no presses), an optional fill in place of the variant's.
class SourcesButton : public KestroPressable {
    Q_OBJECT
public:
    SourcesButton(const QString &label, SourcesButtonVariant variant, KestroIcon icon = {},
                  std::function<void()> onPressed = {}, QWidget *parent = nullptr);

    void setLabel(const QString &label);
    QString label() const { return _label; }
    void setIcon(KestroIcon icon);
    void setFill(std::optional<QColor> fill);
    void setVariant(SourcesButtonVariant variant);
    SourcesButtonVariant variant() const { return _variant; }
    void setLoading(bool loading);
    bool isLoading() const { return _loading; }
    // The press action (none disables the button).
    void setAction(std::function<void()> onPressed);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    QFont labelFont() const;
    QColor fillColor() const;
    void apply();

    QString _label;
    SourcesButtonVariant _variant;
    KestroIcon _icon;
    std::optional<QColor> _fill;
    std::function<void()> _action;
    bool _loading = false;
};

// A 44 × 44 icon button with a tooltip that is also its accessible name.
class SourcesIconButton : public KestroPressable {
    Q_OBJECT
public:
    SourcesIconButton(KestroIcon icon, const QString &tooltip, SourcesButtonVariant variant,
                      std::function<void()> onPressed = {}, QWidget *parent = nullptr);
    void setTooltipText(const QString &tooltip);
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KestroIcon _icon;
    SourcesButtonVariant _variant;
};

// A label above a rounded input: a single line, or 2 to 4 lines for long addresses.
class SourcesTextField : public QWidget {
    Q_OBJECT
public:
    enum class Kind { line, password, multiLine, readOnly };
    SourcesTextField(const QString &label, Kind kind, const QString &hint = {}, QWidget *parent = nullptr);

    QString text() const;
    void setText(const QString &text);
    void setLabel(const QString &label);
    // The widget that takes the typing.
    QWidget *input() const;
    QLineEdit *lineEdit() const { return _line; }
    QPlainTextEdit *textEdit() const { return _multi; }

signals:
    void textChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLabel *_label;
    QLineEdit *_line = nullptr;
    QPlainTextEdit *_multi = nullptr;
    QWidget *_box;
};

// A read-only identity value: a router icon for values with ":", a key icon otherwise, the label
// above the value (always left to right) and a copy button, enabled only for a non-empty value.
class SourcesCopyField : public QWidget {
    Q_OBJECT
public:
    SourcesCopyField(const QString &label, const QString &value, bool copyEnabled, QWidget *parent = nullptr);
    void set(const QString &label, const QString &value, bool copyEnabled);
    QString value() const { return _value; }
    KestroCopyButton *copyButton() const { return _copy; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QRect copyRect() const;
    QString _label;
    QString _value;
    KestroCopyButton *_copy;
};

// A turning progress ring.
class SourcesSpinner : public QWidget {
    Q_OBJECT
public:
    explicit SourcesSpinner(double size = 36, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double _size;
    int _angle = 0;
    int _timer = 0;
};

// A centred card of a page's empty or error state: icon, title, message and an optional button.
class SourcesStateCard : public QWidget {
    Q_OBJECT
public:
    SourcesStateCard(KestroIcon icon, QWidget *parent = nullptr);
    void set(const QString &title, const QString &message);
    // Puts the button below the message (the card takes it).
    void setButton(QWidget *button);
    QString title() const;
    QString message() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    KestroIcon _icon;
    QLabel *_title;
    QLabel *_message;
};

// A plain-text label in the given size, weight and colour.
QLabel *sourcesLabel(QWidget *parent, int pixelSize, int weight, const QColor &color, bool wrap = true);

// Runs a flow of the page on its own; the flow catches its own failures.
void launchSourcesFlow(QCoro::Task<void> task);

// Shows text for 3 s in a floating card at the bottom of the window that holds context, replacing the
// card shown before.
void showSourcesSnackBar(QWidget *context, const QString &text);

} // namespace kestro
