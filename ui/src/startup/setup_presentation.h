#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QScrollArea;

namespace kestro {

// The welcome card of first-time set-up: brand row, headline, message, three destination tiles,
// the caller's action and a note. Two columns from 760 wide, one below; compact sizes when the
// area is lower than 500 or narrower than 380.
class SetupPresentation : public QWidget {
    Q_OBJECT
public:
    struct Texts {
        QString headline, message, liveLabel, moviesLabel, seriesLabel, note;
    };

    static constexpr double twoColumnsMinWidth = 760;
    static constexpr double maximumCardWidth = 1040;
    static bool isCompact(QSizeF area) { return area.height() < 500 || area.width() < 380; }

    // Takes ownership of action. logo is the application's logo.
    SetupPresentation(QImage logo, Texts texts, QWidget *action, QWidget *parent = nullptr);

    bool compact() const { return _compact; }
    bool twoColumns() const { return _twoColumns; }
    QWidget *card() const { return _card; }
    QWidget *intro() const { return _intro; }
    QWidget *destinations() const { return _destinations; }
    QWidget *actionBlock() const { return _actionBlock; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void arrange(bool force);
    void applyTextStyles();

    QImage _logo;
    Texts _texts;
    QWidget *_action;
    QScrollArea *_scroll;
    QWidget *_card;
    QWidget *_intro;
    QWidget *_destinations;
    QWidget *_actionBlock;
    QLabel *_headline;
    QLabel *_message;
    QLabel *_note;
    bool _compact = false;
    bool _twoColumns = false;
    bool _arranged = false;
};

} // namespace kestro
