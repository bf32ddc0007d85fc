#pragma once

#include <QWidget>

class QVBoxLayout;

namespace kestro {

// The frame of a page that has nothing to browse yet (an error, an empty section): a head with the
// back, home and settings actions and the title, then the body filling the rest. Where room is
// short (less than 600 wide, or the texts are enlarged) the head is a row of the three buttons with
// the title below; otherwise it is a SectionTopBar with the settings action, whose Home button is
// highlighted when the title is "Playlists".
class SectionStateBody : public QWidget {
    Q_OBJECT
public:
    static constexpr double narrowBelowWidth = 600;

    SectionStateBody(const QString &title, QWidget *body, QWidget *parent = nullptr);

    bool isNarrow() const { return _narrow; }
    QWidget *head() const { return _head; }
    QWidget *body() const { return _body; }

    // Back: closes the top route when the navigator can go back, otherwise shows Home.
    void back();
    // Home: shows Home and closes the routes down to the first.
    void home();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuildHead(bool force);
    QWidget *narrowHead();
    QWidget *wideHead();
    QWidget *settingsButton();

    QString _title;
    QWidget *_body;
    QWidget *_head = nullptr;
    QVBoxLayout *_column;
    bool _narrow = false;
};

} // namespace kestro
