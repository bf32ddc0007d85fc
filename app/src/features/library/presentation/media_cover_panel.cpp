/*
 * Builds the cover of a details page once, in the constructor, and does not change it afterwards.
 * The header with title, rating and fact chips, the body with resume panel, description and
 * credits, and the favourite button are made from the given parts and handed to an ArtworkHero,
 * which arranges them. Sizes and fonts are picked from the window size at that moment. To show
 * other data or another favourite state, the owner has to make a new panel. Height questions from
 * the surrounding layout are passed on to the hero.
 */
#include "features/library/presentation/media_cover_panel.h"

#include "core/theme/app_layout.h"
#include "core/theme/app_theme_context.h"
#include "widgets/favorite_icon_button.h"
#include "controls/kestro_control_style.h"
#include "widgets/star_rating.h"
#include "features/library/application/cover_facts.h"
#include "grid/grid_geometry.h"
#include "l10n/app_localizations.h"
#include "library/artwork_hero.h"
#include "library/wrap_layout.h"
#include "text/kestro_label.h"
#include "text/kestro_text_chip.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace kestro {

namespace {

constexpr QRgb kLabelColor = 0xFFB9A7FF;
constexpr double kDirectorMaximumWidth = 260;

// The rounded surface of the cover's favourite button: red while the title is a favourite.
class FavoriteSurface : public QWidget {
public:
    explicit FavoriteSurface(bool isFavorite) : _fill(QColor::fromRgba(isFavorite ? 0xFFC93645 : 0xFF141824)) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paintKestroBox(painter, QRectF(rect()), 12, _fill, {QColor::fromRgba(KestroControlStyle::restOutline), 1});
    }

private:
    QColor _fill;
};

// A labelled paragraph of the cover's body.
QWidget *coverParagraph(const QString &label, const QString &text, bool compact, const QWidget *context,
                        const QString &objectName)
{
    auto *paragraph = new QWidget;
    paragraph->setObjectName(objectName);
    auto *column = new QVBoxLayout(paragraph);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The paragraph has no parent yet, so the theme comes from `context`, which is the panel being
    // built.
    const AppTextTheme theme = AppThemeContext::textTheme(context);
    // An empty label leaves out the heading and its gap.
    if (!label.isEmpty()) {
        auto *heading = new KestroLabel(label);
        heading->setTextStyle(theme.labelLarge.withSize(12).withWeight(700).withColor(QColor::fromRgba(kLabelColor)));
        column->addWidget(heading);
        column->addSpacing(4);
    }
    auto *body = new KestroLabel(text);
    body->setObjectName(objectName + QStringLiteral("-text"));
    AppTextStyle style = theme.bodyMedium.withSize(compact ? 12 : 14).withColor(AppThemeContext::appTokens(context).textPrimary);
    style.lineHeight = 1.5;
    body->setTextStyle(style);
    body->setMaxLines(0);
    column->addWidget(body);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // The text takes more lines in a narrower column, so the height has to be asked for by width.
    policy.setHeightForWidth(true);
    paragraph->setSizePolicy(policy);
    return paragraph;
}

// Treats text made only of spaces like missing text. Other text is returned as it came, with its
// outer spaces.
std::optional<QString> present(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

MediaCoverPanel::MediaCoverPanel(Parts parts, QWidget *parent) : QWidget(parent), _parts(std::move(parts))
{
    setObjectName(QStringLiteral("media-cover-panel"));
    // Without a parent, the panel itself is the only widget left to find the window from.
    const QSizeF window = KestroGridGeometry::windowSizeOf(parent ? parent : this);
    // The shorter side decides, so a small window stays compact when turned sideways: 900×500 is
    // compact, 900×700 is not.
    const bool compact = std::min(window.width(), window.height()) < 600;

    _favorite = new FavoriteSurface(_parts.isFavorite);
    _favorite->setObjectName(QStringLiteral("cover-favorite"));
    _favorite->setFixedSize(48, 48);
    auto *favoriteLayout = new QVBoxLayout(_favorite);
    favoriteLayout->setContentsMargins(0, 0, 0, 0);
    _favoriteButton = new FavoriteIconButton(false, _parts.isFavorite, _parts.onToggleFavorite);
    favoriteLayout->addWidget(_favoriteButton, 0, Qt::AlignCenter);

    ArtworkHero::Parts hero;
    hero.artwork = _parts.artwork;
    hero.header = buildHeader(window);
    hero.body = buildBody(compact);
    // Here the width alone counts, so a 1000×500 window is wide and compact at once.
    hero.wideScreen = window.width() >= 1000;
    hero.actions = _favorite;
    hero.playbackSection = _parts.playbackSection;
    _hero = new ArtworkHero(hero, this);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_hero);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The height is not free to stretch but depends on the width, so the owner's layout has to get
    // it from heightForWidth.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QWidget *MediaCoverPanel::buildHeader(const QSizeF &window)
{
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("cover-header"));
    auto *column = new QVBoxLayout(header);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const bool compact = std::min(window.width(), window.height()) < 600;
    // A low landscape window gets the smallest title: 900×500 gives 18, 500×900 gives 25 and
    // 1280×800 gives 30. The landscape test has to come first, since such a window counts as
    // compact too.
    const double size = window.width() > window.height() && window.height() < 600 ? 18 : compact ? 25 : 30;
    auto *title = new KestroLabel(_parts.item.title);
    title->setObjectName(QStringLiteral("cover-title"));
    title->setTextStyle(AppThemeContext::textTheme(this).titleLarge.withWeight(700).withSize(size).withColor(
        AppThemeContext::appTokens(this).textPrimary));
    title->setMaxLines(2);
    column->addWidget(title);
    column->addSpacing(8);
    auto *chips = new QWidget;
    chips->setObjectName(QStringLiteral("cover-chips"));
    auto *wrap = new KestroWrapLayout(8, 6, chips);
    // Without a rating value there is no star view. It is not added to _chips either, so chipTexts
    // lists the fact chips alone.
    if (StarRating::value(_parts.item.rating))
        wrap->addWidget(new StarRatingView(_parts.item.rating));
    const AppLocalizations &texts = AppLocalizations::of(this);
    for (const CoverFact &fact : coverFacts(texts, _parts.item, _parts.details)) {
        // The fact's value on a small rounded chip, its label as the tooltip.
        auto *chip = new KestroTextChip({10, 400, 8, 4, 6, std::nullopt, AppThemeContext::appTokens(this).textPrimary},
                                        coverChipText(fact));
        chip->setObjectName(QStringLiteral("cover-fact"));
        chip->setToolTip(fact.label);
        _chips.push_back(chip);
        wrap->addWidget(chip);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    chips->setSizePolicy(policy);
    column->addWidget(chips);
    header->setSizePolicy(policy);
    return header;
}

QWidget *MediaCoverPanel::buildBody(bool compact)
{
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("cover-body"));
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const AppLocalizations &texts = AppLocalizations::of(this);
    // The panel comes from the caller and sits above the description. The 12 pixels below it stay
    // even while it is empty or hidden, because the spacing is a layout item of its own.
    if (_parts.checkpointPanel) {
        column->addWidget(_parts.checkpointPanel);
        column->addSpacing(12);
    }
    // A missing or blank plot is replaced by a localized sentence, so the description paragraph is
    // always there.
    const QString plot = present(_parts.item.plot).value_or(texts.text(AppText::noDetailedSynopsisWasProvidedBy));
    column->addWidget(coverParagraph(texts.text(AppText::description), plot, compact, this,
                                     QStringLiteral("cover-description")));
    column->addSpacing(14);
    auto *credits = new QWidget;
    auto *wrap = new KestroWrapLayout(32, 12, credits);
    // Without details the credits row is still added, only empty; with them, each paragraph
    // appears only when its text is not blank.
    if (_parts.details) {
        if (const std::optional<QString> director = present(_parts.details->director)) {
            QWidget *paragraph = coverParagraph(texts.text(AppText::director), *director, compact, this,
                                                QStringLiteral("cover-director"));
            paragraph->setMaximumWidth(int(kDirectorMaximumWidth));
            wrap->addWidget(paragraph);
        }
        if (const std::optional<QString> release = present(_parts.details->releaseDate))
            wrap->addWidget(coverParagraph(texts.text(AppText::releaseDate), *release, compact, this,
                                           QStringLiteral("cover-release")));
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    credits->setSizePolicy(policy);
    column->addWidget(credits);
    body->setSizePolicy(policy);
    return body;
}

QStringList MediaCoverPanel::chipTexts() const
{
    QStringList texts;
    for (const KestroTextChip *chip : _chips)
        texts.push_back(chip->text());
    return texts;
}

int MediaCoverPanel::heightForWidth(int width) const
{
    // The hero is the only item in the panel's layout and has no margins around it, so its height
    // at this width is the panel's height too.
    return _hero->heightForWidth(width);
}

QSize MediaCoverPanel::sizeHint() const
{
    return _hero->sizeHint();
}

void MediaCoverPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}

} // namespace kestro
