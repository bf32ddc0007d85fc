#pragma once

#include "features/sources/domain/source_profile.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace kestro {

class ConsumerBinding;
class PlaylistAccessPanel;
class PlaylistManagerCard;
class PlaylistManagerHeading;
class SourceProfileForm;
class SourceProfileFormPanel;
class AppPageScaffold;
class AppStateCard;
class SourcesSpinner;

// The Playlists tab: the access panel and one card per playlist (select, edit, delete), and the
// playlist form, inline beside the list on pages at least 900 wide, in a dialog otherwise.
class SourceProfilesScreen : public QWidget {
    Q_OBJECT
public:
    explicit SourceProfilesScreen(QWidget *parent = nullptr);
    ~SourceProfilesScreen() override;

    // The width the page's layout is decided on (inside the page's side gutters).
    double pageWidth() const;
    bool isWide() const { return _wide; }
    int cardColumns() const { return _columns; }
    QList<PlaylistManagerCard *> cards() const { return _cards; }
    PlaylistAccessPanel *accessPanel() const { return _panel; }
    PlaylistManagerHeading *heading() const { return _heading; }
    // The inline form (shown only while the page is wide).
    SourceProfileForm *inlineForm() const;
    QWidget *inlinePanel() const;

    QCoro::Task<void> deleteProfile(SourceProfile profile);
    QCoro::Task<void> useProfile(QString id);
    QCoro::Task<void> reloadPlaylists();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refresh(ConsumerBinding &binding);
    void showState(bool loading, bool failed);
    void applyLayout();
    void rebuildCards(const QList<SourceProfile> &profiles, const std::optional<SourceProfile> &selected);
    void refreshAddControl();
    void addPressed();
    void goBack();
    void refreshPanel();

    ConsumerBinding *_binding = nullptr;
    QWidget *_stateView = nullptr;
    SourcesSpinner *_spinner = nullptr;
    AppStateCard *_errorCard = nullptr;
    QWidget *_loadingView = nullptr;
    QWidget *_errorView = nullptr;
    AppPageScaffold *_scaffold = nullptr;
    QWidget *_body = nullptr;
    QWidget *_dataView = nullptr;
    QVBoxLayout *_dataLayout = nullptr;
    PlaylistManagerHeading *_heading = nullptr;
    QWidget *_wideGap = nullptr;
    QScrollArea *_listScroll = nullptr;
    QVBoxLayout *_listLayout = nullptr;
    QWidget *_listTopGap = nullptr;
    PlaylistAccessPanel *_panel = nullptr;
    AppStateCard *_emptyCard = nullptr;
    QWidget *_grid = nullptr;
    SourceProfileFormPanel *_formPanel = nullptr;
    QList<PlaylistManagerCard *> _cards;
    QList<SourceProfile> _profiles;
    std::optional<QString> _selectedId;
    bool _wide = false;
    bool _labelledAdd = true;
    int _columns = 1;
    bool _reloading = false;
    bool _reloadRequested = false;
    std::optional<QString> _deviceIdentifier;
    std::optional<QString> _deviceKey;
    std::optional<QString> _siteAddress;
    QMetaObject::Connection _syncFinished;
};

} // namespace kestro
