#pragma once

#include "fields/kestro_text_controller.h"

#include <QPointer>
#include <QValidator>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace kestro {

// Keeps only digits, at most maxLength of them: other characters are dropped as they are typed or
// pasted. An edit of a full field that would make it longer is refused whole (the field keeps its
// digits); a paste into a shorter field keeps the first maxLength digits.
class DigitsOnlyFilter : public QValidator {
    Q_OBJECT
public:
    explicit DigitsOnlyFilter(int maxLength, QObject *parent = nullptr) : QValidator(parent), _maxLength(maxLength) {}
    State validate(QString &input, int &pos) const override;

private:
    int _maxLength;
    // The length of the text last accepted, so that an edit of a full field is told from a paste.
    mutable int _acceptedLength = 0;
};

// The PIN input: digits only, at most 6, shown as "•", with a floating label and an optional error
// text below; 10 of space under the field.
class AppPinField : public QWidget {
    Q_OBJECT
public:
    static constexpr int maxLength = 6;
    static constexpr double radius = 8;
    static constexpr double innerSpace = 12;
    static constexpr double spaceBelow = 10;

    explicit AppPinField(KestroTextController *controller = nullptr, const QString &label = {},
                         std::optional<QString> errorText = std::nullopt, QWidget *parent = nullptr);

    KestroTextController *controller() const { return _controller; }
    QLineEdit *input() const { return _input; }
    void setLabel(const QString &label);
    void setErrorText(std::optional<QString> errorText);
    std::optional<QString> errorText() const { return _error; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutInput();
    void applyStyle();
    bool labelFloats() const;
    double boxHeight() const;

    QPointer<KestroTextController> _controller;
    QLineEdit *_input;
    QString _label;
    std::optional<QString> _error;
};

} // namespace kestro
