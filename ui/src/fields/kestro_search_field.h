#pragma once

#include "fields/kestro_text_controller.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <limits>

class QLineEdit;

namespace kestro {

class AppMarqueeText;
class KestroPlainIconButton;

// The rounded search input: a search icon at the start, the hint on one scrolling line while the
// text is empty, and a clear button at the end while it is not. Every edit reports the new text.
// Pressing clear runs onClear when given; otherwise it empties the text and reports the empty text.
class KestroSearchField : public QWidget {
    Q_OBJECT
public:
    struct Options {
        // The caller's text; the field keeps its own when none is given. Never deleted by the field.
        KestroTextController *controller = nullptr;
        bool autofocus = false;
        QString clearTooltip;
        QString hint;
        std::function<void(const QString &)> onChanged;
        std::function<void()> onClear;
        // Object name of the inner text input.
        QString fieldKey;
        double maxWidth = std::numeric_limits<double>::infinity();
        bool dense = false;
    };

    static constexpr double radius = 10;
    static constexpr double iconSize = 20;
    static constexpr double iconGap = 10;
    static constexpr double clearButtonSize = 32;

    explicit KestroSearchField(Options options, QWidget *parent = nullptr);
    ~KestroSearchField() override;

    KestroTextController *controller() const { return _controller; }
    QLineEdit *input() const { return _input; }
    AppMarqueeText *hintText() const { return _hint; }
    KestroPlainIconButton *clearButton() const { return _clear; }
    bool isDense() const { return _options.dense; }
    void setDense(bool dense);
    void setClearTooltip(const QString &tooltip);
    void setHint(const QString &hint);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void syncFromController(const QString &text);
    void clearPressed();
    void layoutChildren();
    void applyStyle();
    QMarginsF padding() const;
    double lineHeight() const;

    Options _options;
    QPointer<KestroTextController> _controller;
    QLineEdit *_input;
    AppMarqueeText *_hint;
    KestroPlainIconButton *_clear;
    bool _autofocusDone = false;
};

} // namespace kestro
