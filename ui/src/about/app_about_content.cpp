/*
 * Builds an about panel from the options it is given: version line, device card, playlist card,
 * link buttons and disclaimer, stacked in one column. The column is thrown away and built again
 * whenever the size, the locale or the layout direction changes. rebuild first derives the layout
 * choices from the size, then has buildColumn make a column at full size and, if that is too tall,
 * again at a smaller scale. The action widget from the options is the one part carried from column
 * to column, so it has to leave the old column before that is deleted. The version may arrive
 * later through a future, and the line shows a substitute word until then.
 */
#include "about/app_about_content.h"

#include "buttons/app_button.h"
#include "core/theme/app_theme.h"
#include "identity/format_expiry_date.h"
#include "identity/kestro_identity_field.h"
#include "identity/kestro_wordmark.h"
#include "kit/kestro_icons.h"
#include "kit/kit_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QStyle>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace kestro {

namespace {

// The colours are written as alpha, red, green, blue, and are turned into QColor with fromRgba,
// which keeps the leading alpha byte.
constexpr QRgb cardFill = 0xFF141824;
constexpr QRgb cardBorder = 0xFF262B3E;
constexpr QRgb primaryColor = 0xFF6D4AFF;
constexpr QRgb mutedColor = 0xFF989FAF;
constexpr QRgb textColor = 0xFFF2F3F7;

// The icons of the About page.
constexpr KestroIcon devicesIcon{0xe1b1};
constexpr KestroIcon playlistPlayIcon{0xe05f};
constexpr KestroIcon videoCollectionIcon{0xe04a};
constexpr KestroIcon eventIcon{0xe878};
constexpr KestroIcon globeIcon{0xe80b};
constexpr KestroIcon supportIcon{0xe0c6};

QFont aboutFont(double size, int weight = 400)
{
    AppTextStyle style;
    style.size = size;
    style.weight = weight;
    return style.font();
}

// One line of text shrunk (never grown) to fit its width, with the full text as tooltip.
class FitLine final : public QWidget {
public:
    FitLine(QString text, QFont font, QColor color, Qt::Alignment alignment, QWidget *parent = nullptr)
        : QWidget(parent), _text(std::move(text)), _font(std::move(font)), _color(std::move(color)),
          _alignment(alignment)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // The height follows the font at full size even when the text is drawn smaller, so a long
        // text never changes the height of its row.
        setFixedHeight(static_cast<int>(std::ceil(QFontMetricsF(_font).height())));
    }
    QString text() const { return _text; }
    // Asks for the natural width of the text, while minimumSizeHint allows zero. A layout may
    // therefore squeeze the line, and paintEvent makes up for it by scaling; with a larger
    // minimum, one long value would force the whole column wider.
    QSize sizeHint() const override
    {
        return {static_cast<int>(std::ceil(QFontMetricsF(_font).horizontalAdvance(_text))), height()};
    }
    QSize minimumSizeHint() const override { return {0, height()}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::TextAntialiasing);
        const QFontMetricsF metrics(_font);
        const double natural = metrics.horizontalAdvance(_text);
        // A text 300 wide in a widget 200 wide gets the scale 200 / 300, about 0.67; one that fits
        // keeps 1. An empty text has no natural width and also keeps 1, so nothing is divided by
        // zero.
        const double scale = natural > width() && natural > 0 ? width() / natural : 1.0;
        // Turns leading into left or right by the layout direction, so that Arabic lines start at
        // the right edge.
        const Qt::Alignment h = QStyle::visualAlignment(layoutDirection(), _alignment) & Qt::AlignHorizontal_Mask;
        double x = 0;
        if (h & Qt::AlignHCenter)
            x = (width() - natural * scale) / 2;
        else if (h & Qt::AlignRight)
            x = width() - natural * scale;
        // Translation comes before scaling because the offsets are in widget pixels; the other way
        // round they would be shrunk too.
        painter.translate(x, (height() - metrics.height() * scale) / 2);
        painter.scale(scale, scale);
        painter.setFont(_font);
        painter.setPen(_color);
        // The position is already settled by the translation, so the rectangle is just the text's
        // own width, with one unit more to keep rounding from cutting the last glyph.
        painter.drawText(QRectF(0, 0, natural + 1, metrics.height()), Qt::AlignLeft | Qt::AlignVCenter, _text);
    }

private:
    QString _text;
    QFont _font;
    QColor _color;
    Qt::Alignment _alignment;
};

class IconBox final : public QWidget {
public:
    IconBox(KestroIcon icon, double size, QColor color, QWidget *parent = nullptr)
        : QWidget(parent), _icon(icon), _size(size), _color(std::move(color))
    {
        // Rounded up so that a fractional icon size is not clipped: 18.6 gives a box of 19, while
        // the icon is still drawn at 18.6.
        setFixedSize(static_cast<int>(std::ceil(size)), static_cast<int>(std::ceil(size)));
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        paintKestroIcon(painter, QRectF(rect()), _icon, _size, _color);
    }

private:
    KestroIcon _icon;
    double _size;
    QColor _color;
};

// A framed card: header (icon and title), a divider, the rows, the footer at the bottom.
class AboutCard final : public QWidget {
public:
    // scale shrinks everything, while text enlarges only the icon and the title. With scale 0.8
    // and text 1.1 the padding is round(12.8) = 13 and the title size 16 * 0.8 * 1.1 = 14.08.
    AboutCard(KestroIcon icon, const QString &title, double scale, double text, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        auto *layout = new QVBoxLayout(this);
        const int pad = static_cast<int>(std::round(16 * scale));
        layout->setContentsMargins(pad, pad, pad, pad);
        layout->setSpacing(static_cast<int>(std::round(10 * scale)));
        auto *header = new QHBoxLayout;
        header->setSpacing(static_cast<int>(std::round(8 * scale)));
        header->addWidget(new IconBox(icon, 20 * scale * text, QColor::fromRgba(primaryColor)));
        header->addWidget(new FitLine(title, aboutFont(16 * scale * text, 700), QColor::fromRgba(textColor), Qt::AlignLeading),
                          1);
        layout->addLayout(header);
        auto *divider = new QWidget;
        divider->setFixedHeight(1);
        // A plain widget paints no background by itself; this makes it fill with the Window colour
        // set below.
        divider->setAutoFillBackground(true);
        QPalette palette = divider->palette();
        palette.setColor(QPalette::Window, QColor::fromRgba(cardBorder));
        divider->setPalette(palette);
        layout->addWidget(divider);
        // The rows share the layout of the header and the divider, so whatever a caller adds lands
        // below them in the order of the calls.
        _rows = layout;
    }
    QVBoxLayout *rows() const { return _rows; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QColor::fromRgba(cardBorder), 1));
        painter.setBrush(QColor::fromRgba(cardFill));
        // A pen one pixel wide is centred on its path. Moving the path in by half a pixel puts the
        // border on whole pixels and keeps it inside the widget.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    }

private:
    QVBoxLayout *_rows;
};

// A row of the playlist card: icon (not when compact), the label above the value.
QWidget *aboutFact(KestroIcon icon, const QString &label, const QString &value, bool compact, double scale,
                   double text, const QString &name)
{
    // Has no parent until the caller adds it to a card's layout, so the result must not be
    // dropped.
    auto *row = new QWidget;
    row->setObjectName(name);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(static_cast<int>(std::round(10 * scale)));
    if (!compact)
        layout->addWidget(new IconBox(icon, 20 * scale * text, QColor::fromRgba(mutedColor)), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new FitLine(label, aboutFont(11 * scale * text), QColor::fromRgba(mutedColor), Qt::AlignLeading));
    auto *valueLine = new FitLine(value, aboutFont(15 * scale * text, 600), QColor::fromRgba(textColor), Qt::AlignLeading);
    valueLine->setObjectName(name + QStringLiteral("-value"));
    // The line may be drawn too small to read comfortably, so the full value is offered here as
    // well.
    valueLine->setToolTip(value);
    texts->addWidget(valueLine);
    layout->addLayout(texts, 1);
    return row;
}

// A missing, empty or blank value becomes a dash. buildColumn compares with that same dash to
// decide on the copy button, so the two must change together.
QString shownValue(const std::optional<QString> &value)
{
    const QString trimmed = value ? value->trimmed() : QString();
    return trimmed.isEmpty() ? QStringLiteral("—") : trimmed;
}

} // namespace

// Takes a bare language code such as "fr", not a full locale name; the choice among the four texts
// is left to pickKitText.
QString aboutWordFor(QStringView code, AboutWord word)
{
    auto pick = [code](const char16_t *en, const char16_t *fr, const char16_t *es, const char16_t *ar) {
        return pickKitText(code, QString::fromUtf16(en), QString::fromUtf16(fr), QString::fromUtf16(es),
                           QString::fromUtf16(ar));
    };
    switch (word) {
    case AboutWord::device:
        return pick(u"This device", u"Cet appareil", u"Este dispositivo", u"هذا الجهاز");
    case AboutWord::mac:
        return pick(u"MAC address", u"Adresse MAC", u"Dirección MAC", u"عنوان MAC");
    case AboutWord::key:
        return pick(u"Device key", u"Clé de l’appareil", u"Clave del dispositivo", u"مفتاح الجهاز");
    case AboutWord::playlist:
        return pick(u"Your playlist", u"Votre playlist", u"Tu lista", u"قائمة التشغيل");
    case AboutWord::selected:
        return pick(u"Selected playlist", u"Playlist sélectionnée", u"Lista seleccionada", u"القائمة المحددة");
    case AboutWord::none:
        return pick(u"No playlist selected", u"Aucune playlist sélectionnée", u"Ninguna lista seleccionada",
                    u"لم يتم تحديد قائمة");
    case AboutWord::expires:
        return pick(u"Expiry date", u"Date d’expiration", u"Fecha de caducidad", u"تاريخ الانتهاء");
    case AboutWord::unavailable:
        return pick(u"Unavailable", u"Indisponible", u"No disponible", u"غير متاح");
    case AboutWord::website:
        return pick(u"Website", u"Site web", u"Sitio web", u"الموقع الإلكتروني");
    case AboutWord::support:
        return pick(u"Support", u"Assistance", u"Soporte", u"الدعم");
    case AboutWord::disclaimer:
        return pick(u"KestroPlayer is a media player. No channels or content are included.",
                    u"KestroPlayer est un lecteur multimédia. Aucune chaîne ni aucun contenu ne sont inclus.",
                    u"KestroPlayer es un reproductor multimedia. No incluye canales ni contenido.",
                    // The mark keeps the Latin name from turning the Arabic sentence left to right.
                    u"\u200FKestroPlayer مشغل وسائط. لا يتضمن قنوات أو محتوى.");
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new word lacks its case.
    return {};
}

QString aboutWord(const QWidget *context, AboutWord word)
{
    // The locale name "fr_FR" is cut at the underscore to "fr". It is the widget's own locale, so
    // a language set on a parent is followed.
    return aboutWordFor(context->locale().name().section(QLatin1Char('_'), 0, 0), word);
}

// Decides whether an address deserves a button. Web addresses need a host and mail addresses
// something after the colon; text without a scheme, or with any other such as file, is refused.
// Surrounding spaces are ignored here, so the caller has to trim before it stores the address.
bool aboutLinkIsUsable(const QString &address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty())
        return false;
    const QUrl url(trimmed, QUrl::StrictMode);
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == u"mailto")
        return !url.path().isEmpty();
    if (scheme == u"https" || scheme == u"http")
        return !url.host().isEmpty();
    return false;
}

// ---- build information

AppBuildInfo::AppBuildInfo(MetadataLoader metadataLoader, QImage logo, bool compact, double scale, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("about-build-info"));
    auto *layout = new QHBoxLayout(this);
    const int pad = static_cast<int>(std::round(12 * scale));
    layout->setContentsMargins(pad, pad, pad, pad);
    layout->setSpacing(static_cast<int>(std::round(14 * scale)));
    const int side = static_cast<int>(std::round((compact ? 38 : 52) * scale));
    auto *logoView = new QLabel;
    logoView->setFixedSize(side, side);
    // Scaled to twice the side, 76 for a label of 38, so that it stays sharp on dense screens; the
    // label draws it down to its own size. Without a logo the label stays empty but keeps its
    // place.
    if (!logo.isNull())
        logoView->setPixmap(QPixmap::fromImage(logo.scaled(side * 2, side * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    logoView->setScaledContents(true);
    layout->addWidget(logoView);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(static_cast<int>(std::round(4 * scale)));
    texts->addWidget(new KestroWordmark((compact ? 26 : 32) * scale, Qt::AlignLeading | Qt::AlignVCenter));
    _version = new QLabel;
    _version->setObjectName(QStringLiteral("about-version"));
    // The version comes from outside the class, so characters that look like markup are shown as
    // they are.
    _version->setTextFormat(Qt::PlainText);
    _version->setFont(aboutFont(13 * scale));
    QPalette palette = _version->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(mutedColor));
    _version->setPalette(palette);
    texts->addWidget(_version);
    layout->addLayout(texts, 1);
    if (metadataLoader)
        _metadata = metadataLoader();
    // Called before the future is done on purpose: the line has its text, and so its height, from
    // the start, which rebuild needs for measuring.
    showMetadata();
    if (metadataLoader && !_metadata.isFinished()) {
        auto *watcher = new QFutureWatcher<QMap<QString, QString>>(this);
        // Connected before setFuture so that a future ending in between is not missed. The watcher
        // belongs to this widget, so a load that ends after the column was replaced calls nothing
        // here.
        connect(watcher, &QFutureWatcherBase::finished, this, [this] { showMetadata(); });
        watcher->setFuture(_metadata);
    }
}

void AppBuildInfo::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The version word follows the language.
    if (event->type() == QEvent::LocaleChange)
        showMetadata();
}

QString AppBuildInfo::versionText() const
{
    return _version->text();
}

// May run any number of times: it sets the whole line anew from the current locale and the state
// of the future.
void AppBuildInfo::showMetadata()
{
    const QString code = locale().name().section(QLatin1Char('_'), 0, 0);
    const QString word = code == u"ar" ? QStringLiteral("الإصدار")
                         : code == u"es" ? QStringLiteral("Versión")
                                         : QStringLiteral("Version");
    const QString unavailable = aboutWordFor(code, AboutWord::unavailable);
    QString version;
    // All three checks come before result(), which would block on a running future and has nothing
    // to give for an invalid or cancelled one.
    if (_metadata.isValid() && _metadata.isFinished() && !_metadata.isCanceled()) {
        // result() rethrows an exception stored by the loader's task. It is swallowed here because
        // a missing version should not stop the page from being shown.
        try {
            version = _metadata.result().value(QStringLiteral("app_version")).trimmed();
        } catch (...) {
            version.clear();
        }
    }
    // The literal "unknown" counts as no version and is replaced by the translated word.
    if (version.isEmpty() || version == u"unknown")
        version = unavailable;
    _version->setText(word + QLatin1Char(' ') + version);
}

// ---- content

AppAboutContent::AppAboutContent(Options options, QWidget *parent) : QWidget(parent), _options(std::move(options))
{
    setObjectName(QStringLiteral("about-content"));
    _action = _options.action;
    if (_action)
        _action->setParent(this);
    // Without an identity both addresses are empty, fail the check and leave no links. The labels
    // are stored in English whatever the language, because buildColumn uses them to tell the
    // website from the support link.
    for (const auto &[word, address] :
         {std::pair{AboutWord::website, _options.identity ? _options.identity->websiteAddress : QString()},
          std::pair{AboutWord::support, _options.identity ? _options.identity->supportAddress : QString()}}) {
        if (aboutLinkIsUsable(address))
            _links.append({aboutWordFor(u"en", word), address.trimmed()});
    }
}

// Gives the stored English labels, website before support, not the translated words on the
// buttons.
QStringList AppAboutContent::linkLabels() const
{
    QStringList labels;
    for (const auto &link : _links)
        labels.append(link.first);
    return labels;
}

QSize AppAboutContent::sizeHint() const
{
    // As high as the column last built (at full size), so a dialog need not be taller.
    return {1100, _natural > 0 ? _natural : 720};
}

void AppAboutContent::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange || event->type() == QEvent::LayoutDirectionChange) {
        // The size has not changed, so without this reset rebuild would take the column for up to
        // date and keep the old language or direction.
        _builtFor = {};
        rebuild();
    }
}

void AppAboutContent::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    rebuild();
}

void AppAboutContent::rebuild()
{
    // Nothing is built for an empty box; this also keeps the height, later used to work out the
    // scale, above zero.
    if (size() == _builtFor || width() <= 0 || height() <= 0)
        return;
    // Recorded before building, so that a resize to the same size arriving meanwhile returns at
    // once instead of starting over.
    _builtFor = size();
    // These choices depend on the box alone and stay fixed during the passes. A box of 800 by 650
    // is compact because of its height, keeps the text scale 1 and sets the cards side by side.
    _compact = height() < 680 || width() < 360;
    _textScale = width() >= 900 ? _options.wideTextScale : 1.0;
    _sideBySide = width() >= 620;
    // Built at full size first; when taller than the box, built again shrunk to fit (never grown).
    double scale = 1;
    // One correction is often not exact, because sizes are rounded, the disclaimer wraps
    // differently and the identity fields get no scale. In a box 600 high, a column of 750 gives
    // 0.8; if it then still measures 610, the next scale is 0.8 * 600 / 610, about 0.79.
    for (int pass = 0; pass < 3; ++pass) {
        // Built before the old column is deleted, because buildColumn first takes the action out
        // of the old one.
        QWidget *next = buildColumn(scale, width());
        // The wrapped disclaimer makes the height depend on the width, so the size hint alone
        // could be wrong for this box.
        const int natural = next->hasHeightForWidth() ? next->heightForWidth(width()) : next->sizeHint().height();
        delete _column;
        _column = next;
        _column->setParent(this);
        // Only the full-size pass counts for the size hint. Recording a shrunk height would tell
        // the parent that less room is enough and keep the column small.
        if (pass == 0 && natural != _natural) {
            _natural = natural;
            updateGeometry();
        }
        if (natural <= height() || natural <= 0) {
            _column->setGeometry(0, 0, width(), std::min(height(), natural));
            break;
        }
        const double fit = scale * static_cast<double>(height()) / natural;
        // After the last pass the column is held to the height of the box, even if it would like a
        // little more.
        if (pass == 2 || fit >= scale) {
            _column->setGeometry(0, 0, width(), height());
            break;
        }
        scale = fit;
    }
    _fitScale = scale;
    // A widget given a new parent is hidden until shown, so this is needed after every rebuild.
    _column->show();
}

// Makes a complete column without a parent; the caller takes ownership. It reads _compact and
// _textScale, which rebuild must have set for the current size.
QWidget *AppAboutContent::buildColumn(double scale, int width)
{
    // The action moves to the new column; keep it out of the old one, which is deleted.
    if (_action)
        _action->setParent(this);
    const double text = _textScale * scale;
    const bool compact = _compact;
    const int gap = static_cast<int>(std::round((compact ? 10 : 16) * scale));
    auto *column = new QWidget;
    column->setObjectName(QStringLiteral("about-fit-content"));
    // Direction and locale are set by hand because the column is built and measured before it has
    // a parent to inherit them from.
    column->setLayoutDirection(layoutDirection());
    column->setLocale(locale());
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(gap);
    // Every column has its own build information, so the metadata loader is called once per pass
    // and again after each resize; it should be cheap to repeat. The two scales are merged here,
    // so the padding grows with the text too.
    _buildInfo = new AppBuildInfo(_options.metadataLoader, _options.logo, compact, scale * _textScale);
    // The constructor wrote the version line in the default locale; the change event sent by this
    // call writes it again in the right language.
    _buildInfo->setLocale(locale());
    _buildInfo->setObjectName(QStringLiteral("about-build-info"));
    layout->addWidget(_buildInfo);

    const std::optional<Identity> &identity = _options.identity;
    auto *device = new AboutCard(devicesIcon, aboutWord(this, AboutWord::device), scale, _textScale);
    device->setObjectName(QStringLiteral("about-device-card"));
    auto identityRow = [&](AboutWord word, KestroIcon icon, const std::optional<QString> &value, const QString &name) {
        const QString shown = shownValue(value);
        KestroIdentityField::Options field;
        field.label = aboutWord(this, word);
        field.value = shown;
        field.icon = icon;
        field.compact = compact;
        // A dash stands for a missing value, and there is nothing to copy then.
        field.showCopy = shown != u"—";
        auto *row = new KestroIdentityField(field);
        row->setObjectName(name);
        device->rows()->addWidget(row);
    };
    identityRow(AboutWord::mac, KestroIcons::router,
                identity ? std::optional<QString>(identity->deviceIdentifier) : std::nullopt, QStringLiteral("about-mac"));
    identityRow(AboutWord::key, KestroIcons::key, identity ? std::optional<QString>(identity->deviceKey) : std::nullopt,
                QStringLiteral("about-device-key"));
    // When the cards share one height, the stretch takes the spare room and keeps the rows
    // together at the top.
    device->rows()->addStretch(1);

    auto *playlist = new AboutCard(playlistPlayIcon, aboutWord(this, AboutWord::playlist), scale, _textScale);
    playlist->setObjectName(QStringLiteral("about-playlist-card"));
    const QString name = _options.playlistName ? _options.playlistName->trimmed() : QString();
    playlist->rows()->addWidget(aboutFact(videoCollectionIcon, aboutWord(this, AboutWord::selected),
                                          _options.playlistName ? name : aboutWord(this, AboutWord::none), compact,
                                          scale, _textScale, QStringLiteral("about-selected-playlist")));
    // The expiry row appears only when a playlist is selected; a playlist without a date shows the
    // word for unavailable.
    if (_options.playlistName) {
        const QString expiry = _options.playlistExpiry ? formatExpiryDate(*_options.playlistExpiry)
                                                       : aboutWord(this, AboutWord::unavailable);
        playlist->rows()->addWidget(aboutFact(eventIcon, aboutWord(this, AboutWord::expires), expiry, compact, scale,
                                              _textScale, QStringLiteral("about-expiry")));
    }
    playlist->rows()->addStretch(1);
    // Added even without an action, below the stretch, so that an action sits at the bottom edge
    // of the card.
    auto *footer = new QWidget;
    footer->setObjectName(QStringLiteral("about-playlist-footer"));
    auto *footerLayout = new QVBoxLayout(footer);
    footerLayout->setContentsMargins(0, 0, 0, 0);
    if (_action) {
        const double height = (compact ? 40 : 48) * scale;
        // An AppButton is told its height through its own setter and accepts a fraction; any other
        // widget gets a fixed height in whole pixels.
        if (auto *button = qobject_cast<AppButton *>(_action.data()))
            button->setButtonHeight(height);
        else
            _action->setFixedHeight(static_cast<int>(std::round(height)));
        // This makes the footer the parent of the action, which would then be deleted with the
        // column if it were not moved out at the next build.
        footerLayout->addWidget(_action);
        _action->show();
    }
    playlist->rows()->addWidget(footer);

    // The same limit as for _sideBySide in rebuild; the two have to be changed together.
    if (width >= 620) {
        auto *cards = new QHBoxLayout;
        cards->setSpacing(gap);
        // From 700 the cards share one height; below it they keep their own, aligned at the top.
        const Qt::Alignment align = width >= 700 ? Qt::Alignment() : Qt::AlignTop;
        cards->addWidget(device, 1, align);
        cards->addWidget(playlist, 1, align);
        layout->addLayout(cards);
    } else {
        layout->addWidget(device);
        layout->addWidget(playlist);
    }

    if (!_links.isEmpty()) {
        auto *links = new QHBoxLayout;
        links->setSpacing(gap);
        for (const auto &[label, address] : std::as_const(_links)) {
            // Compares with the English word because that is how the constructor stored the label;
            // the button itself gets the translated one.
            const bool website = label == aboutWordFor(u"en", AboutWord::website);
            auto *button = new AppButton(aboutWord(this, website ? AboutWord::website : AboutWord::support),
                                         AppButtonVariant::secondary, [this, address = address] {
                                             if (_options.onOpenLink)
                                                 _options.onOpenLink(address);
                                         });
            button->setObjectName(website ? QStringLiteral("about-link-website") : QStringLiteral("about-link-support"));
            button->setIcon(website ? globeIcon : supportIcon);
            button->setSingleLine(true);
            button->setButtonHeight((compact ? 36 : 44) * scale);
            links->addWidget(button, 1);
        }
        layout->addLayout(links);
    }

    auto *disclaimer = new QLabel(aboutWord(this, AboutWord::disclaimer));
    disclaimer->setObjectName(QStringLiteral("about-disclaimer"));
    disclaimer->setTextFormat(Qt::PlainText);
    disclaimer->setAlignment(Qt::AlignCenter);
    // Wrapping lets the sentence take more lines in a narrow box, and is why rebuild asks for the
    // height at a given width.
    disclaimer->setWordWrap(true);
    disclaimer->setFont(aboutFont(12 * text));
    QPalette palette = disclaimer->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(mutedColor));
    disclaimer->setPalette(palette);
    layout->addWidget(disclaimer);
    return column;
}

} // namespace kestro
