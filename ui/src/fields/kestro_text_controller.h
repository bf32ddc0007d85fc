#pragma once

#include <QObject>
#include <QString>

namespace kestro {

// The text of an input field, held apart from the field so that its owner can read, set and watch it.
// A field given a controller never deletes it; a field given none makes its own.
class KestroTextController : public QObject {
    Q_OBJECT
public:
    explicit KestroTextController(const QString &text = {}, QObject *parent = nullptr)
        : QObject(parent), _text(text)
    {
    }

    QString text() const { return _text; }
    void setText(const QString &text)
    {
        if (text == _text)
            return;
        _text = text;
        emit textChanged(_text);
    }
    void clear() { setText({}); }

signals:
    void textChanged(const QString &text);

private:
    QString _text;
};

} // namespace kestro
