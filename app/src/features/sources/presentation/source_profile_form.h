#pragma once

#include "features/sources/domain/source_profile.h"
#include "features/sources/presentation/source_profile_form_rules.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QLabel;
class QScrollArea;

namespace kestro {

class ProviderContainer;
class AppButton;
class SourcesTextField;
class KestroDialogHeader;

// The playlist form: the kind of source, the name and the connection entries of an M3U address, an
// Xtream Codes login or a local M3U file. Saving sends the playlist online first (a local file stays
// on this device), then stores it and, for a new playlist, selects it, downloads its live channels
// and shows Home. Inline (inside the wide playlist page) it is a panel that starts over after each
// added playlist; in a dialog it closes after a successful save.
//
// The widget is the form's scrolling body; its Cancel and Save buttons are placed by the frame
// around it (the inline panel or the dialog).
class SourceProfileForm : public QWidget {
    Q_OBJECT
public:
    SourceProfileForm(bool isInline, std::optional<SourceProfile> existing, QWidget *parent = nullptr);
    ~SourceProfileForm() override;

    bool isInline() const { return _inline; }
    const std::optional<SourceProfile> &existing() const { return _existing; }

    // Gives the name field the keyboard focus.
    void focusName();

    PlaylistSourceType type() const { return _type; }
    void setType(PlaylistSourceType type);
    SourceProfileEntries entries() const;
    bool isSaving() const { return _saving; }
    std::optional<QString> errorText() const { return _errorText; }
    // The id the next save writes (fixed at the first save that gets past the completeness check).
    std::optional<QString> profileId() const { return _profileId; }

    AppButton *cancelButton() const { return _cancel; }
    AppButton *saveButton() const { return _save; }
    QScrollArea *scrollArea() const { return _scroll; }

    QCoro::Task<void> save();
    QCoro::Task<void> pickFile();
    void cancel();

signals:
    // A save finished (successfully or not) or began; the frame updates its close control.
    void savingChanged(bool saving);
    // The dialog form asks its frame to close.
    void closeRequested();

protected:
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void build();
    void refreshTexts();
    void refreshType();
    void refreshButtons();
    void arrangeCredentials();
    void setSaving(bool saving);
    void showSaveError(const QString &message);
    void startOver();
    ProviderContainer *container() const;

    const bool _inline;
    const std::optional<SourceProfile> _existing;
    PlaylistSourceType _type;
    QString _output;
    std::optional<QString> _profileId;
    bool _saving = false;
    std::optional<QString> _errorText;

    QScrollArea *_scroll = nullptr;
    QWidget *_content = nullptr;
    QLabel *_error = nullptr;
    QLabel *_note = nullptr;
    QLabel *_typeTitle = nullptr;
    QLabel *_identityTitle = nullptr;
    QLabel *_connectionTitle = nullptr;
    AppButton *_typeButtons[3] = {};
    SourcesTextField *_name = nullptr;
    SourcesTextField *_server = nullptr;
    SourcesTextField *_url = nullptr;
    SourcesTextField *_file = nullptr;
    SourcesTextField *_username = nullptr;
    SourcesTextField *_password = nullptr;
    AppButton *_browse = nullptr;
    QWidget *_fileRow = nullptr;
    QWidget *_credentials = nullptr;
    QBoxLayout *_credentialsLayout = nullptr;
    AppButton *_cancel = nullptr;
    AppButton *_save = nullptr;
};

// The inline form in its frame: a panel that fills its pane, with the header and the two buttons.
class SourceProfileFormPanel : public QWidget {
    Q_OBJECT
public:
    explicit SourceProfileFormPanel(QWidget *parent = nullptr);
    SourceProfileForm *form() const { return _form; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    KestroDialogHeader *_header;
    SourceProfileForm *_form;
};

// Shows the form in a dialog that a click outside does not close; completes when it has closed.
QCoro::Task<void> openSourceProfileForm(QWidget *context, std::optional<SourceProfile> existing);

} // namespace kestro
