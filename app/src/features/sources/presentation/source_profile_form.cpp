/*
 * Lets the user add or edit a playlist, either in an inline panel or in a dialog. The form owns
 * the fields and the save, while its frame takes over the Cancel and Save buttons and follows
 * savingChanged and closeRequested. Choosing a type changes which fields show, not what they hold.
 * A save turns the entries into a profile, stores it online, then locally through the sources
 * controller, and reports a failure at the top of the form. As the save is a coroutine, the form
 * and the provider container may be gone after each wait and are checked again before use.
 */
#include "features/sources/presentation/source_profile_form.h"

#include "services/app_environment.h"
#include "features/channels/application/guide_providers.h"
#include "features/navigation/application/shell_tab.h"
#include "features/sources/application/source_providers.h"
#include "services/service_providers.h"
#include "services/ui_log.h"
#include "errors/user_facing_error_message.h"
#include "core/page_scroll_area.h"
#include "core/theme/app_theme_context.h"
#include "dialogs/kestro_dialog_buttons.h"
#include "dialogs/kestro_dialog_header.h"
#include "dialogs/kestro_modal.h"
#include "features/sources/application/playlist_file_picker.h"
#include "features/sources/data/playlist_cloud_repository.h"
#include "features/sources/data/playlist_save_exception.h"
#include "features/sources/presentation/source_profiles_layout.h"
#include "features/sources/presentation/sources_kit.h"
#include "notifications/app_snack_bar.h"
#include "text/app_marquee_text.h"
#include "grid/overlay_scroll_bar_style.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "core/async/detach.h"

#include <QEasingCurve>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace kestro {

Q_LOGGING_CATEGORY(sourceFormLog, "kestro.sources.form")

namespace {

using namespace source_profile_form;

constexpr int kMaxBodyWidth = 800;
constexpr int kScrollToTopMs = 200;

const QString kXtreamHint = QStringLiteral("https://provider.example.com:8080");
const QString kM3uHint = QStringLiteral("https://provider.example.com/playlist.m3u");

// Lays out three type buttons in a row, or one under the other when the row does not fit.
class WrapRow : public QWidget {
public:
    explicit WrapRow(QWidget *parent) : QWidget(parent) {}
    // Takes the child over without placing it; the positions come with the next show, resize or
    // layout request.
    void add(QWidget *child)
    {
        child->setParent(this);
        _children.append(child);
    }
    bool hasHeightForWidth() const override { return true; }
    // Measuring and placing run the same loop, so the reported height fits the rows that are later
    // placed.
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override { return {400, heightForWidth(400)}; }
    QSize minimumSizeHint() const override { return {120, heightForWidth(120)}; }

protected:
    void resizeEvent(QResizeEvent *) override { arrange(width(), true); }
    void showEvent(QShowEvent *) override
    {
        updateGeometry();
        arrange(width(), true);
    }
    bool event(QEvent *event) override
    {
        // A button's label changed: its size hint did too.
        if (event->type() == QEvent::LayoutRequest) {
            // Longer labels may need another row, so the parent is asked for a new height, and the
            // buttons are placed again in case the size stays the same.
            updateGeometry();
            arrange(width(), true);
        }
        return QWidget::event(event);
    }
    void changeEvent(QEvent *event) override
    {
        // Positions are mirrored by hand in arrange(), so a new direction needs a new pass.
        if (event->type() == QEvent::LayoutDirectionChange)
            arrange(width(), true);
        QWidget::changeEvent(event);
    }

private:
    // Returns the height needed for the width and moves the children when place is set. With width
    // 300 and three buttons of 140 by 40, the second goes to x = 148 and ends at 288; the third
    // would start at 296 and end at 436, so it opens a row at y = 48 and the result is 88.
    int arrange(int width, bool place) const
    {
        const int gap = 8;
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        int x = 0;
        int y = 0;
        int rowHeight = 0;
        for (QWidget *child : _children) {
            const QSize hint = child->sizeHint();
            const int w = std::min(width, hint.width());
            // The x > 0 test keeps the first child of a row in place, so a button as wide as the
            // row doesn't leave an empty row above it. Wider ones were cut to the width just
            // before.
            if (x > 0 && x + w > width) {
                x = 0;
                y += rowHeight + gap;
                rowHeight = 0;
            }
            if (place)
                child->setGeometry(rtl ? width - x - w : x, y, w, hint.height());
            x += w + gap;
            rowHeight = std::max(rowHeight, hint.height());
        }
        return y + rowHeight;
    }
    QList<QWidget *> _children;
};

// Puts a title above its content in a new box that becomes the parent of both. The Maximum height
// policy keeps the box from growing past its size hint, so spare height goes to the stretch at the
// end of the form.
QWidget *section(QWidget *parent, QLabel *title, QWidget *content)
{
    auto *box = new QWidget(parent);
    box->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    title->setParent(box);
    content->setParent(box);
    column->addWidget(title);
    column->addWidget(content);
    return box;
}

} // namespace

SourceProfileForm::SourceProfileForm(bool isInline, std::optional<SourceProfile> existing, QWidget *parent)
    : QWidget(parent), _inline(isInline), _existing(std::move(existing))
{
    setObjectName(QStringLiteral("source-profile-form"));
    // The fields must exist before the entries are written into them, and the type must be set
    // before the refreshes, which read it to choose labels and visible fields.
    build();
    const SourceProfileEntries start = initialEntries(_existing);
    _type = start.type;
    _output = start.output;
    _name->setText(start.name);
    _server->setText(start.server);
    _url->setText(start.url);
    _file->setText(start.file);
    _username->setText(start.username);
    _password->setText(start.password);
    refreshTexts();
    refreshType();
    if (_existing) {
        // Which fields the edited playlist fills, never what they hold.
        qCInfo(uiLog, "playlist form: %s, user name %s, password %s",
               start.type == PlaylistSourceType::xtreamCodes ? "xtream" : start.type == PlaylistSourceType::localM3u ? "file" : "m3u",
               start.username.isEmpty() ? "empty" : "filled", start.password.isEmpty() ? "empty" : "filled");
    }
}

SourceProfileForm::~SourceProfileForm() = default;

ProviderContainer *SourceProfileForm::container() const
{
    return ProviderContainer::of(this);
}

void SourceProfileForm::build()
{
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    _scroll = makePageScrollArea(this);
    _scroll->setObjectName(QStringLiteral("source-form-scroll"));
    // The form's fields and buttons are its Tab stops (each scrolled into view as it takes the focus):
    // the area itself, which could not show the focus, is none.
    _scroll->setFocusPolicy(Qt::NoFocus);
    outer->addWidget(_scroll);

    // Fills the width of the scroll area, while the content inside it stops growing at 800 pixels.
    auto *holder = new QWidget;
    holder->setAutoFillBackground(false);
    auto *centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    _content = new QWidget(holder);
    _content->setMaximumWidth(kMaxBodyWidth);
    centre->addWidget(_content);
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 4, 0, 12);
    column->setSpacing(18);

    _error = sourcesLabel(_content, 14, QFont::DemiBold, tokens.danger);
    _error->setObjectName(QStringLiteral("source-form-error"));
    // Stays hidden until a check or a save fails, so it takes no room in the column before that.
    _error->hide();
    column->addWidget(_error);
    _note = sourcesLabel(_content, 13, QFont::Normal, tokens.textMuted);
    _note->setObjectName(QStringLiteral("source-form-note"));
    column->addWidget(_note);

    auto sectionTitle = [&] { return sourcesLabel(_content, 14, QFont::Bold, tokens.textPrimary, false); };
    auto *types = new WrapRow(_content);
    const struct {
        PlaylistSourceType type;
        KestroIcon icon;
        const char *key;
    } typeButtons[] = {{PlaylistSourceType::m3uUrl, SourcesIcons::link, "source-type-m3u-url"},
                       {PlaylistSourceType::xtreamCodes, SourcesIcons::server, "source-type-xtream"},
                       {PlaylistSourceType::localM3u, SourcesIcons::folder, "source-type-local-file"}};
    for (const auto &entry : typeButtons) {
        // Copied out of the loop entry because the button's callback runs long after the local
        // table is gone.
        const PlaylistSourceType type = entry.type;
        auto *button = makeAppButton({}, AppButtonVariant::secondary, entry.icon, [this, type] { setType(type); });
        button->setObjectName(QString::fromLatin1(entry.key));
        types->add(button);
        // The enum value is the index, here and in refreshType(), so the three types must keep the
        // values 0 to 2 if the enum is changed.
        _typeButtons[int(type)] = button;
    }
    _typeTitle = sectionTitle();
    column->addWidget(section(_content, _typeTitle, types));

    _name = new SourcesTextField(QString(), SourcesTextField::Kind::line);
    _name->setObjectName(QStringLiteral("source-name-field"));
    _identityTitle = sectionTitle();
    column->addWidget(section(_content, _identityTitle, _name));

    auto *connection = new QWidget(_content);
    connection->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *fields = new QVBoxLayout(connection);
    fields->setContentsMargins(0, 0, 0, 0);
    fields->setSpacing(12);

    _fileRow = new QWidget(connection);
    _fileRow->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *fileLayout = new QHBoxLayout(_fileRow);
    fileLayout->setContentsMargins(0, 0, 0, 0);
    fileLayout->setSpacing(10);
    _file = new SourcesTextField(QString(), SourcesTextField::Kind::readOnly, {}, _fileRow);
    _file->setObjectName(QStringLiteral("source-file-field"));
    _browse = makeAppButton({}, AppButtonVariant::secondary, SourcesIcons::folder,
                            [this] { detach(pickFile(), sourceFormLog, "picking a playlist file"); }, _fileRow);
    _browse->setObjectName(QStringLiteral("source-browse-button"));
    fileLayout->addWidget(_file, 1);
    fileLayout->addWidget(_browse, 0, Qt::AlignBottom);
    fields->addWidget(_fileRow);

    _credentials = new QWidget(connection);
    _credentials->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The choice between side by side and stacked depends on this row's own width, so its resize
    // events are watched in eventFilter().
    _credentials->installEventFilter(this);
    _credentialsLayout = new QBoxLayout(QBoxLayout::LeftToRight, _credentials);
    _credentialsLayout->setContentsMargins(0, 0, 0, 0);
    _credentialsLayout->setSpacing(12);
    _username = new SourcesTextField(QString(), SourcesTextField::Kind::line, {}, _credentials);
    _username->setObjectName(QStringLiteral("source-username-field"));
    _password = new SourcesTextField(QString(), SourcesTextField::Kind::password, {}, _credentials);
    _password->setObjectName(QStringLiteral("source-password-field"));
    _credentialsLayout->addWidget(_username, 1);
    _credentialsLayout->addWidget(_password, 1);
    fields->addWidget(_credentials);

    _server = new SourcesTextField(QString(), SourcesTextField::Kind::line, kXtreamHint, connection);
    _server->setObjectName(QStringLiteral("source-server-field"));
    // The hints tell on-screen keyboards to offer address characters and to leave out capitals and
    // word prediction. They don't check what is typed.
    _server->lineEdit()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    fields->addWidget(_server);

    _url = new SourcesTextField(QString(), SourcesTextField::Kind::multiLine, kM3uHint, connection);
    _url->setObjectName(QStringLiteral("source-url-field"));
    _url->textEdit()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    fields->addWidget(_url);

    _connectionTitle = sectionTitle();
    column->addWidget(section(_content, _connectionTitle, connection));
    // Takes the spare height, so the sections stay together at the top of a tall form.
    column->addStretch(1);
    _scroll->setWidget(holder);
    // Repeated on purpose: QScrollArea::setWidget() switches the automatic background fill on, so
    // it has to be switched off after that call.
    holder->setAutoFillBackground(false);
    OverlayScrollBarStyle::install(_scroll);

    _cancel = makeAppButton({}, AppButtonVariant::secondary, {}, [this] { cancel(); });
    _cancel->setObjectName(QStringLiteral("source-cancel-button"));
    _save = makeAppButton({}, AppButtonVariant::primary, SourcesIcons::check, [this] { detach(save(), sourceFormLog, "saving a playlist"); });
    _save->setObjectName(QStringLiteral("source-save-button"));
    // The frame takes the buttons; until then they belong to the form.
    _cancel->setParent(this);
    _save->setParent(this);
    // The frame has to show the buttons again after taking them; both the panel and the dialog do.
    _cancel->hide();
    _save->hide();
}

void SourceProfileForm::refreshTexts()
{
    _typeTitle->setText(appText(this, AppText::sourceType));
    _identityTitle->setText(appText(this, AppText::playlistIdentity));
    _typeButtons[int(PlaylistSourceType::m3uUrl)]->setLabel(appText(this, AppText::m3uUrl));
    _typeButtons[int(PlaylistSourceType::xtreamCodes)]->setLabel(appText(this, AppText::xtreamLogin));
    _typeButtons[int(PlaylistSourceType::localM3u)]->setLabel(appText(this, AppText::localFile));
    _browse->setLabel(appText(this, AppText::browse));
    _name->setLabel(appText(this, AppText::playlistName));
    _file->setLabel(appText(this, AppText::localM3uFile));
    _username->setLabel(appText(this, AppText::username));
    _password->setLabel(appText(this, AppText::password));
    _server->setLabel(appText(this, AppText::serverUrl));
    _url->setLabel(appText(this, AppText::m3uPlaylistUrl));
    _cancel->setLabel(appText(this, AppText::cancel));
    // The note, the connection title and the Save label depend on the type or on a running save,
    // so these two set them rather than the lines above.
    refreshType();
    refreshButtons();
}

// Hidden fields keep their text, so switching to another type and back loses nothing that was
// typed.
void SourceProfileForm::setType(PlaylistSourceType type)
{
    // An error about the details of another type no longer applies.
    if (type != _type && !_saving) {
        _errorText.reset();
        _error->hide();
    }
    _type = type;
    refreshType();
    refreshButtons();
}

void SourceProfileForm::refreshType()
{
    const bool local = _type == PlaylistSourceType::localM3u;
    _note->setText(appText(this, local ? AppText::thisFileIsAvailableOnlyOn : AppText::savedSecurelyToThePanelFor));
    _connectionTitle->setText(appText(this, local ? AppText::file : AppText::connection));
    for (int i = 0; i < 3; ++i)
        _typeButtons[i]->setVariant(i == int(_type) ? AppButtonVariant::primary : AppButtonVariant::secondary);
    _fileRow->setVisible(local);
    _credentials->setVisible(_type == PlaylistSourceType::xtreamCodes);
    _server->setVisible(_type == PlaylistSourceType::xtreamCodes);
    _url->setVisible(_type == PlaylistSourceType::m3uUrl);
    // A row that was hidden may have had its width settled without the direction being chosen for
    // it, so the choice is made again here.
    arrangeCredentials();
}

// A running save takes precedence over the local copy label. Both buttons are disabled until
// setSaving(false), which also blocks a second press of Save.
void SourceProfileForm::refreshButtons()
{
    QString label;
    if (_saving)
        label = appText(this, AppText::saving);
    else if (savesLocalCopy(_type, _existing))
        label = appText(this, AppText::saveLocalCopy);
    else
        label = appText(this, AppText::save);
    _save->setLabel(label);
    _save->setEnabled(!_saving);
    _cancel->setEnabled(!_saving);
}

void SourceProfileForm::arrangeCredentials()
{
    const bool row = source_profiles_layout::credentialsSideBySide(_credentials->width());
    // Turning the one layout's direction keeps the same two fields, with their text and focus.
    _credentialsLayout->setDirection(row ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
}

bool SourceProfileForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == _credentials && event->type() == QEvent::Resize)
        arrangeCredentials();
    // The resize is observed and passed on, so the row still lays out its own children.
    return QWidget::eventFilter(watched, event);
}

void SourceProfileForm::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LocaleChange)
        refreshTexts();
    QWidget::changeEvent(event);
}

void SourceProfileForm::focusName()
{
    _name->input()->setFocus(Qt::OtherFocusReason);
}

// Reads the hidden fields as well as the visible ones. The output format has no field in this
// form: it is carried from the initial entries into the saved profile.
SourceProfileEntries SourceProfileForm::entries() const
{
    SourceProfileEntries entries;
    entries.type = _type;
    entries.name = _name->text();
    entries.server = _server->text();
    entries.url = _url->text();
    entries.file = _file->text();
    entries.username = _username->text();
    entries.password = _password->text();
    entries.output = _output;
    return entries;
}

// The flag and the buttons change before the signal goes out, so a listener that looks at the form
// sees the new state. The dialog uses the signal to hide its close button.
void SourceProfileForm::setSaving(bool saving)
{
    _saving = saving;
    refreshButtons();
    emit savingChanged(saving);
}

void SourceProfileForm::showSaveError(const QString &message)
{
    _errorText = message;
    _error->setText(message);
    _error->show();
    // The message stands at the top of the content, out of sight when the user pressed Save
    // further down, so the form scrolls up to it.
    QScrollBar *bar = _scroll->verticalScrollBar();
    auto *animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(kScrollToTopMs);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    // No start value is set, so the animation begins at the current scroll position. It deletes
    // itself when done, and as a child of the scroll bar it goes earlier if the bar does.
    animation->setEndValue(0);
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void SourceProfileForm::cancel()
{
    if (_saving)
        return;
    // In the dialog the frame does the closing. The inline form has nothing to close, so there
    // Cancel empties the fields instead.
    if (!_inline) {
        emit closeRequested();
        return;
    }
    // The file, the output format and the type stay.
    for (SourcesTextField *field : {_name, _server, _url, _username, _password})
        field->setText(QString());
    _errorText.reset();
    _error->hide();
}

// After a playlist was added from the inline form the next save is another new playlist.
void SourceProfileForm::startOver()
{
    // Without this the next playlist would be saved under the id of the one just added, because
    // save() keeps an id once it has one.
    _profileId.reset();
    for (SourcesTextField *field : {_name, _server, _url, _file, _username, _password})
        field->setText(QString());
    _output = QStringLiteral("ts");
    _errorText.reset();
    _error->hide();
}

QCoro::Task<void> SourceProfileForm::save()
{
    // Stops a second run at once, before anything is read or changed; the disabled button alone
    // wouldn't cover other callers.
    if (_saving)
        co_return;
    QPointer<SourceProfileForm> self(this);
    // The entries are copied before the first wait, so typing during the save doesn't change what
    // is being stored.
    const SourceProfileEntries current = entries();
    if (!isComplete(current)) {
        _errorText = appText(this, AppText::completeThePlaylistConnectionDetailsBefore);
        _error->setText(*_errorText);
        _error->show();
        co_return;
    }
    QPointer<ProviderContainer> container = this->container();
    if (!container)
        co_return;
    // The id is chosen once and kept in the form. If the online save works and the local one
    // fails, a second try therefore saves the same playlist again instead of adding another. An
    // edited playlist keeps its own id.
    if (!_profileId)
        _profileId = _existing ? _existing->id : newProfileId(container->read(appEnvironmentProvider)->clock->nowMicros());
    const SourceProfile profile = buildProfile(current, _existing, *_profileId);
    // Depends on the edited profile, not on the id, so a repeated try at a new playlist still
    // counts as new. Held in a local, it can be read after the form is gone.
    const bool isNew = !_existing;
    _errorText.reset();
    _error->hide();
    setSaving(true);

    // A failed save: its sentence, or none for the general one.
    std::optional<std::optional<UserMessage>> failure;
    try {
        // The shared pointer is a local of the coroutine, so the repository outlives the wait even
        // if its provider is disposed meanwhile.
        const std::shared_ptr<PlaylistCloudRepository> cloud = container->read(playlistCloudRepositoryProvider);
        QCoro::Task<void> online = cloud->save(profile);
        co_await std::move(online);
        // The online save may finish after the container has gone. The local save needs the
        // container, so the rest is given up through the error path.
        if (!container)
            throw ProviderDisposedError();
        // Comes after the online save and before the local one, so the programs are invalidated
        // even if storing the playlist locally fails.
        container->invalidate(availableProgramsProvider);
        const std::shared_ptr<SourceProfilesController> controller = container->notifier(sourceProfilesControllerProvider);
        // A new playlist is also selected and its live catalogue downloaded; an edited one leaves
        // the selection alone. A failed download isn't thrown from here, so it doesn't count as a
        // failed save.
        QCoro::Task<void> stored = controller->save(profile, isNew);
        co_await std::move(stored);
        // This step needs the container but not the form, so it runs even if the form was closed
        // during the save.
        if (isNew && container)
            container->notifier(shellTabProvider)->select(0);
    } catch (const PlaylistSaveException &error) {
        // This handler must stay before the general one, which would otherwise catch the exception
        // first and lose its sentence.
        failure = std::optional<UserMessage>(UserMessage{error.sentence()});
    } catch (const std::exception &error) {
        qCWarning(sourceFormLog) << "saving a playlist failed:" << error.what();
        failure = std::optional<UserMessage>();
    }
    // From here on members are used, so a form destroyed during a wait ends the coroutine here.
    // The save itself has already run its course.
    if (!self)
        co_return;
    if (failure) {
        // The entries stay as typed, so the user can correct them and press Save again.
        showSaveError(*failure ? userMessageText(AppLocalizations::of(this), **failure)
                               : appText(this, AppText::couldNotSaveThePlaylistPlease));
    } else if (_inline) {
        if (isNew)
            startOver();
    } else {
        // Saving ends before the close is requested, because the handler may destroy the form.
        // Nothing of the form is used after the signal, hence the return here instead of falling
        // through to the last line.
        setSaving(false);
        emit closeRequested();
        co_return;
    }
    // Reached after a failure and after an inline save; both leave the form open and its buttons
    // have to work again.
    setSaving(false);
}

QCoro::Task<void> SourceProfileForm::pickFile()
{
    QPointer<SourceProfileForm> self(this);
    // A plain pointer is enough here, unlike in save(), because the container isn't used after the
    // wait.
    ProviderContainer *container = this->container();
    if (!container)
        co_return;
    try {
        // The picker is copied into a local, so it stays valid while the user is choosing a file.
        const PlaylistFilePicker picker = container->read(playlistFilePickerProvider);
        QCoro::Task<std::optional<QString>> picking = picker(window());
        const std::optional<QString> path = co_await std::move(picking);
        // No path means nothing was picked, and the file entered before stays. The form may also
        // have been closed while the picker was open.
        if (self && path)
            _file->setText(*path);
    } catch (const std::exception &error) {
        qCWarning(sourceFormLog) << "picking a playlist file failed:" << error.what();
        if (self)
            showAppSnackBar(this, userFacingErrorMessage(this, error));
    }
}

// ---- the inline panel

SourceProfileFormPanel::SourceProfileFormPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("source-profile-form-panel"));
    auto *column = new QVBoxLayout(this);
    // One pixel on each side leaves room for the outline that paintEvent() draws.
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto *header = new KestroDialogHeader(appText(parent, AppText::addPlaylist), SourcesIcons::playlistAdd, false);
    _header = header;
    auto *headerBox = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(headerBox);
    headerLayout->setContentsMargins(20, 16, 20, 12);
    header->setParent(headerBox);
    headerLayout->addWidget(header);
    column->addWidget(headerBox);
    // Built without a profile, so each save from this panel adds a new playlist and the form then
    // starts over.
    _form = new SourceProfileForm(true, std::nullopt, this);
    auto *bodyBox = new QWidget(this);
    auto *bodyLayout = new QVBoxLayout(bodyBox);
    bodyLayout->setContentsMargins(20, 12, 20, 0);
    bodyLayout->addWidget(_form);
    // The form takes the remaining height and scrolls inside it, which keeps the header above it
    // and the buttons below it in view.
    column->addWidget(bodyBox, 1);
    auto *footer = new QWidget(this);
    auto *row = new QHBoxLayout(footer);
    row->setContentsMargins(20, 8, 20, 16);
    row->setSpacing(8);
    // The form still owns the two buttons' behaviour; the panel provides their place. Changing the
    // parent hides a widget, and the form had hidden them too, so they are shown again here.
    for (AppButton *button : {_form->cancelButton(), _form->saveButton()}) {
        button->setParent(footer);
        // With the width hint ignored and equal stretch, both buttons get half of the row however
        // long their labels are.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        button->show();
        row->addWidget(button, 1);
    }
    column->addWidget(footer);
}

void SourceProfileFormPanel::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The title alone is set again here, since the form handles the same event for its own texts.
    if (event->type() == QEvent::LocaleChange)
        _header->titleText()->setText(appText(this, AppText::addPlaylist));
}

void SourceProfileFormPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half pixel inset keeps the one pixel outline sharp and inside the margin left by the
    // layout.
    paintKestroBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, QColor::fromRgba(0xFF191F2D),
                   KestroBorderSide{QColor::fromRgba(0xFF292F40), 1});
}

// ---- the dialog

QCoro::Task<void> openSourceProfileForm(QWidget *context, std::optional<SourceProfile> existing)
{
    // Without a context or a navigator above it there is nowhere to show the dialog, and the call
    // ends without an error.
    Navigator *navigator = context ? Navigator::of(context) : nullptr;
    if (!navigator)
        co_return;
    QPointer<Navigator> nav(navigator);
    // The builder is handed to the route, so it captures by value: a guarded navigator pointer and
    // its own copy of the profile.
    RouteBuilder builder = [nav, existing]() -> QWidget * {
        auto *form = new SourceProfileForm(false, existing);
        KestroModal::Options options;
        options.title = appText(nav, existing ? AppText::editPlaylistTitle : AppText::addPlaylist);
        options.icon = SourcesIcons::playlistAdd;
        options.body = form;
        options.maxWidth = 860;
        options.maxHeight = 1200;
        // The form brings its own scroll area, so the frame must not add a second one around it.
        options.scrollable = false;
        options.expand = true;
        options.showClose = true;
        // The frame's action row takes the buttons over from the form, where they were hidden
        // since it was built.
        for (AppButton *button : {form->cancelButton(), form->saveButton()}) {
            button->show();
            options.actions.append(button);
        }
        auto *modal = new KestroModal(std::move(options));
        modal->setObjectName(QStringLiteral("source-profile-dialog"));
        QPointer<KestroModal> frame(modal);
        // With the modal as the context object the connection ends when the modal does. While a
        // save runs the close button is hidden, which leaves Cancel and Save, both disabled then.
        QObject::connect(form, &SourceProfileForm::savingChanged, modal, [frame](bool saving) {
            if (!frame)
                return;
            for (KestroCloseButton *close : frame->header()->findChildren<KestroCloseButton *>())
                close->setVisible(!saving);
        });
        QObject::connect(form, &SourceProfileForm::closeRequested, modal, [nav, frame] {
            // Pops only while this dialog is the top route. If another route has been opened above
            // it, a pop would close that one instead.
            if (nav && frame && nav->top() && nav->top()->content() == frame)
                nav->pop();
        });
        return modal;
    };
    ModalRoute::Options options;
    options.dismissible = false;
    options.inset = QMargins(16, 16, 16, 16);
    auto route = ModalRoute::create(std::move(builder), options);
    QCoro::Task<std::optional<std::any>> closed = navigator->push(std::move(route));
    // The result of the push is dropped; the wait keeps a caller of this function suspended until
    // the pushed task completes.
    co_await std::move(closed);
}

} // namespace kestro
