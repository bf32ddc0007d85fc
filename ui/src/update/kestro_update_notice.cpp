/*
 * Offers an available update in a modal dialog and takes care that a version closed once is not
 * offered again by the same notice. KestroUpdateNotice gathers triggers (a new record, a change of
 * top route, animations switched on or off) into one queued sync(), which opens, keeps or removes
 * the dialog route. watchDialog() waits for that route to close and records the version. The
 * dialog opens the download address through an injectable opener and, when that fails, reveals an
 * error and the address to type elsewhere.
 */
#include "update/kestro_update_notice.h"

#include "animation/ticker_mode.h"
#include "core/page_scroll_area.h"
#include "core/theme/app_theme.h"
#include "kit/kestro_icons.h"
#include "kit/kit_text.h"
#include "plugins/url_launcher/url_launcher.h"
#include "text/kestro_label.h"
#include "core/async/detach.h"

#include <QCoro/QCoroTask>
#include <QEvent>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

Q_LOGGING_CATEGORY(updateLog, "kestro.update")

constexpr KestroIcon kSystemUpdateIcon{0xe62a};
constexpr KestroIcon kDownloadIcon{0xe2c4};
// Colours are written as 0xAARRGGBB and read with QColor::fromRgba(), which keeps the alpha part.
constexpr QRgb kAccent = 0xFF6D4AFF;
constexpr QRgb kMuted = 0xFFABA7BB;
constexpr QRgb kDisabled = 0xFF262034;
constexpr QRgb kFocusBorder = 0xFFC9B8FF;
constexpr QRgb kSurfaceTop = 0xFF1C1630;
constexpr QRgb kSurfaceBottom = 0xFF0E0B18;
constexpr QRgb kSurfaceBorder = 0xFF2F2648;
constexpr QRgb kPanelFill = 0xFF17122A;

QString text(const QWidget *w, const char *english, const char *french, const char *spanish, const char *arabic)
{
    return kitText(w, QString::fromUtf8(english), QString::fromUtf8(french), QString::fromUtf8(spanish),
                   QString::fromUtf8(arabic));
}

KestroLabel *centredLabel(const QString &value, double size, int weight, QColor color, QWidget *parent)
{
    auto *label = new KestroLabel(value, parent);
    AppTextStyle style;
    style.size = size;
    style.weight = weight;
    style.lineHeight = 1.3;
    style.color = color;
    label->setTextStyle(style);
    // No line limit, so the label wraps and its height depends on its width; surfaceSize() has to
    // ask the layout for that height.
    label->setMaxLines(0);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    return label;
}

// Spacing is made of widgets, not of layout spacing, so that a gap can be hidden together with the
// part it belongs to, as applyState() does.
QWidget *gap(int height, QWidget *parent)
{
    auto *w = new QWidget(parent);
    w->setFixedHeight(height);
    return w;
}

// The rounded square with the system-update icon; decoration only.
class UpdateEmblem : public QWidget {
public:
    explicit UpdateEmblem(QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("update-emblem"));
        setFixedSize(88, 88);
        setAccessibleName(QString());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, QColor::fromRgba(0xFF7C5CFF));
        fill.setColorAt(1, QColor::fromRgba(0xFF4A2FC2));
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 28, 28);
        paintKestroIcon(painter, QRectF(rect()), kSystemUpdateIcon, 44, Qt::white);
    }
};

// The version in a pill, always left to right.
class VersionChip : public QWidget {
public:
    VersionChip(QString value, QWidget *parent) : QWidget(parent), _text(std::move(value))
    {
        setObjectName(QStringLiteral("update-version"));
        setLayoutDirection(Qt::LeftToRight);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString text() const { return _text; }
    QSize sizeHint() const override
    {
        const QFontMetricsF metrics(chipFont());
        // Centring splits the extra 28 pixels into 14 on each side. The corner radius of 16 used
        // in painting is half the height of 32, which gives fully round ends.
        return QSize(int(std::ceil(metrics.horizontalAdvance(_text))) + 28, 32);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(0xFF3A2F5E), 1));
        painter.setBrush(QColor::fromRgba(0xFF221A3B));
        // A pen one pixel wide is centred on the outline, so half a pixel of inset keeps the
        // border inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        painter.setFont(chipFont());
        painter.setPen(QColor::fromRgba(0xFFE4DDFF));
        painter.drawText(rect(), Qt::AlignCenter, _text);
    }

private:
    static QFont chipFont()
    {
        AppTextStyle style;
        style.size = 14;
        style.weight = 600;
        return style.font();
    }
    QString _text;
};

// The address to type on another device, shown when the browser could not open it.
class UpdateDownloadPanel : public QWidget {
public:
    UpdateDownloadPanel(const QString &label, const QString &address, QWidget *parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("update-download-panel"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(0);
        column->addWidget(centredLabel(label, 13, 600, QColor::fromRgba(kMuted), this));
        column->addWidget(gap(16, this));
        KestroLabel *shown = centredLabel(address, 12, 400, Qt::white, this);
        shown->setObjectName(QStringLiteral("update-download-address"));
        shown->setLayoutDirection(Qt::LeftToRight);
        column->addWidget(shown);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(kSurfaceBorder), 1));
        painter.setBrush(QColor::fromRgba(kPanelFill));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }
};

// The dialog's surface: a dark vertical gradient with a border and a soft shadow.
class UpdateSurface : public QWidget {
public:
    explicit UpdateSurface(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("update-modal-surface")); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, QColor::fromRgba(kSurfaceTop));
        fill.setColorAt(1, QColor::fromRgba(kSurfaceBottom));
        painter.setPen(QPen(QColor::fromRgba(kSurfaceBorder), 1));
        painter.setBrush(fill);
        painter.drawRoundedRect(box, 28, 28);
    }
};

} // namespace

// ---- observer

Route *KestroUpdateObserver::topRoute() const
{
    // The navigator's own top route is preferred; the remembered one serves while no navigator is
    // attached, and sync() opens nothing in that state.
    if (Navigator *n = navigator())
        return n->top();
    return _top;
}

void KestroUpdateObserver::didChangeTop(Route &top, Route *previousTop)
{
    Q_UNUSED(previousTop);
    // Stored before the callback runs, so a listener that asks for topRoute() already gets the new
    // route.
    _top = &top;
    if (onTopChanged)
        onTopChanged();
}

// ---- button style

KestroUpdateActionStyle KestroUpdateDialogStyle::action(bool primary)
{
    KestroUpdateActionStyle style;
    style.primary = primary;
    // The primary action is the taller one, 56 against 48, with white text in place of the muted
    // colour.
    style.minimumHeight = primary ? 56 : 48;
    style.foreground = primary ? QColor(Qt::white) : QColor::fromRgba(kMuted);
    return style;
}

std::optional<QColor> KestroUpdateActionStyle::background(const KestroControlState &state) const
{
    // The order of the tests is the precedence: disabled, pressed, hovered, then rest. A primary
    // button that is both hovered and pressed gets the pressed colour, and a secondary one at rest
    // has no fill at all.
    if (state.disabled)
        return QColor::fromRgba(kDisabled);
    if (state.pressed)
        return QColor::fromRgba(primary ? 0xFF5535D9 : kDisabled);
    if (state.hovered)
        return QColor::fromRgba(primary ? 0xFF7958FF : kDisabled);
    if (primary)
        return QColor::fromRgba(kAccent);
    return std::nullopt;
}

std::optional<KestroBorderSide> KestroUpdateActionStyle::border(bool focused) const
{
    if (!focused)
        return std::nullopt;
    return KestroBorderSide{QColor::fromRgba(kFocusBorder), 2};
}

KestroUpdateActionButton::KestroUpdateActionButton(const QString &label, bool primary, bool withIcon,
                                                   std::function<void()> onPressed, QWidget *parent)
    : KestroPressable(parent), _label(label), _style(KestroUpdateDialogStyle::action(primary)), _withIcon(withIcon)
{
    setOnPressed(std::move(onPressed));
    setLabelForTools(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(int(_style.minimumHeight));
}

QSize KestroUpdateActionButton::sizeHint() const
{
    AppTextStyle text;
    text.size = _style.textSize;
    text.weight = _style.textWeight;
    const QFontMetricsF metrics(text.font());
    // Icon 22 plus a space of 8, the same 30 pixels that paintEvent() sets aside; change both
    // together.
    const double icon = _withIcon ? 22 + 8 : 0;
    return QSize(int(std::ceil(metrics.horizontalAdvance(_label) + icon + 2 * _style.padding)), int(_style.minimumHeight));
}

void KestroUpdateActionButton::focusInEvent(QFocusEvent *event)
{
    KestroPressable::focusInEvent(event);
    // The border drawn by paintEvent() depends on hasFocus(), so a change of focus needs a
    // repaint.
    update();
}

void KestroUpdateActionButton::focusOutEvent(QFocusEvent *event)
{
    KestroPressable::focusOutEvent(event);
    update();
}

void KestroUpdateActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect());
    const std::optional<QColor> fill = _style.background(state());
    if (fill) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(*fill);
        painter.drawRoundedRect(box, _style.radius, _style.radius);
    }
    if (const std::optional<KestroBorderSide> side = _style.border(hasFocus())) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(side->color, side->width));
        // The pen is centred on its path, so a border 2 wide is moved in by 1 to stay whole inside
        // the button.
        const double inset = side->width / 2;
        painter.drawRoundedRect(box.adjusted(inset, inset, -inset, -inset), _style.radius, _style.radius);
    }
    AppTextStyle text;
    text.size = _style.textSize;
    text.weight = _style.textWeight;
    const QColor color = isEnabled() ? _style.foreground : QColor::fromRgba(0xFF7A7690);
    const QFontMetricsF metrics(text.font());
    const double labelWidth = std::min(metrics.horizontalAdvance(_label), box.width() - 2 * _style.padding);
    const double iconWidth = _withIcon ? 22 + 8 : 0;
    // Icon and label are centred as one block. In a box 300 wide with a label of 70 and an icon,
    // start is (300 - 70 - 30) / 2 = 100, the icon begins at 100 and the label runs from 130 to
    // 200.
    const double start = (box.width() - labelWidth - iconWidth) / 2;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QRectF iconRect(start, 0, 22, box.height());
    QRectF labelRect(start + iconWidth, 0, labelWidth, box.height());
    // Mirrored inside the same block: with those numbers the icon moves to 178 and the label to
    // 100, so the block still spans 100 to 200 with the icon on the right.
    if (rtl) {
        iconRect.moveLeft(box.width() - start - 22);
        labelRect.moveLeft(box.width() - start - iconWidth - labelWidth);
    }
    if (_withIcon)
        paintKestroIcon(painter, iconRect, kDownloadIcon, 22, color);
    painter.setFont(text.font());
    painter.setPen(color);
    // The half pixel of slack keeps rounding from putting an ellipsis on a label that just fits.
    painter.drawText(labelRect, Qt::AlignCenter,
                     metrics.elidedText(_label, Qt::ElideRight, labelRect.width() + 0.5));
}

// ---- dialog

KestroUpdateDialog::KestroUpdateDialog(AppUpdate update, KestroUrlOpener opener, const QLocale &locale,
                                       QWidget *parent)
    : QWidget(parent), _update(std::move(update)), _opener(std::move(opener))
{
    setObjectName(QStringLiteral("update-modal"));
    // Set before any text is chosen, because text() is handed this widget to pick the language.
    setLocale(locale);
    // The margin around the surface holds just the shadow, so whatever lies behind the dialog has
    // to show through there.
    setAttribute(Qt::WA_TranslucentBackground);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(int(edge), int(edge), int(edge), int(edge));
    outer->setSpacing(0);
    _surface = new UpdateSurface(this);
    outer->addWidget(_surface, 0, Qt::AlignHCenter);
    auto *surfaceLayout = new QVBoxLayout(_surface);
    surfaceLayout->setContentsMargins(0, 0, 0, 0);
    _scroll = makePageScrollArea(_surface);
    surfaceLayout->addWidget(_scroll);
    // Created without a parent, since setWidget() hands it to the scroll area, which then owns it.
    _content = new QWidget;
    _scroll->setWidget(_content);
    // The surface's gradient shows through (setWidget turns the fill on).
    _content->setAutoFillBackground(false);
    auto *column = new QVBoxLayout(_content);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(0);

    column->addWidget(new UpdateEmblem(_content), 0, Qt::AlignHCenter);
    column->addWidget(gap(24, _content));
    const QString title = text(this, "Update available", "Mise à jour disponible", "Actualización disponible",
                               "يتوفر تحديث");
    KestroLabel *titleLabel = centredLabel(title, 28, 700, Qt::white, _content);
    titleLabel->setObjectName(QStringLiteral("update-title"));
    titleLabel->setAccessibleName(title);
    setAccessibleName(title);
    column->addWidget(titleLabel);
    column->addWidget(gap(16, _content));
    KestroLabel *description = centredLabel(
        text(this, "A new version of KestroPlayer is ready. Update now or come back later.",
             "Une nouvelle version de KestroPlayer est prête. Installez-la maintenant ou revenez plus tard.",
             "Una nueva versión de KestroPlayer está lista. Actualiza ahora o vuelve más tarde.",
             "إصدار جديد من KestroPlayer جاهز. يمكنك التحديث الآن أو العودة لاحقاً."),
        15, 400, QColor::fromRgba(kMuted), _content);
    description->setObjectName(QStringLiteral("update-description"));
    column->addWidget(description);
    column->addWidget(gap(16, _content));
    auto *chip = new VersionChip(QStringLiteral("v") + _update.latestVersion, _content);
    chip->setAccessibleName(text(this, "Version", "Version", "Versión", "الإصدار") + QLatin1Char(' ') +
                            _update.latestVersion);
    column->addWidget(chip, 0, Qt::AlignHCenter);
    // The failure text and its gap are part of the column from the start; applyState() hides them
    // until an attempt to open the address has failed.
    _failureGap = gap(16, _content);
    column->addWidget(_failureGap);
    _failure = centredLabel(text(this, "Could not open the download page.", "Impossible d’ouvrir la page de téléchargement.",
                                 "No se pudo abrir la página de descarga.", "تعذر فتح صفحة التنزيل."),
                            15, 500, QColor::fromRgba(0xFFFF8A8A), _content);
    _failure->setObjectName(QStringLiteral("update-failure"));
    _failure->setAccessibleDescription(QStringLiteral("live"));
    column->addWidget(_failure);
    column->addWidget(gap(32, _content));
    // A record without an address gets neither the update button nor the panel, so the other
    // methods test those pointers before they use them.
    if (_update.downloadUrl) {
        const QUrl address = *_update.downloadUrl;
        _updateButton = new KestroUpdateActionButton(text(this, "Update", "Mettre à jour", "Actualizar", "تحديث"), true,
                                                     true, [this, address] { open(address); }, _content);
        _updateButton->setObjectName(QStringLiteral("update-download"));
        // The filter sees the arrow keys before the button does, which lets key() move the focus
        // between the two buttons.
        _updateButton->installEventFilter(this);
        column->addWidget(_updateButton);
        column->addWidget(gap(8, _content));
    }
    _laterButton = new KestroUpdateActionButton(text(this, "Later", "Plus tard", "Más tarde", "لاحقاً"), false, false,
                                                [this] {
                                                    // Pops only while this dialog is the content of the
                                                    // top route. A press that arrives when another route
                                                    // is on top would otherwise close that one.
                                                    if (Navigator *navigator = Navigator::of(this))
                                                        if (navigator->top() && navigator->top()->content() == this)
                                                            navigator->pop();
                                                },
                                                _content);
    _laterButton->setObjectName(QStringLiteral("update-later"));
    _laterButton->installEventFilter(this);
    column->addWidget(_laterButton);
    if (_update.downloadUrl) {
        // The gap and the panel are created together, so applyState() tests the panel alone. The
        // address is written fully encoded, which leaves plain ASCII characters to type on the
        // other device.
        _panelGap = gap(24, _content);
        column->addWidget(_panelGap);
        _panel = new UpdateDownloadPanel(
            text(this, "Open this address on another device:", "Ouvrez cette adresse sur un autre appareil :",
                 "Abre esta dirección en otro dispositivo:", "افتح هذا العنوان على جهاز آخر:"),
            _update.downloadUrl->toString(QUrl::FullyEncoded), _content);
        column->addWidget(_panel);
    }
    installEventFilter(this);
    // Comes last because it shows and hides widgets created above.
    applyState();
}

QSize KestroUpdateDialog::surfaceSize() const
{
    const QWidget *area = parentWidget() ? parentWidget() : window();
    // Without a parent or another window to measure, a room of 1280 by 800 is assumed.
    const QSizeF room = area && area != this ? QSizeF(area->size()) : QSizeF(1280, 800);
    // The width follows the room less the edge on both sides, up to maxSurfaceWidth, but does not
    // drop below 200 even if the room is smaller.
    const double width = std::max(200.0, std::min(maxSurfaceWidth, room.width() - 2 * edge));
    const int contentHeight = _content->layout()->hasHeightForWidth()
                                  ? _content->layout()->totalHeightForWidth(int(width))
                                  : _content->layout()->totalSizeHint().height();
    // The surface is as tall as its content until the room runs out. Content of 900 in a room of
    // 600 gives 600 less both edges, with 120 as the floor, and the rest is reached by scrolling.
    const double height = std::min(double(contentHeight), std::max(120.0, room.height() - 2 * edge));
    return QSize(int(width), int(std::ceil(height)));
}

QSize KestroUpdateDialog::sizeHint() const
{
    const QSize surface = surfaceSize();
    // Adds the same edge that the outer layout has as its margin, so the surface gets exactly the
    // size computed for it.
    return QSize(surface.width() + int(2 * edge), surface.height() + int(2 * edge));
}

void KestroUpdateDialog::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void KestroUpdateDialog::relayout()
{
    const QWidget *area = parentWidget() ? parentWidget() : window();
    const double room = area && area != this ? area->width() : 1280;
    // A surface narrower than 400 gets inner margins of 24 instead of 32, leaving more of the
    // width to the text.
    const int inner = std::min(maxSurfaceWidth, room - 2 * edge) < 400 ? 24 : 32;
    // Must come before surfaceSize(), because the content height measured there includes these
    // margins.
    _content->layout()->setContentsMargins(inner, inner, inner, inner);
    _surface->setFixedSize(surfaceSize());
}

void KestroUpdateDialog::paintEvent(QPaintEvent *)
{
    // A soft shadow under the surface, in the dialog's margin.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF surface = QRectF(_surface->geometry());
    // Eight translucent layers, each a pixel larger than the last, add up to the darkest tone next
    // to the surface and fade outwards. All are shifted down by 4: the largest reaches 8 pixels
    // out at the sides, 4 at the top and 12 at the bottom.
    for (int i = 1; i <= 8; ++i) {
        painter.setBrush(QColor(0, 0, 0, 14));
        painter.drawRoundedRect(surface.adjusted(-i, -i + 4, i, i + 4), 28 + i, 28 + i);
    }
}

void KestroUpdateDialog::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    relayout();
    // Later gets the first focus, not the download. The request waits until the show event has
    // been handled, and the guarded pointer covers a button deleted in between.
    QPointer<KestroUpdateActionButton> later(_laterButton);
    QTimer::singleShot(0, this, [later] {
        if (later)
            later->setFocus(Qt::OtherFocusReason);
    });
}

void KestroUpdateDialog::applyState()
{
    _failure->setVisible(_openFailed);
    _failureGap->setVisible(_openFailed);
    if (_panel) {
        _panel->setVisible(_openFailed);
        _panelGap->setVisible(_openFailed);
    }
    if (_updateButton)
        _updateButton->setEnabled(!_opening);
    // Showing or hiding the failure parts changes the content height, so a visible dialog is sized
    // again at once; a hidden one is sized by showEvent().
    if (isVisible())
        relayout();
    updateGeometry();
}

void KestroUpdateDialog::open(const QUrl &address)
{
    // Only one attempt runs at a time: a press that arrives while the opener is still working is
    // dropped.
    if (_opening)
        return;
    _opening = true;
    // Read before applyState() disables the button, because a disabled widget loses the focus. The
    // focus then goes to Later, so that keyboard and remote control users keep a place in the
    // dialog.
    const bool hadFocus = _updateButton && _updateButton->hasFocus();
    applyState();
    if (hadFocus)
        _laterButton->setFocus(Qt::OtherFocusReason);
    KestroUrlOpener opener = _opener;
    // An empty opener falls back to the platform launcher. The fallback goes into the local copy,
    // so _opener stays as it was given.
    if (!opener)
        opener = [](const QUrl &url) { return UrlLauncher().launch(url); };
    bool opened = false;
    try {
        opened = opener(address);
    } catch (...) {
        opened = false; // a platform error counts as not opened
    }
    _opening = false;
    // Set from the latest attempt, so a success after a failure hides the error and the address
    // again.
    _openFailed = !opened;
    applyState();
}

bool KestroUpdateDialog::key(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Up && event->key() != Qt::Key_Down)
        return false;
    // The release belongs to a press that was handled here, so it is swallowed as well, without
    // moving the focus again.
    if (event->type() == QEvent::KeyRelease)
        return true;
    // Up goes to the update button if there is one that can be used; Down, or Up without such a
    // button, goes to Later.
    if (event->key() == Qt::Key_Up && _updateButton && !_opening)
        _updateButton->setFocus(Qt::TabFocusReason);
    else
        _laterButton->setFocus(Qt::TabFocusReason);
    return true;
}

bool KestroUpdateDialog::eventFilter(QObject *watched, QEvent *event)
{
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) &&
        (watched == this || watched == _updateButton || watched == _laterButton)) {
        // Returning true ends the event here. Other keys go on to the widget they were meant for.
        if (key(static_cast<QKeyEvent *>(event)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- notice

KestroUpdateNotice::KestroUpdateNotice(KestroUpdateObserver *observer, QWidget *child, QWidget *parent)
    : QWidget(parent), _observer(observer), _child(child)
{
    setObjectName(QStringLiteral("update-notice"));
    // The wrapped child becomes a child widget of the notice and is kept at its full size by
    // resizeEvent().
    if (_child)
        _child->setParent(this);
    if (_observer)
        _observer->onTopChanged = [this] { schedule(); };
    // Switching the animations of this part of the tree on or off (the loading cover) is a trigger.
    _tickerConnection = connect(&TickerMode::instance(), &TickerMode::changed, this, [this] { schedule(); });
    // The first check is queued as well, so it runs after construction, when the caller has had
    // the chance to set the record.
    schedule();
}

KestroUpdateNotice::~KestroUpdateNotice()
{
    disconnect(_tickerConnection);
    // The callback captures this notice, so it must be cleared before the notice is gone; the
    // observer is not owned here.
    if (_observer)
        _observer->onTopChanged = nullptr;
    if (_dialogRoute) {
        // A dialog still open is removed on a later turn of the event loop, not in the middle of
        // destruction. The lambda keeps the route alive until then, and using the navigator as the
        // timer's context drops the call if the navigator goes first.
        std::shared_ptr<Route> route = std::move(_dialogRoute);
        QPointer<Navigator> navigator = route->navigator();
        if (navigator)
            QTimer::singleShot(0, navigator, [route, navigator] {
                // The route may have closed before the timer fires, and then there is nothing left
                // to remove.
                if (navigator && route->isActive())
                    navigator->removeRoute(*route);
            });
    }
}

void KestroUpdateNotice::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (_child)
        _child->setGeometry(rect());
}

void KestroUpdateNotice::setUpdate(std::optional<AppUpdate> update)
{
    // An empty value withdraws the offer: the next sync() then removes a dialog that is open.
    _update = std::move(update);
    schedule();
}

void KestroUpdateNotice::setObserver(KestroUpdateObserver *observer)
{
    if (observer != _observer) {
        // The old observer is released first, or its route changes would go on triggering checks
        // here.
        if (_observer)
            _observer->onTopChanged = nullptr;
        _observer = observer;
        if (_observer)
            _observer->onTopChanged = [this] { schedule(); };
    }
    schedule();
}

void KestroUpdateNotice::schedule()
{
    // A check already waiting covers this trigger too, as sync() reads the state when it runs and
    // not when it was asked for.
    if (_checkQueued)
        return;
    _checkQueued = true;
    // After the current frame: the triggers of one turn give one check, seen in their final state.
    QTimer::singleShot(0, this, [this] {
        // Cleared before sync(), which may call schedule() itself and needs that call to queue a
        // new check.
        _checkQueued = false;
        sync();
    });
}

bool KestroUpdateNotice::mayOpen(const std::optional<AppUpdate> &update, const QSet<QString> &shownVersions,
                                 bool hasNavigator, bool topIsPage, bool animationsEnabled)
{
    // All five conditions must hold. If just the top route or the animations stand in the way, the
    // dialog is put off rather than lost, because a change in either queues another check.
    return update && !shownVersions.contains(update->latestVersion) && hasNavigator && topIsPage && animationsEnabled;
}

bool KestroUpdateNotice::stillShows(const std::optional<AppUpdate> &shown, const std::optional<AppUpdate> &update)
{
    // Two empty records count as the same, one empty and one set do not. With both set, a new
    // address for the same version is enough to replace the dialog.
    if (!shown || !update)
        return !shown && !update;
    return shown->latestVersion == update->latestVersion && shown->downloadUrl == update->downloadUrl;
}

void KestroUpdateNotice::sync()
{
    // Two states: with no dialog route this may open one, with a route it keeps or removes it.
    if (!_dialogRoute) {
        Navigator *navigator = _observer ? _observer->navigator() : nullptr;
        Route *top = _observer ? _observer->topRoute() : nullptr;
        if (!mayOpen(_update, _shownVersions, navigator != nullptr, top && top->isPage(), TickerMode::isEnabled(this)))
            return;
        // The record, opener and language are copied, so the builder below does not depend on this
        // notice or on a record that changes later.
        const AppUpdate shown = *_update;
        const KestroUrlOpener opener = _opener;
        const QLocale language = locale();
        ModalRoute::Options options;
        options.dismissible = true;
        std::shared_ptr<Route> route = ModalRoute::create(
            [shown, opener, language]() -> QWidget * { return new KestroUpdateDialog(shown, opener, language); }, options);
        // Stored before the push, because watchDialog() compares its route with this one to tell
        // whether the dialog that closed is still the current one.
        _dialogRoute = route;
        _shownUpdate = shown;
        QCoro::Task<std::optional<std::any>> closing = navigator->push(route);
        detach(watchDialog(QPointer<KestroUpdateNotice>(this), route, shown.latestVersion, std::move(closing)), updateLog,
               "the update dialog");
        return;
    }
    if (stillShows(_shownUpdate, _update))
        return;
    // The record changed or was withdrawn: the dialog goes without counting as shown.
    std::shared_ptr<Route> old = std::move(_dialogRoute);
    _dialogRoute.reset();
    // Both members are cleared before the route is removed, so watchDialog() finds a different
    // route and does not record the version. If the record moves from 2.0 to 2.1 while the dialog
    // is open, 2.0 stays unrecorded and the queued check can open 2.1.
    _shownUpdate.reset();
    if (old->isActive() && old->navigator())
        old->navigator()->removeRoute(*old);
    schedule();
}

QCoro::Task<void> KestroUpdateNotice::watchDialog(QPointer<KestroUpdateNotice> self, std::shared_ptr<Route> route,
                                                  QString version, QCoro::Task<std::optional<std::any>> closing)
{
    // The parameters are taken by value because the coroutine goes on after sync() has returned.
    // An exception while waiting is treated like an ordinary close.
    try {
        co_await std::move(closing);
    } catch (...) {
    }
    // Ends here if the notice is gone, or if sync() has already dropped this route or put another
    // in its place.
    if (!self || self->_dialogRoute != route)
        co_return;
    // Closing the dialog in any way counts as having seen this version, whether or not the
    // download was opened.
    self->_shownVersions.insert(version);
    self->_dialogRoute.reset();
    self->_shownUpdate.reset();
    // The record may have changed while the dialog was closing; the new check offers it if its
    // version has not been shown yet.
    self->schedule();
}

} // namespace kestro
