/*
 * Builds the subtitle and audio track pickers of the player and carries out what the user picks in
 * the subtitle one. Each dialog is a modal route on the navigator: a tapped option pops the route
 * with a typed value, and the coroutine that pushed it resumes with that value. openSubtitleMenu
 * is the whole subtitle flow: it starts a cloud search, shows the dialog beside it, then hands the
 * choice to the controller. Size and timing act at once while the dialog stays open, through the
 * settings notifier and the controller. Widgets and the controller may vanish during any wait, so
 * they are held by QPointer and tested again after it.
 */
#include "features/player/presentation/playback_track_dialogs.h"

#include "features/settings/application/settings_providers.h"
#include "services/service_providers.h"
#include "buttons/app_button.h"
#include "controls/kestro_pressable.h"
#include "core/theme/app_theme_context.h"
#include "dialogs/kestro_modal.h"
#include "features/player/application/playback_controller.h"
#include "features/player/data/subtitle_repository.h"
#include "features/player/presentation/player_task.h"
#include "l10n/app_localizations.h"
#include "navigation/navigator.h"
#include "notifications/app_snack_bar.h"
#include "player/playback_icon.h"
#include "player/player_buttons.h"
#include "player/player_text.h"
#include "state/consumer_binding.h"
#include "state/provider_container.h"
#include "text/app_marquee_text.h"
#include "widgets/open_file_dialog.h"

#include <QFileInfo>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

// Two track ids with a meaning of their own: "auto" gets the automatic label, and "no" stands for
// subtitles switched off. The off option of the dialog builds a track with the second id, so
// switching off travels the same way as choosing a track.
const QString autoId = QStringLiteral("auto");
const QString noId = QStringLiteral("no");

// Joins whichever parts are present and not blank, so a missing one leaves no stray bullet: "en"
// with "Forced" gives "en • Forced", "en" with a blank title gives "en", and two missing parts
// give an empty string, on which the callers fall back to the track id.
QString languageAndTitle(const std::optional<QString> &language, const std::optional<QString> &title)
{
    QStringList parts;
    for (const auto &part : {language, title}) {
        const QString trimmed = part.value_or(QString()).trimmed();
        if (!trimmed.isEmpty())
            parts << trimmed;
    }
    return parts.join(QStringLiteral(" • "));
}

// Snaps to one decimal so that repeated 0.1 steps don't gather floating-point error: 0.3 - 0.1 is
// slightly below 0.2 in binary and comes back as 0.2. A small negative such as -0.04 rounds to
// negative zero, which compares equal to 0 and is replaced by plain 0.0.
double roundedTenth(double seconds)
{
    const double tenth = std::round(seconds * 10) / 10;
    return tenth == 0 ? 0.0 : tenth; // no "-0.0"
}

// The parent must already sit where its theme can be resolved, because the muted colour is read
// once here and not again on a later theme change.
QWidget *sectionHeading(const QString &text, QWidget *parent)
{
    auto *line = makePlayerMarquee(parent, playerTextStyle(13, 700, AppThemeContext::appTokens(parent).textMuted));
    line->setText(text);
    line->setObjectName(QStringLiteral("subtitle-section-heading"));
    return line;
}

// A raised panel of radius 12 behind a compact control.
void paintRaisedPanel(QWidget *widget)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeTokens tokens = AppThemeContext::appTokens(widget);
    painter.setPen(QPen(tokens.outline, 1));
    painter.setBrush(tokens.raisedFill);
    // The half-pixel inset centres the 1 px outline inside the widget's edge; on the bare
    // rectangle half of the stroke would be clipped.
    painter.drawRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}

// A fixed-width box painting one line of text left to right.
class FixedText : public QWidget {
public:
    // The text is a function called on each paint, so the box stores no copy that could go stale,
    // but the owner has to call update() when the value behind it changes. The fixed width keeps
    // the neighbours still while the digits change, and the forced direction keeps sign, number
    // and unit in order in right-to-left languages.
    FixedText(int width, std::function<QString()> text, QWidget *parent) : QWidget(parent), _text(std::move(text))
    {
        setFixedWidth(width);
        setLayoutDirection(Qt::LeftToRight);
        setMinimumHeight(24);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setFont(playerTextStyle(13, 700).font());
        painter.setPen(Qt::white);
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, _text());
    }

private:
    std::function<QString()> _text;
};

// Pops the route around the widget with the result; without a navigator it does nothing. The type
// stored in the any matters: the waiting side casts to exactly SubtitleDialogChoice or
// PlaybackAudioTrack, and another type would be taken for a dismissed dialog.
void closeWith(QWidget *inside, std::any result)
{
    if (Navigator *navigator = Navigator::of(inside))
        navigator->pop(std::move(result));
}

} // namespace

// No track at all and the "auto" id read the same. The special ids are tested before the language
// and title, so those two can't override the fixed labels; a track with neither language nor title
// is named by its id.
QString subtitleTrackLabel(const QWidget *context, const std::optional<PlaybackSubtitleTrack> &track)
{
    if (!track || track->id == autoId)
        return appText(context, AppText::subtitlesAuto);
    if (track->id == noId)
        return appText(context, AppText::subtitlesOff);
    const QString label = languageAndTitle(track->language, track->title);
    return label.isEmpty() ? appText(context, AppText::subtitleTrackLabel, {{u"track", track->id}}) : label;
}

QString audioTrackLabel(const QWidget *context, const std::optional<PlaybackAudioTrack> &track)
{
    if (!track || track->id == autoId)
        return appText(context, AppText::audioAuto);
    const QString label = languageAndTitle(track->language, track->title);
    return label.isEmpty() ? appText(context, AppText::audioTrackLabel, {{u"track", track->id}}) : label;
}

// Adds the plus sign by hand, since QString::number writes only the minus: 1.5 gives "+1.5 s",
// -0.3 gives "-0.3 s". Because negative zero is removed first, -0.04 reads "+0.0 s".
QString subtitleOffsetText(double seconds)
{
    const double x = roundedTenth(seconds);
    return (x >= 0 ? QStringLiteral("+") : QString()) + QString::number(x, 'f', 1) + QStringLiteral(" s");
}

// One row of a track list. The pressable takes the input and holds the text lines, while this
// widget paints the frame, the icon and the selection mark in paintEvent. The selection is fixed
// at construction; a changed one needs a new row.
PlaybackTrackOption::PlaybackTrackOption(const QString &title, const QString &subtitle, KestroIcon icon, bool selected,
                                         std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), _title(title), _subtitle(subtitle), _icon(icon), _selected(selected)
{
    setObjectName(QStringLiteral("track-option"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(this);
    // The 4 px below the pressable is the gap to the next row. It counts towards the height from
    // sizeHint, so the frame itself is 44 or 60 px high.
    layout->setContentsMargins(0, 0, 0, 4);
    _pressable = new KestroPressable(this);
    _pressable->setOnPressed(std::move(onTap));
    _pressable->setAccessibleName(title);
    layout->addWidget(_pressable);
    _pressable->installEventFilter(this);
    auto *row = new QHBoxLayout(_pressable);
    // Keeps the text clear of what paintEvent draws: 12 px of edge, then 20 px of icon and a 12 px
    // gap when there is an icon, and 40 px at the other side for the 20 px selection mark. Change
    // these together with the boxes there.
    row->setContentsMargins(12 + (icon.isNull() ? 0 : 32), 8, 40, 8);
    row->setSpacing(0);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    const AppTextTheme text = AppThemeContext::textTheme(this);
    auto *titleLine = makePlayerMarquee(_pressable, text.titleSmall.withWeight(600).withColor(Qt::white));
    titleLine->setText(title);
    titleLine->setObjectName(QStringLiteral("track-option-title"));
    column->addWidget(titleLine);
    if (!subtitle.trimmed().isEmpty()) {
        auto *subLine = makePlayerMarquee(
            _pressable, text.bodySmall.withWeight(700).withColor(AppThemeContext::appTokens(this).textMuted));
        subLine->setText(subtitle);
        subLine->setObjectName(QStringLiteral("track-option-subtitle"));
        column->addWidget(subLine);
    }
    row->addLayout(column);
}

void PlaybackTrackOption::press()
{
    _pressable->press();
}

QSize PlaybackTrackOption::sizeHint() const
{
    // The vertical size policy is Fixed, so this is the real height of the row. The blank test
    // must match the one in the constructor, or a row would get room for a second line it lacks,
    // or too little for one it has.
    return {360, _subtitle.trimmed().isEmpty() ? 48 : 64};
}

void PlaybackTrackOption::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const AppThemeTokens tokens = AppThemeContext::appTokens(this);
    // Follows the pressable rather than the whole widget, which leaves the bottom gap unpainted.
    // The 1 px inset keeps the 2 px stroke of a selected row within bounds.
    const QRectF box = QRectF(_pressable->geometry()).adjusted(1, 1, -1, -1);
    const KestroControlState state = _pressable->state();
    QColor fill = _selected ? withOpacity(tokens.selectionAccent, 0.18) : QColor(Qt::transparent);
    // Qt's transparent is black with zero alpha, so the blend for an unselected row starts from
    // clear white instead, which keeps the highlight from being mixed with black. A selected row
    // blends from its accent fill and stays recognisable under the pointer.
    if (state.hovered || state.focused)
        fill = lerpColor(fill.alpha() ? fill : withOpacity(Qt::white, 0.0), withOpacity(Qt::white, 0.08), 0.6);
    painter.setPen(QPen(_selected || state.focused ? tokens.selectionAccent : tokens.outline, _selected ? 2 : 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 8, 8);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    if (!_icon.isNull()) {
        const QRectF iconBox(rtl ? box.right() - 12 - 20 : box.left() + 11, box.top(), 20, box.height());
        paintKestroIcon(painter, iconBox, _icon, 20, tokens.selectionAccent);
    }
    // The mark sits opposite the icon and swaps sides with it in right-to-left layouts. Selected
    // rows show a filled check, the others an empty ring, so the state does not rest on colour
    // alone.
    const QRectF mark(rtl ? box.left() + 11 : box.right() - 11 - 20, box.center().y() - 10, 20, 20);
    if (_selected) {
        paintKestroIcon(painter, mark, KestroIcon{0xe86c}, 20, tokens.selectionAccent); // check circle
    } else {
        painter.setPen(QPen(tokens.textMuted, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(mark.adjusted(2, 2, -2, -2));
    }
}

// A slider with two reports: onChanged for each step the user makes, for a live preview, and
// onChangeEnd once the value is settled, for storing. Changes made through setSize cause neither.
SubtitleSizeControl::SubtitleSizeControl(double size, std::function<void(double)> onChanged,
                                         std::function<void(double)> onChangeEnd, QWidget *parent)
    : QWidget(parent), _onChanged(std::move(onChanged)), _onChangeEnd(std::move(onChangeEnd))
{
    setObjectName(QStringLiteral("compact-subtitle-size"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(10);
    const QString labelText = appText(this, AppText::subtitleSize);
    auto *label = makePlayerMarquee(this, playerTextStyle(13, 600));
    label->setObjectName(QStringLiteral("subtitle-size-label"));
    label->setText(labelText);
    label->setToolTip(labelText);
    row->addWidget(label, 2);
    _slider = new QSlider(Qt::Horizontal, this);
    _slider->setObjectName(QStringLiteral("playback-subtitle-size"));
    _slider->setRange(4, 40); // halves of the size: 8..80 px in 36 steps of 2
    // The slider counts in halves, so one page step, such as a click beside the handle, moves the
    // size by 2 px, the same as an arrow key.
    _slider->setPageStep(1);
    row->addWidget(_slider, 3);
    _value = new FixedText(54, [this] { return valueText(); }, this);
    row->addWidget(_value);
    // Runs for user and program changes alike. The text and its accessible description are
    // refreshed in both cases, while _syncing holds back the callbacks for a value that came from
    // setSize. Position 16 is reported as 32 px.
    connect(_slider, &QSlider::valueChanged, this, [this](int half) {
        _value->update();
        _slider->setAccessibleDescription(appText(this, AppText::subtitleSize) + QStringLiteral(": ") + valueText());
        if (!_syncing && _onChanged)
            _onChanged(half * 2.0);
        if (!_syncing && !_slider->isSliderDown() && _onChangeEnd)
            _onChangeEnd(half * 2.0); // a keyboard step ends at once
    });
    // During a drag the handler above only previews, since the slider is down; the end of the drag
    // is reported here. It also fires when the handle is let go where it was picked up.
    connect(_slider, &QSlider::sliderReleased, this, [this] {
        if (_onChangeEnd)
            _onChangeEnd(_slider->value() * 2.0);
    });
    // Comes last because the change it triggers uses the slider, the value box and the connection
    // made above.
    setSize(size);
}

// Brings the slider to a size from outside. The value is limited to 8..80 and halved to the
// nearest step, so 33 becomes position 17 and shows as 34 px, and 100 shows as 80 px. setValue
// emits valueChanged before it returns, so the flag needs to cover just this one call; without it
// a settings update would be sent back as a user change.
void SubtitleSizeControl::setSize(double size)
{
    _syncing = true;
    _slider->setValue(static_cast<int>(std::lround(std::clamp(size, 8.0, 80.0) / 2)));
    _syncing = false;
    _value->update();
}

QString SubtitleSizeControl::valueText() const
{
    return QString::number(_slider->value() * 2) + QStringLiteral(" px");
}

void SubtitleSizeControl::paintEvent(QPaintEvent *)
{
    paintRaisedPanel(this);
}

// Shows an offset and asks for a new one, but never changes its own: a press calls onAdjust with
// the wanted value, and the display moves when the owner answers through setState.
SubtitleTimingControl::SubtitleTimingControl(double offset, bool busy, std::function<void(double)> onAdjust,
                                             QWidget *parent)
    : QWidget(parent), _offset(offset), _busy(busy), _onAdjust(std::move(onAdjust))
{
    setObjectName(QStringLiteral("compact-subtitle-timing"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(8);
    const QString labelText = appText(this, AppText::subtitleTiming);
    auto *label = makePlayerMarquee(this, playerTextStyle(13, 600));
    label->setText(labelText);
    label->setToolTip(labelText);
    row->addWidget(label, 1);
    auto button = [this](const QString &text, AppButtonVariant variant, KestroIcon icon, const char *key) {
        auto *b = new AppButton(text, variant, {}, this);
        b->setIcon(icon);
        b->setToolTip(text);
        b->setObjectName(QString::fromLatin1(key));
        b->setButtonHeight(40);
        b->setSingleLine(true);
        return b;
    };
    _earlier = button(appText(this, AppText::earlier) + QStringLiteral(" (\u22120.1 s)"), AppButtonVariant::tertiary,
                      PlayerGlyphs::remove, "subtitle-timing-earlier");
    _later = button(appText(this, AppText::later) + QStringLiteral(" (+0.1 s)"), AppButtonVariant::tertiary,
                    PlayerGlyphs::add, "subtitle-timing-later");
    _reset = button(appText(this, AppText::reset), AppButtonVariant::text, PlayerGlyphs::restart,
                    "subtitle-timing-reset");
    _offsetBox = new FixedText(64, [this] { return offsetText(); }, this);
    _offsetBox->setObjectName(QStringLiteral("subtitle-timing-offset"));
    _offsetBox->setAccessibleName(labelText);
    row->addWidget(_earlier);
    row->addWidget(_offsetBox);
    row->addWidget(_later);
    row->addWidget(_reset);
    apply();
}

void SubtitleTimingControl::setState(double offset, bool busy)
{
    _offset = offset;
    _busy = busy;
    apply();
}

QString SubtitleTimingControl::offsetText() const
{
    return subtitleOffsetText(_offset);
}

// Must run after each change of _offset or _busy, because the button callbacks carry target values
// worked out here, not steps.
void SubtitleTimingControl::apply()
{
    const double x = roundedTenth(_offset);
    // Captures the target by value. It is an absolute offset, so at +0.3 s the later button asks
    // for 0.4, not for 0.1 more.
    auto request = [this](double value) {
        return [this, value] {
            if (_onAdjust)
                _onAdjust(value);
        };
    };
    // An empty callback leaves a button with nothing to run. That is the case for all three while
    // a change is being applied, for a step beyond -60 or 60 s, and for the reset at zero. At 59.9
    // the later button still asks for 60.0, and at 60.0 it has no action.
    _earlier->setOnPressed(!_busy && x > -60 ? request(roundedTenth(x - 0.1)) : std::function<void()>{});
    _later->setOnPressed(!_busy && x < 60 ? request(roundedTenth(x + 0.1)) : std::function<void()>{});
    _reset->setOnPressed(!_busy && x != 0 ? request(0.0) : std::function<void()>{});
    _offsetBox->setAccessibleDescription(offsetText());
    _offsetBox->update();
}

void SubtitleTimingControl::paintEvent(QPaintEvent *)
{
    paintRaisedPanel(this);
}

// Joins the two controls to their sources: timing goes to the controller, size to the stored
// subtitle settings. Either pointer may be null. Without a controller the offset shows zero and
// presses are ignored; without a container there is no size control.
SubtitlePlaybackAdjustments::SubtitlePlaybackAdjustments(PlaybackController *controller, ProviderContainer *container,
                                                         QWidget *parent)
    : QWidget(parent), _controller(controller), _container(container)
{
    setObjectName(QStringLiteral("subtitle-playback-adjustments"));
    _delay = controller ? controller->subtitleDelay() : 0.0;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    _timing = new SubtitleTimingControl(_delay, false, [this](double seconds) {
        runPlayerTask(adjust(seconds));
    }, this);
    column->addWidget(_timing);
    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    // A plain child widget does not paint its palette background unless asked to, so without this
    // the divider line would be invisible.
    divider->setAutoFillBackground(true);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::Window, AppThemeContext::appTokens(this).outline);
    divider->setPalette(palette);
    column->addWidget(divider);
    if (container) {
        // The build step of the binding, run by the refresh below and again when the watched
        // settings change. It has to watch on each run and tolerate settings that are not loaded
        // yet, in which case the controls stay as they are.
        auto *binding = new ConsumerBinding(*container, this, [this](ConsumerBinding &b) {
            const AsyncValue<SubtitleSettings> settings = b.watch(subtitleSettingsProvider);
            const SubtitleSettings *loaded = settings.valueOrNull();
            if (!loaded)
                return;
            const SubtitleSettings snapshot = *loaded;
            // Made on the first build that has settings, so the slider never shows an invented
            // size, then kept: replacing it on later builds would break off a drag. Index 0 puts
            // it above the timing control, which is already in the column.
            if (!_size) {
                QPointer<ProviderContainer> owner = _container;
                _size = new SubtitleSizeControl(
                    snapshot.size,
                    [owner](double size) {
                        if (owner)
                            owner->notifier(subtitleSettingsProvider)->previewSize(size);
                    },
                    {}, this);
                static_cast<QVBoxLayout *>(layout())->insertWidget(0, _size);
            }
            // Takes over a size changed elsewhere. setSize does not report back, so this can't
            // start a loop of preview and rebuild.
            _size->setSize(snapshot.size);
            QPointer<ProviderContainer> owner = _container;
            // Release stores every subtitle setting as read at this build, with the new size.
            _size->setOnChangeEnd([owner, snapshot](double size) {
                if (owner)
                    runPlayerTask(owner->notifier(subtitleSettingsProvider)->save(snapshot.withSize(size)));
            });
        });
        _binding = binding;
        binding->refresh();
    }
}

SubtitlePlaybackAdjustments::~SubtitlePlaybackAdjustments() = default;

// Applies one offset at a time: a request that arrives while another is running is dropped, not
// queued. The flag is set and shown before the first wait, so the buttons are already without
// action when control returns to the event loop.
QCoro::Task<void> SubtitlePlaybackAdjustments::adjust(double seconds)
{
    if (_busy || !_controller)
        co_return;
    _busy = true;
    refresh();
    // Closing the dialog destroys this widget while the coroutine is still suspended, so after the
    // wait members may be reached only through this guard.
    QPointer<SubtitlePlaybackAdjustments> alive(this);
    QPointer<PlaybackController> controller = _controller;
    std::exception_ptr failure;
    try {
        auto applying = controller->setSubtitleDelay(seconds);
        co_await std::move(applying);
        // Reads the offset back from the controller instead of trusting the requested one, so the
        // display shows what is in force. After an exception this is skipped and the former offset
        // stays.
        if (alive && controller)
            alive->_delay = controller->subtitleDelay();
    } catch (...) {
        // Held until the busy flag is cleared, then thrown on to the task runner. Thrown straight
        // away, it would leave the buttons without action for as long as the dialog is open.
        failure = std::current_exception();
    }
    if (alive) {
        alive->_busy = false;
        alive->refresh();
    }
    if (failure)
        std::rethrow_exception(failure);
}

void SubtitlePlaybackAdjustments::refresh()
{
    _timing->setState(_delay, _busy);
}

// Results and status are stored before the signal, because a directly connected listener rebuilds
// from both during the emit.
void SubtitleSearchState::finish(QList<RemoteSubtitle> results)
{
    _results = std::move(results);
    _status = Status::done;
    emit changed();
}

void SubtitleSearchState::fail()
{
    _status = Status::failed;
    emit changed();
}

namespace {

// The cloud section's area: a spinner, a message, or one option per result.
class CloudSearchArea : public QWidget {
public:
    // Shares ownership of the search, which may be running, done or failed by the time the area is
    // built. The constructor therefore draws the current status at once and follows the signal for
    // later ones. With this area as context, the connection ends when the area is destroyed.
    CloudSearchArea(std::shared_ptr<SubtitleSearchState> search, std::optional<PlaybackSubtitleTrack> selected,
                    QWidget *parent)
        : QWidget(parent), _search(std::move(search)), _selected(std::move(selected))
    {
        setObjectName(QStringLiteral("cloud-subtitles"));
        new QVBoxLayout(this);
        layout()->setContentsMargins(0, 0, 0, 0);
        if (_search)
            connect(_search.get(), &SubtitleSearchState::changed, this, [this] { rebuild(); });
        rebuild();
    }

private:
    void rebuild()
    {
        // Empties the column before refilling it. Deleting a layout item does not delete its
        // widget, so the widget is released separately, and with deleteLater so that it survives
        // whatever event is being handled.
        while (QLayoutItem *item = layout()->takeAt(0)) {
            if (item->widget())
                item->widget()->deleteLater();
            delete item;
        }
        auto *column = static_cast<QVBoxLayout *>(layout());
        // A missing search counts as a failed one, so the section shows its message instead of a
        // spinner that would never end. It also means that _search is not null beyond the failed
        // case.
        const SubtitleSearchState::Status status = _search ? _search->status() : SubtitleSearchState::Status::failed;
        if (status == SubtitleSearchState::Status::running) {
            auto *spinner = new PlayerBusySpinner(24, AppThemeContext::appTokens(this).accent, this);
            spinner->setObjectName(QStringLiteral("cloud-subtitles-loading"));
            column->addWidget(spinner, 0, Qt::AlignHCenter);
            return;
        }
        auto message = [&](const QString &text) {
            auto *line = makePlayerMarquee(this, playerTextStyle(13, 500, AppThemeContext::appTokens(this).textMuted));
            line->setText(text);
            line->setObjectName(QStringLiteral("cloud-subtitles-message"));
            column->addWidget(line);
        };
        if (status == SubtitleSearchState::Status::failed) {
            message(appText(this, AppText::notAvailableFromProvider));
            return;
        }
        if (_search->results().isEmpty()) {
            message(appText(this, AppText::noCloudSubtitlesFound));
            return;
        }
        for (const RemoteSubtitle &result : _search->results()) {
            // The second line holds the source and the release, trimmed and without blanks: "A"
            // and "B" give "A - B", "A" alone gives "A". With both missing it is empty and the row
            // takes its lower height.
            QStringList second;
            for (const auto &part : {result.source, result.release})
                if (!part.value_or(QString()).trimmed().isEmpty())
                    second << part->trimmed();
            QPointer<CloudSearchArea> alive(this);
            // A result is recognised as selected by its url, because openSubtitleMenu adds a
            // downloaded track with the url as its id. Changing one side without the other would
            // lose the mark when the dialog is opened again. The callback holds its own copy of
            // the result.
            column->addWidget(new PlaybackTrackOption(
                result.label, second.join(QStringLiteral(" - ")), PlayerGlyphs::cloudDownload,
                _selected && _selected->id == result.url, [alive, result] {
                    if (alive)
                        closeWith(alive, SubtitleDialogChoice{SubtitleDialogChoice::Kind::remote, {}, result});
                },
                this));
        }
    }

    std::shared_ptr<SubtitleSearchState> _search;
    std::optional<PlaybackSubtitleTrack> _selected;
};

// Stacks the adjustments, the file option, the off option, the detected tracks and the cloud
// section. The options only close the dialog with a choice; loading and switching happen in
// openSubtitleMenu afterwards. The section of detected tracks, heading included, is left out when
// there are none.
QWidget *buildSubtitleBody(const SubtitleDialogInputs &inputs, QWidget *parent)
{
    auto *body = new QWidget(parent);
    body->setObjectName(QStringLiteral("subtitle-dialog-body"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new SubtitlePlaybackAdjustments(inputs.controller, inputs.container, body));
    // The option callbacks find the navigator through the body, so they check that it still exists
    // before closing.
    QPointer<QWidget> alive(body);
    column->addWidget(new PlaybackTrackOption(
        appText(body, AppText::addSubtitleFile), appText(body, AppText::subtitleFileKinds), PlayerGlyphs::uploadFile, false,
        [alive] {
            if (alive)
                closeWith(alive, SubtitleDialogChoice{SubtitleDialogChoice::Kind::pickFile, {}, {}});
        },
        body));
    column->addWidget(new PlaybackTrackOption(
        appText(body, AppText::subtitlesOff), {}, PlayerGlyphs::captionsOff, inputs.selected && inputs.selected->id == noId,
        [alive] {
            if (alive)
                closeWith(alive, SubtitleDialogChoice{SubtitleDialogChoice::Kind::track,
                                                      PlaybackSubtitleTrack{noId, std::nullopt, std::nullopt, false, false},
                                                      {}});
        },
        body));
    if (!inputs.tracks.isEmpty()) {
        column->addWidget(sectionHeading(appText(body, AppText::detectedSubtitles), body));
        for (const PlaybackSubtitleTrack &track : inputs.tracks) {
            column->addWidget(new PlaybackTrackOption(
                subtitleTrackLabel(body, track), {}, PlayerGlyphs::captions,
                inputs.selected && inputs.selected->id == track.id, [alive, track] {
                    if (alive)
                        closeWith(alive, SubtitleDialogChoice{SubtitleDialogChoice::Kind::track, track, {}});
                },
                body));
        }
    }
    if (inputs.showCloud) {
        column->addWidget(sectionHeading(appText(body, AppText::cloudSubtitles), body));
        column->addWidget(new CloudSearchArea(inputs.search, inputs.selected, body));
    }
    column->addStretch(1);
    return body;
}

// buildBody gets the navigator as a first parent, so that its texts are those of the window.
QCoro::Task<std::optional<std::any>> pushTrackModal(QWidget *context, QString title, KestroIcon icon, double maxHeight,
                                                    std::function<QWidget *(QWidget *parent)> buildBody)
{
    // The context may be a navigator itself or a widget below one, so both are tried in that
    // order.
    Navigator *navigator = context ? (qobject_cast<Navigator *>(context) ? qobject_cast<Navigator *>(context)
                                                                         : Navigator::of(context))
                                   : nullptr;
    if (!navigator)
        co_return std::nullopt;
    QPointer<Navigator> owner(navigator);
    // Everything is captured by value, because the route keeps the builder and may call it apart
    // from this function's own variables.
    RouteBuilder builder = [owner, title, icon, maxHeight, buildBody]() -> QWidget * {
        KestroModal::Options options;
        options.title = title;
        options.icon = icon;
        options.body = buildBody(owner);
        options.maxWidth = 620;
        options.maxHeight = maxHeight;
        options.scrollable = true;
        return new KestroModal(std::move(options));
    };
    auto route = ModalRoute::create(std::move(builder));
    auto pending = navigator->push<std::any>(std::move(route));
    co_return co_await std::move(pending);
}

} // namespace

// Returns the choice, or nullopt if the dialog closed without one. The pointer form of any_cast
// gives null for an empty or foreign value instead of throwing, so such a result also ends as
// nullopt.
QCoro::Task<std::optional<SubtitleDialogChoice>> showSubtitleDialog(QWidget *context, SubtitleDialogInputs inputs)
{
    const QString title = appText(context, AppText::subtitles);
    auto showing = pushTrackModal(context, title, PlayerGlyphs::cloudDownload, 560,
                                  [inputs](QWidget *parent) { return buildSubtitleBody(inputs, parent); });
    const std::optional<std::any> result = co_await std::move(showing);
    if (result)
        if (const auto *choice = std::any_cast<SubtitleDialogChoice>(&*result))
            co_return *choice;
    co_return std::nullopt;
}

// Builds the rows only and leaves the outcome to choose, so the list can be used outside a dialog.
// The trimmed codec is the second line; a track without one gets the lower row.
QWidget *buildAudioTrackList(const QList<PlaybackAudioTrack> &tracks, const std::optional<PlaybackAudioTrack> &selected,
                             std::function<void(PlaybackAudioTrack)> choose, QWidget *parent)
{
    auto *body = new QWidget(parent);
    body->setObjectName(QStringLiteral("audio-dialog-body"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    for (const PlaybackAudioTrack &track : tracks) {
        column->addWidget(new PlaybackTrackOption(audioTrackLabel(body, track), track.codec.value_or(QString()).trimmed(),
                                                  PlayerGlyphs::equalizer, selected && selected->id == track.id,
                                                  [choose, track] { choose(track); }, body));
    }
    column->addStretch(1);
    return body;
}

// Returns at once; onSelected runs later, after the dialog has closed with a track, and not at all
// if it is dismissed.
void showAudioTrackDialog(QWidget *context, QList<PlaybackAudioTrack> tracks, std::optional<PlaybackAudioTrack> selected,
                          std::function<void(PlaybackAudioTrack)> onSelected)
{
    // The lambda captures nothing and takes all it needs as parameters. Coroutine parameters are
    // copied into its frame, whereas captures would live in the lambda object, which is gone once
    // this function returns while the dialog is still open.
    auto flow = [](QPointer<QWidget> context, QList<PlaybackAudioTrack> tracks, std::optional<PlaybackAudioTrack> selected,
                   std::function<void(PlaybackAudioTrack)> onSelected) -> QCoro::Task<void> {
        const QString title = appText(context, AppText::audioTrack);
        auto showing = pushTrackModal(context, title, PlayerGlyphs::equalizer, 480, [tracks, selected](QWidget *parent) {
            auto *body = new QWidget(parent);
            auto *column = new QVBoxLayout(body);
            column->setContentsMargins(0, 0, 0, 0);
            QPointer<QWidget> alive(body);
            column->addWidget(buildAudioTrackList(tracks, selected, [alive](PlaybackAudioTrack track) {
                if (alive)
                    closeWith(alive, track);
            }, body));
            return body;
        });
        const std::optional<std::any> result = co_await std::move(showing);
        if (result && onSelected)
            if (const auto *track = std::any_cast<PlaybackAudioTrack>(&*result))
                onSelected(*track);
    };
    runPlayerTask(flow(context, std::move(tracks), std::move(selected), std::move(onSelected)));
}

// A cancelled file dialog becomes an empty string, which openSubtitleMenu reads as "nothing
// picked".
SubtitleFilePicker platformSubtitleFilePicker()
{
    return [](QWidget *parent) -> QCoro::Task<QString> {
        QString filter = appText(parent, AppText::subtitleFileFilter);
        QCoro::Task<std::optional<QString>> picking = pickOneFileWithSystemDialog(parent, std::move(filter));
        const std::optional<QString> path = co_await std::move(picking);
        co_return path.value_or(QString());
    };
}

// Does nothing without a controller or a loaded source. Otherwise it follows one choice to its
// end: search, dialog, then the action on the controller. An exception from adding or setting a
// track leaves through the returned task.
QCoro::Task<void> openSubtitleMenu(SubtitleMenuHost host)
{
    QPointer<PlaybackController> controller = host.controller;
    if (!controller || !controller->state()->source)
        co_return;
    // Works on the state as it was when the menu opened. The shared pointers keep that state and
    // its source alive through the waits, even if the controller publishes newer ones.
    const PlaybackViewStatePtr state = controller->state();
    const PlaybackSourcePtr source = state->source;
    if (host.showControls)
        host.showControls();

    // The cloud search runs while the dialog opens and shows.
    const QString tmdbId = source->tmdbId.value_or(QString()).trimmed();
    // Stays null when the source has no id to search by, and then the cloud section is hidden too.
    // With an id but no container the section is shown with a null search, which it presents as a
    // failure.
    std::shared_ptr<SubtitleSearchState> search;
    if (!tmdbId.isEmpty() && host.container) {
        search = std::make_shared<SubtitleSearchState>();
        // Has no captures for a reason: the lambda object ends with this block while the search
        // may go on, so its data travels as parameters kept in the coroutine frame. Its share of
        // the search state lets it finish after the dialog has been closed.
        auto searching = [](std::shared_ptr<SubtitleSearchState> search, std::shared_ptr<SubtitleRepository> repository,
                            QString id, std::optional<int> season, std::optional<int> episode) -> QCoro::Task<void> {
            try {
                // Thrown inside the try so that a missing repository takes the same way as a
                // failed request and ends in fail(). A failure is thus shown within the cloud
                // section, and the rest of the menu stays usable.
                if (!repository)
                    throw std::runtime_error("no subtitle service");
                auto pending = repository->search(id, season, episode);
                QList<RemoteSubtitle> results = co_await std::move(pending);
                search->finish(std::move(results));
            } catch (...) {
                search->fail();
            }
        };
        std::shared_ptr<SubtitleRepository> repository;
        try {
            repository = host.container->read(subtitleRepositoryProvider);
        } catch (...) {
            // No service: the search fails like an unsigned device's.
        }
        runPlayerTask(searching(search, repository, tmdbId, source->seasonNumber, source->episodeNumber));
    }

    SubtitleDialogInputs inputs;
    inputs.tracks = realTracks(state->subtitleTracks);
    inputs.search = search;
    inputs.selected = state->selectedSubtitleTrack;
    inputs.showCloud = !tmdbId.isEmpty();
    inputs.controller = controller;
    inputs.container = host.container;
    // The search is already under way and is not awaited here, so a slow service does not delay
    // the dialog.
    auto showing = showSubtitleDialog(host.surface, std::move(inputs));
    const std::optional<SubtitleDialogChoice> choice = co_await std::move(showing);
    if (!choice)
        co_return;

    switch (choice->kind) {
    case SubtitleDialogChoice::Kind::pickFile: {
        // The file dialog opens after the subtitle dialog has closed and needs the surface as its
        // parent, so both the picker and the surface are required.
        if (!host.pickFile || !host.surface)
            co_return;
        auto picking = host.pickFile(host.surface);
        const QString path = co_await std::move(picking);
        // An empty path is a cancelled pick. The file dialog may have been open for long, so the
        // surface and the controller are checked again before use.
        if (path.trimmed().isEmpty() || !host.surface || !controller)
            co_return;
        const QString name = QFileInfo(path).fileName();
        PlaybackSubtitleTrack track{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded),
                                    name.isEmpty() ? appText(host.surface, AppText::subtitleFile) : name,
                                    std::nullopt, true, false};
        auto adding = controller->addSubtitleTrack(track);
        co_await std::move(adding);
        if (host.surface)
            showAppSnackBar(host.surface, appText(host.surface, AppText::subtitleFileAdded));
        break;
    }
    // Detected tracks and the off option both arrive here; off is simply the track with the "no"
    // id.
    case SubtitleDialogChoice::Kind::track: {
        auto setting = controller->setSubtitleTrack(choice->track);
        co_await std::move(setting);
        break;
    }
    case SubtitleDialogChoice::Kind::remote: {
        if (!host.surface || !controller)
            co_return;
        // The url is stored as the track id, which is what the cloud section compares to mark the
        // chosen result.
        PlaybackSubtitleTrack track{choice->remote.url, choice->remote.label, choice->remote.language, true, false};
        auto adding = controller->addSubtitleTrack(track);
        co_await std::move(adding);
        // The message needs the surface, which may have closed while the track was being added;
        // the track stays added either way.
        if (host.surface)
            showAppSnackBar(host.surface, appText(host.surface, AppText::cloudSubtitleAdded));
        break;
    }
    }
    if (host.scheduleHide)
        host.scheduleHide();
}

} // namespace kestro
