#pragma once

#include "features/settings/domain/subtitle_settings.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QLocale>
#include <QString>
#include <QWidget>

#include <optional>

class QScrollArea;

namespace kestro {

class AppSettingCard;
class ConsumerBinding;
class SectionTopBar;

// Shows the value line of the "Live Stream Format" card and its dialog's rows.
QString liveFormatLabel(const QWidget *context, const QString &format);
// The name of an interface language, or "System language" for none and for any other code.
QString languageLabel(const QWidget *context, const std::optional<QLocale> &locale);

// The Settings tab: a grid of eight cards, each showing the current value of a group of settings and
// opening the dialog that changes it.
class SettingsScreen : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(QWidget *parent = nullptr);

    QList<AppSettingCard *> cards() const { return _cards; }
    QWidget *grid() const { return _grid; }
    int columns() const { return _columns; }
    double cellHeight() const { return _cellHeight; }

    // The editors behind the cards; each completes when its dialog and its follow-up work are done.
    QCoro::Task<void> manageDisplaySize();
    QCoro::Task<void> manageLanguage();
    QCoro::Task<void> manageLiveStreamFormat(QString format);
    QCoro::Task<void> clearHistoryPicker(int channelCount, int movieCount, int seriesCount);

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh(ConsumerBinding &binding);
    void buildTopBar();
    void buildCards();
    void applyValues();
    void applyLayout();
    void openCard(int index);

    ConsumerBinding *_binding = nullptr;
    QScrollArea *_scroll;
    QWidget *_column;
    SectionTopBar *_topBar = nullptr;
    QWidget *_gap;
    QWidget *_grid;
    QList<AppSettingCard *> _cards;
    int _columns = 1;
    double _cellHeight = 124;

    double _scale = 1.0;
    std::optional<QLocale> _locale;
    QString _format = QStringLiteral("default");
    SubtitleSettings _subtitles;
    int _channelCount = 0;
    int _movieCount = 0;
    int _seriesCount = 0;
    bool _pinSet = false;
};

} // namespace kestro
