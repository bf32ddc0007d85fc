#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QScrollArea;

namespace kestro {

// Asks for the parental PIN once per run, before the shell shows.
class PinUnlockScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int maximumLength = 6;

    explicit PinUnlockScreen(QWidget *parent = nullptr);

    QLineEdit *field() const { return _field; }
    QString errorText() const { return _errorText; }
    // Checks the typed PIN (what Enter and "Unlock" do).
    void unlock();
    // The card's width for a window: its shortest side kept within 280..420.
    static double cardWidthFor(QSizeF window);

signals:
    void checked(bool accepted);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setErrorText(const QString &text);
    void layoutCard();

    QWidget *_card;
    QLineEdit *_field;
    QLabel *_error;
    QString _errorText;
    QScrollArea *_scroll;
};

} // namespace kestro
