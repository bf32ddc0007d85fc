#pragma once

// The small controls of the playlist page: filled and icon buttons in the application's variants, a
// labelled text field, a read-only identity value with its copy button, a spinner and the page's
// one-line notification.

#include "buttons/app_button.h"
#include "kit/kestro_icons.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace kestro {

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

// An application button with an icon.
AppButton *makeAppButton(const QString &label, AppButtonVariant variant, KestroIcon icon = {},
                         std::function<void()> onPressed = {}, QWidget *parent = nullptr);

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

// A plain-text label in the given size, weight and colour.
QLabel *sourcesLabel(QWidget *parent, int pixelSize, int weight, const QColor &color, bool wrap = true);

} // namespace kestro
