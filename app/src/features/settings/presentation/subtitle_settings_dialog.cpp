/*
 * Lets the user edit the subtitle look on a working copy and stores the result only after the
 * dialog closes with its Save button. Each setting control writes to the copy in one shared edit
 * state and then redraws the views from it, so controls, value texts and preview stay in step. The
 * dialog's builder fills that state with guarded pointers to the widgets it makes, while the
 * widgets' callbacks hold the state weakly. Colour choices go through the host's colour channel
 * and return asynchronously, so the dialog may already be gone when the answer comes.
 */
#include "features/settings/presentation/subtitle_settings_dialog.h"

#include "features/settings/application/settings_providers.h"
#include "services/service_providers.h"
#include "buttons/app_button.h"
#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "dialogs/app_modal.h"
#include "dialogs/app_modal_button.h"
#include "features/settings/presentation/settings_kit.h"
#include "features/settings/presentation/settings_rules.h"
#include "l10n/app_localizations.h"
#include "panels/app_control_row.h"
#include "ports/native_channel.h"
#include "text/app_marquee_text.h"
#include "text/kestro_label.h"
#include "core/async/detach.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kestro {

Q_LOGGING_CATEGORY(subtitleDialogLog, "kestro.settings.subtitles")

namespace {

// A filled square with a thin border showing a colour.
class ColorSwatch : public QWidget {
public:
    explicit ColorSwatch(QWidget *parent) : QWidget(parent) { setFixedSize(22, 22); }
    void setColor(quint32 argb)
    {
        _argb = argb;
        update();
    }
    quint32 color() const { return _argb; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor(255, 255, 255, 90), 1));
        painter.setBrush(QColor::fromRgba(_argb));
        // The half-pixel inset puts the middle of the 1 px border on pixel centres: a 22 px wide
        // swatch is outlined from 0.5 to 21.5, so no side of the border is cut off.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
    }

private:
    // Zero is fully transparent, so only the border shows until the first setColor().
    quint32 _argb = 0;
};

// The preview box: the background colour with "Subtitle Text" in the text colour, size and weight.
class SubtitlePreview : public QWidget {
public:
    SubtitlePreview(const QString &text, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("subtitle-preview"));
        auto *layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 0, 12, 0);
        _text = new AppMarqueeText(text, this);
        _text->setObjectName(QStringLiteral("subtitle-preview-text"));
        _text->setTextAlign(Qt::AlignCenter);
        layout->addWidget(_text, 1, Qt::AlignVCenter);
    }
    // Splits the settings between two painters: the child text gets the style, while the
    // background colour is kept for paintEvent(). The height depends on the layout only, so
    // changing the subtitle size never makes the dialog jump.
    void apply(const SubtitleSettings &settings, bool compact)
    {
        _fill = settings.backgroundColor;
        setFixedHeight(compact ? 72 : 108);
        AppTextStyle style;
        style.size = settings_rules::previewFontSize(settings.size, compact);
        style.weight = settings.bold ? 900 : 400;
        style.lineHeight = 1.05;
        style.color = QColor::fromRgba(settings.textColor);
        _text->setTextStyle(style);
        // The fill is painted by this widget and not by the text, so a change of the background
        // colour alone needs this repaint.
        update();
    }
    AppMarqueeText *text() const { return _text; }
    quint32 fill() const { return _fill; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A checkerboard-free dark base so that a translucent fill still reads as translucent.
        painter.setPen(QPen(QColor(255, 255, 255, 30), 1));
        painter.setBrush(QColor::fromRgba(0xFF05070C));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(_fill));
        // Drawn after the base and without its half-pixel inset, so an opaque background also
        // covers the border line, while a translucent one lets the base and border show through.
        painter.drawRoundedRect(QRectF(rect()), 12, 12);
    }

private:
    AppMarqueeText *_text;
    quint32 _fill = 0;
};

// The slider of a row with its value text beside it.
struct SliderParts {
    // Has no parent when sliderControl() returns it; the caller hands it on to an AppControlRow.
    QWidget *control = nullptr;
    QPointer<SettingsSlider> slider;
    QPointer<KestroLabel> value;
};

// Builds the slider and its value label inside a new widget without a parent. The label starts
// empty and the slider has no meaningful value yet; SubtitleEdit::show() fills in both. The value
// label's object name is the slider's name with "-value" added.
SliderParts sliderControl(int min, int max, bool compact, const QString &objectName)
{
    SliderParts parts;
    parts.control = new QWidget;
    parts.control->setFixedWidth(compact ? 160 : 260);
    auto *row = new QHBoxLayout(parts.control);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    parts.slider = new SettingsSlider(parts.control);
    parts.slider->setObjectName(objectName);
    // Setting the range can move the slider, for example from 0 to 9 for the size. Nothing is
    // connected to it yet, so that move does not reach the working copy.
    parts.slider->setRange(min, max);
    parts.slider->setSingleStep(1);
    // The opacity range of 0 to 100 spans 100 and pages by 10; the size range of 9 to 68 spans 59
    // and pages by 5.
    parts.slider->setPageStep(max - min >= 100 ? 10 : 5);
    row->addWidget(parts.slider, 1);
    parts.value = new KestroLabel({}, parts.control);
    parts.value->setObjectName(objectName + QStringLiteral("-value"));
    // The fixed width keeps the slider from changing its length while the text goes from "9px" to
    // "68px".
    parts.value->setFixedWidth(52);
    parts.value->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    AppTextStyle style = AppThemeContext::textTheme(parts.control).labelLarge;
    style.size = compact ? 12 : 14;
    parts.value->setTextStyle(style);
    row->addWidget(parts.value);
    return parts;
}

// One opening of the dialog: the working copy and the views that show it.
struct SubtitleEdit {
    // The only place where unsaved changes live; the views are redrawn from it, and Save hands it
    // over as the dialog's result.
    SubtitleSettings copy;
    bool compact = false;
    std::shared_ptr<NativeChannel> colors;
    // The open dialog. It is set at the end of the builder and turns null when the dialog is
    // destroyed, which is how a late colour answer learns that there is nothing left to update.
    QPointer<QWidget> frame;
    QPointer<SettingsSwitch> enabled;
    QPointer<SettingsSwitch> bold;
    SliderParts size;
    SliderParts opacity;
    QPointer<ColorSwatch> textSwatch;
    QPointer<ColorSwatch> backgroundSwatch;
    QPointer<SubtitlePreview> preview;

    // Shows the working copy everywhere (what a redraw of the dialog does).
    void show()
    {
        // The views are guarded pointers, each checked before use, because they are null before
        // the builder has made them and again after the dialog is destroyed.
        if (enabled)
            enabled->setOn(copy.enabled);
        if (bold)
            bold->setOn(copy.bold);
        if (size.slider) {
            // Without the blocker setValue() would emit valueChanged, whose handler writes the
            // whole number back and calls show() again. A stored size of 20.6 would then become 21
            // just by opening the dialog.
            const QSignalBlocker blocker(size.slider);
            // Only the slider is clamped, not the copy: a size of 80 would put the slider at 68,
            // while the label reads "80px" and the copy keeps 80 until the slider is moved.
            size.slider->setValue(int(std::lround(std::clamp(copy.size, 9.0, 68.0))));
            size.value->setText(QString::number(std::lround(copy.size)) + QStringLiteral("px"));
        }
        if (opacity.slider) {
            // Opacity has no field of its own; it is the alpha of the background colour shown as a
            // percentage. The signals are blocked here too, since feeding the rounded percentage
            // back would rewrite that alpha.
            const double percent = settings_rules::alphaPercent(copy.backgroundColor);
            const QSignalBlocker blocker(opacity.slider);
            opacity.slider->setValue(int(std::lround(percent)));
            opacity.value->setText(QString::number(std::lround(percent)) + QLatin1Char('%'));
        }
        if (textSwatch)
            textSwatch->setColor(copy.textColor);
        if (backgroundSwatch)
            backgroundSwatch->setColor(copy.backgroundColor);
        if (preview)
            preview->apply(copy, compact);
    }
};

// Runs one colour choice and puts the answer into the copy. It holds the edit state by value, so
// the state outlives the wait even if the subtitle dialog is closed while the host's colour dialog
// is still open.
QCoro::Task<void> pickInto(std::shared_ptr<SubtitleEdit> edit, bool background)
{
    const quint32 current = background ? edit->copy.backgroundColor : edit->copy.textColor;
    std::optional<quint32> picked;
    try {
        QCoro::Task<std::optional<quint32>> picking = pickNativeColor(edit->colors, current);
        picked = co_await std::move(picking);
    } catch (const std::exception &error) {
        // The host could not show its colour dialog: the colour stays as it was.
        qCWarning(subtitleDialogLog) << "the colour dialog failed:" << error.what();
        co_return;
    }
    // Nothing changes when no colour came back, or when the subtitle dialog was closed in the
    // meantime.
    if (!picked || !edit->frame)
        co_return;
    // The background is combined with its present value because its alpha is the opacity set with
    // the slider; the text colour takes the picked value whole.
    if (background)
        edit->copy = edit->copy.withBackgroundColor(settings_rules::withAlphaOf(*picked, edit->copy.backgroundColor));
    else
        edit->copy = edit->copy.withTextColor(*picked);
    edit->show();
}

// Builds the swatch and its choose button in a widget without a parent. The swatch is also stored
// through swatchOut, a member of the edit state, so that show() can recolour it.
QWidget *colorControl(const std::shared_ptr<SubtitleEdit> &edit, bool background, const QString &chooseLabel,
                      QPointer<ColorSwatch> &swatchOut, const QString &objectName)
{
    auto *control = new QWidget;
    auto *row = new QHBoxLayout(control);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto *swatch = new ColorSwatch(control);
    swatch->setObjectName(objectName + QStringLiteral("-swatch"));
    swatchOut = swatch;
    row->addWidget(swatch, 0, Qt::AlignVCenter);
    // The button does not keep the edit state alive: once the last share of it is gone, a click
    // does nothing.
    std::weak_ptr<SubtitleEdit> weak = edit;
    auto *button = new AppButton(chooseLabel, AppButtonVariant::secondary, [weak, background] {
        if (const auto e = weak.lock())
            detach(pickInto(e, background), subtitleDialogLog, "picking a subtitle colour");
    });
    button->setObjectName(objectName + QStringLiteral("-choose"));
    button->setButtonHeight(36);
    row->addWidget(button);
    return control;
}

} // namespace

// Sends the colour as a non-negative 64-bit integer, because an opaque colour such as 0xFF000000
// (4278190080) does not fit a signed 32-bit one. A reply that is not an integer counts as no
// choice.
QCoro::Task<std::optional<quint32>> pickNativeColor(std::shared_ptr<NativeChannel> channel, quint32 argb)
{
    if (!channel)
        throw NativeNotImplementedError(QStringLiteral("pickColor"));
    QCoro::Task<QCborValue> asking = channel->invoke(QStringLiteral("pickColor"), QCborValue(qint64(argb)));
    const QCborValue reply = co_await std::move(asking);
    if (!reply.isInteger())
        co_return std::nullopt;
    // Keeping the low 32 bits accepts a host that answers with a signed number: -16777216 becomes
    // 0xFF000000.
    co_return quint32(quint64(reply.toInteger()) & 0xFFFFFFFFu);
}

// Gathers the layout, the colour channel and the labels before the first wait, shows the dialog,
// then saves what it returned. After a wait the context and the container are reached only through
// guarded pointers, as either may be gone by then.
QCoro::Task<void> manageSubtitleSettings(QWidget *context, SubtitleSettings settings)
{
    QPointer<QWidget> where(context);
    QPointer<ProviderContainer> container = context ? ProviderContainer::of(context) : nullptr;
    if (!context || !container)
        co_return;
    auto edit = std::make_shared<SubtitleEdit>();
    edit->copy = settings;
    edit->compact = AppLayout::of(context).compact();
    edit->colors = container->read(appEnvironmentProvider)->colorChannel;
    // The texts are read once and copied into the builder, so an open dialog stays in the language
    // it was opened in.
    const QString title = appText(context, AppText::subtitleSettings);
    const QString enableLabel = appText(context, AppText::enableSubtitle);
    const QString sizeLabel = appText(context, AppText::subtitleSize);
    const QString boldLabel = appText(context, AppText::boldText);
    const QString colorLabel = appText(context, AppText::subtitleColor);
    const QString backgroundLabel = appText(context, AppText::subtitleBackground);
    const QString opacityLabel = appText(context, AppText::backgroundOpacity);
    const QString chooseLabel = appText(context, AppText::chooseColor);
    const QString previewText = appText(context, AppText::subtitleText);
    const QString cancelLabel = appText(context, AppText::cancel);
    const QString saveLabel = appText(context, AppText::save);

    RouteBuilder builder = [=]() -> QWidget * {
        // The widgets' callbacks capture this weak pointer instead of the shared one, so they
        // cannot prolong the life of the edit state.
        std::weak_ptr<SubtitleEdit> weak = edit;
        auto *body = new QWidget;
        body->setObjectName(QStringLiteral("subtitle-settings-body"));
        auto *column = new QVBoxLayout(body);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(8);

        auto *enabled = new SettingsSwitch(edit->copy.enabled, [weak](bool on) {
            if (const auto e = weak.lock()) {
                e->copy = e->copy.withEnabled(on);
                e->show();
            }
        });
        enabled->setObjectName(QStringLiteral("subtitle-enabled"));
        edit->enabled = enabled;
        column->addWidget(new AppControlRow(SettingsIcons::subtitles, enableLabel, enabled, body));

        // The limits must match the clamp in SubtitleEdit::show(), which assumes 9 to 68.
        edit->size = sliderControl(9, 68, edit->compact, QStringLiteral("subtitle-size"));
        // With body as the context object the connection ends when the dialog's content is
        // destroyed.
        QObject::connect(edit->size.slider.data(), &QSlider::valueChanged, body, [weak](int value) {
            if (const auto e = weak.lock()) {
                e->copy = e->copy.withSize(value);
                e->show();
            }
        });
        column->addWidget(new AppControlRow(SettingsIcons::textSize, sizeLabel, edit->size.control, body));

        auto *bold = new SettingsSwitch(edit->copy.bold, [weak](bool on) {
            if (const auto e = weak.lock()) {
                e->copy = e->copy.withBold(on);
                e->show();
            }
        });
        bold->setObjectName(QStringLiteral("subtitle-bold"));
        edit->bold = bold;
        column->addWidget(new AppControlRow(SettingsIcons::bold, boldLabel, bold, body));

        column->addWidget(new AppControlRow(SettingsIcons::textColor, colorLabel,
                                            colorControl(edit, false, chooseLabel, edit->textSwatch,
                                                         QStringLiteral("subtitle-text-color")),
                                            body));
        column->addWidget(new AppControlRow(SettingsIcons::fillColor, backgroundLabel,
                                            colorControl(edit, true, chooseLabel, edit->backgroundSwatch,
                                                         QStringLiteral("subtitle-background-color")),
                                            body));

        edit->opacity = sliderControl(0, 100, edit->compact, QStringLiteral("subtitle-opacity"));
        QObject::connect(edit->opacity.slider.data(), &QSlider::valueChanged, body, [weak](int value) {
            if (const auto e = weak.lock()) {
                // Moves only the opacity part of the background colour; the swatch and preview
                // follow through show().
                e->copy = e->copy.withBackgroundColor(settings_rules::withAlphaPercent(e->copy.backgroundColor, value));
                e->show();
            }
        });
        column->addWidget(new AppControlRow(SettingsIcons::opacity, opacityLabel, edit->opacity.control, body));

        column->addSpacing(edit->compact ? 0 : 8);
        edit->preview = new SubtitlePreview(previewText, body);
        column->addWidget(edit->preview);
        // The first fill, which has to come after all views are made and stored in the edit state.
        // Before it the value labels are empty and the swatches transparent.
        edit->show();

        // Passes no settings to the closing dialog, so the code after the wait finds nothing to
        // save.
        auto *cancel = new AppModalButton(cancelLabel, [weak] {
            if (const auto e = weak.lock())
                closeSettingsDialog(e->frame);
        }, {}, false, true);
        cancel->setObjectName(QStringLiteral("subtitle-settings-cancel"));
        auto *save = new AppModalButton(saveLabel, [weak] {
            // The copy travels as the dialog's result and is read back below as a
            // SubtitleSettings; another type here would be treated like a cancel.
            if (const auto e = weak.lock())
                closeSettingsDialog(e->frame, e->copy);
        });
        save->setObjectName(QStringLiteral("subtitle-settings-save"));
        AppModalOptions options;
        options.title = title;
        options.icon = SettingsIcons::closedCaptions;
        options.body = body;
        options.actions = {cancel, save};
        // As tall as the window allows, so the preview shows below the rows without scrolling.
        options.maxHeight = 900;
        options.expand = true;
        KestroModal *modal = AppModal::create(where, options);
        modal->setObjectName(QStringLiteral("subtitle-settings-dialog"));
        // The button callbacks look this up when clicked, so it may be set after they are created.
        edit->frame = modal;
        return modal;
    };
    QCoro::Task<std::optional<std::any>> shown = AppModal::show(context, std::move(builder));
    const std::optional<std::any> result = co_await std::move(shown);
    edit.reset();
    // The pointer form of any_cast gives null instead of throwing when the result holds something
    // else, so a dialog closed without settings ends quietly here.
    const SubtitleSettings *chosen = result ? std::any_cast<SubtitleSettings>(&*result) : nullptr;
    if (!chosen || !container)
        co_return;
    // Saving starts only once the dialog has closed, so a failure is reported against the widget
    // that opened it.
    try {
        QCoro::Task<void> saving = container->notifier(subtitleSettingsProvider)->save(*chosen);
        co_await std::move(saving);
    } catch (const std::exception &error) {
        showSettingsSaveFailure(where, error);
    }
}

} // namespace kestro
