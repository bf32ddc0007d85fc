// Every text a screen shows reads in the window's language: the screens of the real root view in
// French and in Arabic, the player's programme strip, the failure sentences and the player's status
// lines. A text fails when it equals an English text of the program (a row of the text table whose
// text in that language differs, or one of the view kit's own English texts); names and numbers aside.
#include "../app/root_view_fixture.h"

#include "assets/app_assets.h"
#include "app/kestro_player_app.h"
#include "app/shell/app_shell.h"
#include "app/shell/shell_pages.h"
#include "buttons/app_button.h"
#include "errors/user_facing_error_message.h"
#include "core/network/http_error.h"
#include "dialogs/kestro_modal.h"
#include "features/epg/domain/epg_program.h"
#include "features/home/presentation/home_screen.h"
#include "features/player/application/playback_view_state.h"
#include "features/playlists/data/playlist_load_exception.h"
#include "focus/home_tile_surface.h"
#include "home/reference_controls.h"
#include "category/category_list_item.h"
#include "choice/kestro_catalog_menu.h"
#include "features/favorites/application/favorites_providers.h"
#include "features/library/presentation/media_library_screen.h"
#include "l10n/app_localizations.h"
#include "library/catalog_panels.h"
#include "library/discovery_labels.h"
#include "navigation/navigator.h"
#include "player/player_status_bar.h"
#include "player/programme_views.h"
#include "testing/loopback_server.h"
#include "testing/screenshots.h"
#include "text/app_marquee_text.h"
#include "text/kestro_label.h"
#include "widgets/app_category.h"
#include "widgets/section_top_bar.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace kestro;
using namespace kestro::testing;

namespace {

// The view kit's own texts that a screen shows, in the kit's four languages.
struct KitText {
    // The rows below fill these by position, so the order has to stay English, French, Spanish,
    // Arabic.
    const char16_t *en, *fr, *es, *ar;
};
// These are copies of the kit's wording, and the check knows a kit text just by its row here. A
// text reworded in the kit has to be reworded here too, or it is no longer recognised when it
// shows up untranslated. A row that reads the same in both languages, such as the French "Version
// {version}", is left out of the comparison by EnglishTexts.
constexpr KitText kitTexts[] = {
    {u"LIVE", u"DIRECT", u"EN VIVO", u"مباشر"},
    {u"NOW", u"EN COURS", u"AHORA", u"الآن"},
    {u"NOW · {time}", u"EN COURS · {time}", u"AHORA · {time}", u"الآن · {time}"},
    {u"NEXT · {time}", u"À SUIVRE · {time}", u"A CONTINUACIÓN · {time}", u"التالي · {time}"},
    {u"No programme information", u"Aucune information sur le programme", u"Sin información del programa",
     u"لا توجد معلومات عن البرنامج"},
    {u"Version {version}", u"Version {version}", u"Versión {version}", u"الإصدار {version}"},
    {u"App Info", u"À propos de l'application", u"Información de la aplicación", u"معلومات التطبيق"},
    {u"Device key", u"Clé de l'appareil", u"Clave del dispositivo", u"مفتاح الجهاز"},
    {u"Copy {name}", u"Copier : {name}", u"Copiar: {name}", u"نسخ {name}"},
    {u"Copied", u"Copié", u"Copiado", u"تم النسخ"},
    {u"Loading", u"Chargement", u"Cargando", u"جار التحميل"},
    {u"Scan to manage your playlist", u"Scannez pour gérer votre playlist", u"Escanea para gestionar tu lista",
     u"امسح الرمز لإدارة قائمتك"},
    {u"Search your library", u"Rechercher dans votre bibliothèque", u"Buscar en tu biblioteca", u"البحث في مكتبتك"},
    {u"Search channels, movies and series", u"Rechercher des chaînes, des films et des séries",
     u"Buscar canales, películas y series", u"ابحث في القنوات والأفلام والمسلسلات"},
    {u"Type to search your downloaded library", u"Tapez pour rechercher dans votre bibliothèque téléchargée",
     u"Escribe para buscar en tu biblioteca descargada", u"اكتب للبحث في مكتبتك المنزّلة"},
    {u"No matching items", u"Aucun élément correspondant", u"No hay elementos coincidentes", u"لا توجد عناصر مطابقة"},
    {u"Reload the app?", u"Recharger l'application ?", u"¿Recargar la aplicación?", u"إعادة تحميل التطبيق؟"},
    {u"Reload could not finish", u"Le rechargement n'a pas pu se terminer", u"No se pudo completar la recarga",
     u"تعذر إكمال إعادة التحميل"},
    {u"Retry", u"Réessayer", u"Reintentar", u"إعادة المحاولة"},
    {u"Back", u"Retour", u"Atrás", u"رجوع"},
    {u"Close", u"Fermer", u"Cerrar", u"إغلاق"},
};

// The library's discovery texts (the list titles, their menu, notes and buttons), by key.
constexpr const char16_t *discoveryTexts[] = {u"top_rated", u"trending",    u"suggested", u"genres",
                                              u"available", u"unavailable", u"retry",     u"more",
                                              u"versions",  u"empty",       u"error"};

// Picks one language's text from a row. English leaves the switch and is returned below it, which
// also gives the function a result for a value outside the four cases.
QString column(const KitText &text, AppLanguage language)
{
    switch (language) {
    case AppLanguage::fr: return QString::fromUtf16(text.fr);
    case AppLanguage::es: return QString::fromUtf16(text.es);
    case AppLanguage::ar: return QString::fromUtf16(text.ar);
    case AppLanguage::en: break;
    }
    return QString::fromUtf16(text.en);
}

// Marks that only steer the direction of a line; they are not part of what it says.
QString withoutMarks(QString text)
{
    // U+200E and U+200F are the left-to-right and right-to-left marks, U+2066 to U+2069 the
    // directional isolates. They go before the trimming, because a mark at the very end would
    // shield a space next to it.
    for (const QChar mark : {QChar(0x200E), QChar(0x200F), QChar(0x2066), QChar(0x2067), QChar(0x2068), QChar(0x2069)})
        text.remove(mark);
    return text.trimmed();
}

// The English texts a window in `language` must never show (or those of another language `from`, the
// one the window had before a change).
class EnglishTexts {
public:
    // Collects texts from three sources: the app's table, the kit's rows above and the discovery
    // labels. Each is given as a pair, the text in `from` and the one in `language`, and a pair
    // that reads the same in both is dropped. With `language` equal to `from` nothing remains, so
    // such an object never reports a finding.
    explicit EnglishTexts(AppLanguage language, AppLanguage from = AppLanguage::en)
    {
        for (int i = 0; i < appTextCount; ++i) {
            const auto key = static_cast<AppText>(i);
            add(AppLocalizations::rawText(key, from), AppLocalizations::rawText(key, language));
        }
        for (const KitText &text : kitTexts)
            add(column(text, from), column(text, language));
        // Discovery labels are looked up by language code and key and are not in the app's table,
        // so they need a loop of their own.
        for (const char16_t *key : discoveryTexts)
            add(discoveryLabel(appLanguageCode(from), QStringView(key)), discoveryLabel(appLanguageCode(language), QStringView(key)));
    }

    // The English text that `shown` is, if any.
    std::optional<QString> englishOf(const QString &shown) const
    {
        // The text is compared as it stands: the stored texts have lost their direction marks, so
        // a caller reading from widgets strips them first, as shownTexts does.
        if (_exact.contains(shown))
            return shown;
        // Whole texts are found in the set, and sentences with values are tried one after another.
        // "Season 3" matches the pattern made from "Season {number}", and the sentence with its
        // placeholder is returned.
        for (const auto &[english, pattern] : _patterns)
            if (pattern.match(shown).hasMatch())
                return english;
        return std::nullopt;
    }

private:
    // Sorts one pair into the exact texts or the patterns, or drops it. The parameter called
    // english holds the text in `from`, which may be French or Spanish after a change of language.
    void add(const QString &english, const QString &translated)
    {
        const QString en = withoutMarks(english);
        if (en == withoutMarks(translated))
            return; // the same word in this language ("OK", "Zoom")
        // A text without placeholders can be looked up whole, which is quicker and stricter than a
        // pattern.
        if (AppLocalizations::placeholders(en).isEmpty()) {
            _exact.insert(en);
            return;
        }
        // Each inserted value stands for any text.
        static const QRegularExpression value(QStringLiteral("\\\\\\{[A-Za-z]+\\\\\\}"));
        // The text is escaped before the placeholders are replaced, in that order, or the .+ put
        // in for a value would be escaped too. Escaping turns {number} into \{number\}, and that
        // is the form the expression above looks for.
        QString pattern = QRegularExpression::escape(en);
        pattern.replace(value, QStringLiteral(".+"));
        // Anchored at both ends, so the whole line has to be the sentence and not merely contain
        // it. Each value has to be at least one character long.
        _patterns.emplace_back(en, QRegularExpression(u'^' + pattern + u'$'));
    }

    // Texts without placeholders, stripped of direction marks.
    QSet<QString> _exact;
    // Each pattern is kept beside the text it was made from, which is what englishOf returns on a
    // match.
    std::vector<std::pair<QString, QRegularExpression>> _patterns;
};

// What the visible widgets under root show: label, button and marquee texts, tile texts, accessible
// names and tooltips, line by line.
QStringList shownTexts(const QWidget *root)
{
    QStringList out;
    // A text of several lines is split, since a tooltip or label may join a translated line with
    // an untranslated one, and as a whole it would match nothing. Empty lines are dropped.
    const auto add = [&out](const QString &text) {
        for (const QString &line : text.split(u'\n')) {
            const QString shown = withoutMarks(line);
            if (!shown.isEmpty())
                out.append(shown);
        }
    };
    // The language list names each language in its own language ("English" in every window).
    const auto isLanguageName = [](const QWidget *w) {
        // The object name is tested on the widget and then on each parent up to the top, so a
        // label inside a row such as home-language-en is left out along with the row itself.
        static const QRegularExpression row(QStringLiteral("^home-language-(en|fr|es|ar)$"));
        for (; w; w = w->parentWidget())
            if (row.match(w->objectName()).hasMatch())
                return true;
        return false;
    };
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // findChildren returns descendants but not the widget it is called on, so root is put in
    // front. The const_cast fits it into the list, which is only read from.
    widgets.prepend(const_cast<QWidget *>(root));
    for (const QWidget *w : widgets) {
        // isVisible() is false when any parent is hidden, so pages that exist but are not in front
        // add nothing.
        if (!w->isVisible() || isLanguageName(w))
            continue;
        // Accessible names and tooltips are part of what a user is told, even though they are not
        // drawn on the page.
        add(w->accessibleName());
        add(w->toolTip());
        // These are separate ifs and not a chain, so a widget that fits several types gives each
        // of its texts. A text that is added twice does no harm, as englishShown removes
        // duplicates.
        if (const auto *label = qobject_cast<const QLabel *>(w))
            add(label->text());
        if (const auto *label = qobject_cast<const KestroLabel *>(w))
            add(label->text());
        if (const auto *marquee = qobject_cast<const AppMarqueeText *>(w))
            add(marquee->text());
        if (const auto *button = qobject_cast<const AppButton *>(w))
            add(button->label());
        if (const auto *tile = qobject_cast<const HomeTileSurface *>(w)) {
            add(tile->content().title);
            add(tile->content().subtitle);
        }
        if (const auto *action = qobject_cast<const ReferenceAction *>(w))
            add(action->options().label);
        if (const auto *footer = qobject_cast<const PlayerIdentityFooter *>(w))
            add(footer->text());
        // The hint is read and not the typed text, which is the user's own and belongs to no
        // language of the program.
        if (const auto *field = qobject_cast<const QLineEdit *>(w))
            add(field->placeholderText());
    }
    return out;
}

// The English texts among what root shows, each with where it was seen.
QStringList englishShown(const QWidget *root, const EnglishTexts &english, const QString &where)
{
    QStringList found;
    // The entry quotes the text as shown and not the sentence it matched, for example: home-fr:
    // "Season 3". That makes it easy to find on the picture.
    for (const QString &text : shownTexts(root))
        if (const std::optional<QString> en = english.englishOf(text))
            found.append(where + QStringLiteral(": \"") + text + u'"');
    // The same text often appears as both a label and an accessible name, and one line in the
    // report is enough.
    found.removeDuplicates();
    return found;
}

// One language written from the left and one from the right. Spanish takes its turn in the tests
// that change the language of a running program.
constexpr AppLanguage shownLanguages[] = {AppLanguage::fr, AppLanguage::ar};

// Works on sentences without any screen: each failure and status line is put into words in the
// window's language and compared with its English wording. The exact sentences at the end pin how
// values and a provider's own words are carried over.
TEST(VisibleTexts, FailureSentencesAndPlayerLinesReadInTheWindowLanguage)
{
    HttpResponse notFound;
    notFound.status = 404;
    HttpResponse refused;
    refused.status = 884;
    HttpResponse teapot;
    teapot.status = 418;
    // Builds a request failure. Without a response it stands for one that never got an answer. The
    // response comes in by value and is moved on, so notFound and the others stay usable
    // afterwards.
    const auto request = [](HttpErrorKind kind, std::optional<HttpResponse> response = std::nullopt) {
        return HttpError(kind, QStringLiteral("http://127.0.0.1/list"), {}, std::move(response));
    };
    // The failures a view turns into a sentence: request failures, the data layer's own sentences,
    // file and format failures.
    std::vector<std::exception_ptr> failures = {
        std::make_exception_ptr(request(HttpErrorKind::ConnectionTimeout)),
        std::make_exception_ptr(request(HttpErrorKind::ReceiveTimeout)),
        std::make_exception_ptr(request(HttpErrorKind::ConnectionError)),
        std::make_exception_ptr(request(HttpErrorKind::BadCertificate)),
        std::make_exception_ptr(request(HttpErrorKind::Cancelled)),
        std::make_exception_ptr(request(HttpErrorKind::Unknown)),
        std::make_exception_ptr(request(HttpErrorKind::BadResponse, notFound)),
        std::make_exception_ptr(request(HttpErrorKind::BadResponse, teapot)),
        std::make_exception_ptr(FileSystemError(QStringLiteral("gone"))),
        std::make_exception_ptr(FormatError(QStringLiteral("bad"))),
    };
    // Runs these kinds through describeNetworkError as well, wrapped in the exception the playlist
    // loader throws. This is another way to a sentence than the bare HttpError above. BadResponse
    // comes without a response here, so it has to be worded with no status at hand.
    for (HttpErrorKind kind : {HttpErrorKind::ConnectionTimeout, HttpErrorKind::ReceiveTimeout, HttpErrorKind::BadResponse,
                               HttpErrorKind::BadCertificate, HttpErrorKind::Cancelled, HttpErrorKind::ConnectionError,
                               HttpErrorKind::Unknown})
        failures.push_back(std::make_exception_ptr(PlaylistLoadException(describeNetworkError(request(kind)))));
    // The same wrapping, this time with an answer whose status is 884, so the wording can draw on
    // that number.
    failures.push_back(std::make_exception_ptr(PlaylistLoadException(describeNetworkError(request(HttpErrorKind::BadResponse, refused)))));
    failures.push_back(std::make_exception_ptr(PlaylistLoadException(describeProviderAnswer(503, {}))));
    // Carries words from the provider inside a translated sentence. The sentence around them has
    // to change with the language while "Permission denied" stays.
    failures.push_back(
        std::make_exception_ptr(PlaylistLoadException(UserMessage(UserSentence::providerResponse884Detail, QStringLiteral("Permission denied")))));

    // The player's status lines as the controller publishes them.
    const QList<PlaybackStatus> playerLines = {
        {AppText::openDetailsAgainOrRefresh},  {AppText::selectAnotherSourceOrRetry}, {AppText::loadingStream},
        {AppText::retryOrChooseAnotherStream}, PlaybackStatus::retryingIn(5),         {AppText::reconnectingLiveStream},
        {AppText::tryAnotherEpisodeOrReload},
    };

    for (AppLanguage language : shownLanguages) {
        SCOPED_TRACE(appLanguageCode(language).toStdString());
        const AppLocalizations &texts = AppLocalizations::forLanguage(language);
        const EnglishTexts english(language);
        for (const std::exception_ptr &failure : failures) {
            // The same failure is put into words twice, once in the window's language and once in
            // English, so the two can be compared directly.
            const QString sentence = userFacingErrorMessage(texts, failure);
            const QString inEnglish = userFacingErrorMessage(AppLocalizations::forLanguage(AppLanguage::en), failure);
            // An empty sentence would differ from the English one and match no English text, so
            // both checks below would pass on it.
            EXPECT_FALSE(sentence.isEmpty()) << inEnglish.toStdString();
            EXPECT_NE(sentence, inEnglish);
            // Goes further than the line before it: the sentence may differ from this failure's
            // English wording and still be some other English text of the program.
            EXPECT_FALSE(english.englishOf(sentence).has_value()) << sentence.toStdString();
        }
        // A status line holds a key and its values, and is put into words only when asked, here
        // through in() for the window and english() for the comparison.
        for (const PlaybackStatus &line : playerLines) {
            const QString shown = line.in(texts);
            EXPECT_NE(shown, line.english());
            EXPECT_FALSE(english.englishOf(shown).has_value()) << shown.toStdString();
        }
    }
    // A sentence with a value keeps the value; a provider's own words stay as they are, and English stays
    // English.
    const AppLocalizations &fr = AppLocalizations::forLanguage(AppLanguage::fr);
    const AppLocalizations &ar = AppLocalizations::forLanguage(AppLanguage::ar);
    // The French row writes the unit after a space, "12 s...", the English one without, "12s...".
    // Only the number is inserted, and the spacing is the table's.
    EXPECT_EQ(PlaybackStatus::retryingIn(12).in(fr), QStringLiteral("Nouvelle tentative dans 12 s..."));
    EXPECT_EQ(PlaybackStatus{AppText::loadingStream}.in(ar), AppLocalizations::rawText(AppText::loadingStream, AppLanguage::ar));
    // The provider's detail is inserted exactly as given, here into the French sentence with its
    // space before the colon.
    EXPECT_EQ(userMessageText(fr, {UserSentence::providerResponse884Detail, QStringLiteral("Compte bloqué")}),
              QStringLiteral("Réponse du fournisseur 884 : Compte bloqué"));
    // The expected text is made from the table row by putting in 403 by hand, so the check
    // survives a new wording and still proves that the status lands in {status}.
    EXPECT_EQ(userMessageText(fr, {UserSentence::playlistServerReturnedStatus, {}, 403}),
              AppLocalizations::rawText(AppText::playlistServerReturnedStatus, AppLanguage::fr).replace(QStringLiteral("{status}"), QStringLiteral("403")));
    // A message made with fromProvider has no row to translate from, so a French window shows the
    // English words unchanged.
    EXPECT_EQ(userMessageText(fr, UserMessage::fromProvider(QStringLiteral("Your account is on hold"))),
              QStringLiteral("Your account is on hold"));
    EXPECT_EQ(PlaybackStatus::retryingIn(12).in(AppLocalizations::forLanguage(AppLanguage::en)), QStringLiteral("Retrying in 12s..."));
    // english() and in() with the English texts have to give the same line.
    EXPECT_EQ(PlaybackStatus::retryingIn(12).english(), QStringLiteral("Retrying in 12s..."));
}

// Reads the strip in two states: with no guide, where it falls back on its own texts, and with a
// programme running and one to follow.
TEST(VisibleTexts, TheProgrammeStripReadsInTheWindowLanguage)
{
    // Instant counts microseconds here: the clock's milliseconds times 1000, and an hour as 3,600
    // seconds times 1,000,000. Leaving out the factor would move the programmes far away from now.
    const Instant now = QDateTime::currentMSecsSinceEpoch() * 1000;
    constexpr Instant hour = 3'600'000'000LL;
    for (AppLanguage language : shownLanguages) {
        SCOPED_TRACE(appLanguageCode(language).toStdString());
        const EnglishTexts english(language);
        QWidget window;
        // The scope is installed before the strip is made, so the strip finds its language from
        // the start.
        AppLocalizationScope::install(&window, language);
        // The window is the parent and deletes the strip at the end of each round.
        auto *strip = new LiveProgrammeProgress(&window);
        window.resize(800, 120);
        window.show();
        for (const QString &line : {strip->nowLine(), strip->currentTitle()})
            EXPECT_FALSE(english.englishOf(line).has_value()) << "without a guide: " << line.toStdString();
        // The first programme began an hour ago and runs for another hour, so it is the current
        // one, and the second starts at the moment the first ends. The titles match no text of the
        // program and can't cause a finding themselves.
        strip->setProgrammes(EpgProgram::create(QStringLiteral("c1"), QStringLiteral("Journal"), now - hour, now + hour),
                             EpgProgram::create(QStringLiteral("c1"), QStringLiteral("Météo"), now + hour, now + 2 * hour));
        for (const QString &line : {strip->nowLine(), strip->nextLine()})
            EXPECT_FALSE(english.englishOf(line).has_value()) << line.toStdString();
        // A check that finds nothing proves little unless it can find something. This line has the
        // form of "NOW · {time}", which differs in French and in Arabic, so it has to be
        // recognised in both.
        EXPECT_TRUE(english.englishOf(QStringLiteral("NOW · 10:00 – 11:00")).has_value()) << "the check itself";
    }
}

// Each test first seeds a store through the fixture's container and then opens the real app on it.
// The helpers add what they read to found, and the test looks at that list at the end.
class VisibleTextsScreens : public RootViewTest {
protected:
    // 2,311 channels (a few with catch-up) and a few films, downloaded, in a selected playlist; `more`
    // adds to the store before the container closes.
    void seedPlaylist(const std::function<void()> &more = {})
    {
        QByteArray text = "#EXTM3U\n";
        for (int i = 0; i < 6; ++i) {
            // Six entries, Film 0 to Film 5, each in the group "Kino" and each with an address
            // ending in .mp4.
            text += QStringLiteral("#EXTINF:-1 group-title=\"Kino\",Film %1 (2008)\n").arg(i).toUtf8();
            text += server.url(QStringLiteral("/movie/%1.mp4").arg(i)).toUtf8() + "\n";
        }
        for (int i = 0; i < 2311; ++i) {
            // Both places marked %1 take i, %2 the group and %3 the catch-up part, which is empty
            // for most channels. Channel 50 becomes c50 in "Canal 2", since 50 % 4 is 2, and has
            // catch-up because 50 % 50 is 0. In all 47 channels have it, from 0 to 2300 in steps
            // of 50.
            text += QStringLiteral("#EXTINF:-1 tvg-id=\"c%1\" group-title=\"Canal %2\"%3,Canal %1\n")
                        .arg(i)
                        .arg(i % 4)
                        .arg(i % 50 == 0 ? QStringLiteral(" catchup=\"default\" catchup-days=\"3\" catchup-source=\"%1\"")
                                               .arg(server.url(QStringLiteral("/replay/{utc}.ts")))
                                         : QString())
                        .toUtf8();
            text += server.url(QStringLiteral("/live/%1.ts").arg(i)).toUtf8() + "\n";
        }
        // The route has to exist before the download below asks the server for the list.
        server.route("GET", "/list.m3u", ScriptedResponse::text(text, 200, "audio/x-mpegurl"));
        // Saved first and selected second, as the selection goes by the name "Salon".
        saveProfile(m3uProfile(QStringLiteral("Salon"), server.url(QStringLiteral("/list.m3u"))));
        select(QStringLiteral("Salon"));
        await(container->read(sourceProfilesRepositoryProvider)->completeOnboarding());
        // Waits for the end of the download, so the channels are stored before the container is
        // closed.
        await(container->read(catalogSyncControllerProvider)->downloadSection(HomeCatalogSection::liveTv));
        // Runs while the container is still open, so the callback can use it and its store.
        if (more)
            more();
        // Everything has to be written by now. The tests open the app after this and work through
        // the app's own container.
        disposeContainer();
        openedStores.clear();
    }

    // Opens the app at 1280 by 720 and returns its home screen once it is visible in the wanted
    // language. The result is null when no home screen turned up in time, so callers assert on it.
    HomeScreen *openHome(AppLanguage language)
    {
        openApp({1280, 720});
        app->container().notifier(preferredLocaleProvider)->setLocale(QLocale(appLanguageCode(language)));
        HomeScreen *home = nullptr;
        // EXPECT and not ASSERT, because a googletest ASSERT can't be used in a function that
        // returns a value.
        EXPECT_TRUE(waitUntil([&] {
            return (home = app->findChild<HomeScreen *>()) && home->isVisible() &&
                   AppLocalizations::of(home).language() == language;
        }));
        return home;
    }

    // Changes the tab through the provider, as the app does, and returns when the shell has
    // followed and the page is drawn. An ASSERT here ends the helper and not the test that called
    // it.
    void showTab(int tab)
    {
        app->container().notifier(shellTabProvider)->select(tab);
        const AppShell *shell = app->findChild<AppShell *>();
        ASSERT_TRUE(shell);
        ASSERT_TRUE(waitUntil([&] { return shell->currentTab() == tab; })) << tab;
        steadyPicture(app); // the page has drawn what it shows
    }

    // Opens a modal route from the page and reads it, then closes it.
    void readDialog(const std::function<void()> &open, const QString &where)
    {
        // The depth is noted before anything opens, so the waits below are relative to it and work
        // from any page.
        const int depth = app->navigator()->depth();
        open();
        ASSERT_TRUE(waitUntil([&] { return app->navigator()->depth() > depth; })) << where.toStdString();
        steadyPicture(app); // the dialog has opened and drawn what it shows
        // Reads the whole app and not just the dialog, so whatever stays visible behind it is
        // checked as well. The member english has to be set for the current language before this
        // is called.
        found += englishShown(app, *english, where);
        saveScreenshot(app, where);
        app->navigator()->pop();
        // Waits until the route has really gone, so the next dialog does not start one level too
        // deep.
        ASSERT_TRUE(waitUntil([&] { return app->navigator()->depth() == depth; })) << where.toStdString();
    }

    // A member, so it goes on serving the stored addresses for as long as the test runs.
    LoopbackServer server;
    // Replaced for each language by the test that uses readDialog, because the texts that may not
    // appear depend on the window's language.
    std::unique_ptr<EnglishTexts> english;
    // Grows over the screens and languages of one test, so a single run lists every place found
    // and does not stop at the first.
    QStringList found;
};

TEST_F(VisibleTextsScreens, EveryScreenReadsInFrenchAndInArabic)
{
    // The store is filled once, and the app is then opened on it three times, once for each
    // language.
    seedPlaylist();
    // English first, for the pictures beside the others (nothing in it counts as a finding).
    for (AppLanguage language : {AppLanguage::en, AppLanguage::fr, AppLanguage::ar}) {
        const QString code = appLanguageCode(language);
        // For English both languages are the same, so this object holds no texts and finds nothing
        // in that round.
        english = std::make_unique<EnglishTexts>(language);
        HomeScreen *home = openHome(language);
        ASSERT_TRUE(home);
        // The subtitle gets its count some time after the screen appears. Looking for the digit 2
        // finds the start of 2,311 whichever thousands separator the language uses.
        ASSERT_TRUE(waitUntil([&] { return home->catalogSubtitle(HomeCatalogSection::liveTv).contains(u"2"); }));
        steadyPicture(app);
        found += englishShown(app, *english, QStringLiteral("home-") + code);
        saveScreenshot(app, QStringLiteral("visible-texts-home-1280x720-") + code);

        // The buttons are found by object name, which does not change with the language.
        // readDialog closes each dialog again, so all four start from the home screen.
        readDialog([&] { app->findChild<ReferenceAction *>(QStringLiteral("home-action-language"))->press(); },
                   QStringLiteral("visible-texts-language-dialog-") + code);
        readDialog([&] { app->findChild<ReferenceAction *>(QStringLiteral("home-action-exit"))->press(); },
                   QStringLiteral("visible-texts-exit-dialog-") + code);
        readDialog([&] { app->findChild<ReferenceAction *>(QStringLiteral("home-action-reload"))->press(); },
                   QStringLiteral("visible-texts-reload-dialog-") + code);
        readDialog([&] { app->findChild<ReferenceAction *>(QStringLiteral("header-search"))->press(); },
                   QStringLiteral("visible-texts-search-") + code);

        // Home is missing because it has been read already. The names are for the pictures and the
        // report and do not appear on screen.
        const std::pair<int, const char *> tabs[] = {
            {ShellTab::liveTv, "live-tv"},     {ShellTab::movies, "movies"},     {ShellTab::series, "series"},
            {ShellTab::favorites, "favorites"}, {ShellTab::settings, "settings"}, {ShellTab::playlists, "playlists"},
        };
        for (const auto &[tab, name] : tabs) {
            showTab(tab);
            // Gives names such as visible-texts-movies-1280x720-fr, used both for the picture and
            // for the place in a finding.
            const QString where = QStringLiteral("visible-texts-%1-1280x720-%2").arg(QLatin1String(name), code);
            found += englishShown(app, *english, where);
            saveScreenshot(app, where);
        }
        // The app is taken down completely, so the next round makes its pages anew in its own
        // language. Changing the language of open pages is the subject of the next test.
        delete app;
        app = nullptr;
        openedStores.clear();
    }
    // The message lists the findings one per line, each with its screen and its text.
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
}

// The language changed while the program runs reaches every page already made at once, as a restart
// would show it: French, then Spanish, then Arabic with the pages open, with no text of a language the
// window had before, and the Live TV panes mirrored in Arabic.
TEST_F(VisibleTextsScreens, AChangeOfLanguageReachesThePagesAlreadyOpen)
{
    // The same store as above, but the app is opened once and stays open to the end.
    seedPlaylist();
    HomeScreen *home = openHome(AppLanguage::fr);
    ASSERT_TRUE(home);
    ASSERT_TRUE(waitUntil([&] { return home->catalogSubtitle(HomeCatalogSection::liveTv).contains(u"2"); }));
    // Home comes last, so that the first walk ends there, and it is read again after each change
    // like the other pages.
    const std::pair<int, const char *> tabs[] = {
        {ShellTab::liveTv, "live-tv"},     {ShellTab::movies, "movies"},     {ShellTab::series, "series"},
        {ShellTab::favorites, "favorites"}, {ShellTab::settings, "settings"}, {ShellTab::playlists, "playlists"},
        {ShellTab::home, "home"},
    };
    // A page has to exist before the change to prove anything, since one made afterwards would
    // take the new language anyway. Nothing is read on this walk.
    for (const auto &[tab, name] : tabs)
        showTab(tab);

    // The language the window had just before the current round.
    AppLanguage before = AppLanguage::fr;
    for (AppLanguage language : {AppLanguage::es, AppLanguage::ar}) {
        const QString code = appLanguageCode(language);
        app->container().notifier(preferredLocaleProvider)->setLocale(QLocale(code));
        ASSERT_TRUE(waitUntil([&] { return AppLocalizations::of(home).language() == language; }));
        // Gathers the languages that may not show through: English, French as the language at the
        // start, and the previous one if that was not French. For Spanish that makes two lists,
        // for Arabic three, with Spanish as the third.
        const std::vector<EnglishTexts> earlier = [&] {
            std::vector<EnglishTexts> out;
            out.emplace_back(language);
            out.emplace_back(language, AppLanguage::fr);
            // In the Spanish round the previous language is French, which is already in the list.
            if (before != AppLanguage::fr)
                out.emplace_back(language, before);
            return out;
        }();
        for (const auto &[tab, name] : tabs) {
            showTab(tab);
            const QString where = QStringLiteral("language-changed-%1-1280x720-%2").arg(QLatin1String(name), code);
            // One page is read against each list in turn, so a leftover French word is found just
            // as an English one is.
            for (const EnglishTexts &texts : earlier)
                found += englishShown(app, texts, where);
            saveScreenshot(app, where);
        }
        // Set after the pages have been read, so Arabic is compared with Spanish and not with
        // itself.
        before = language;
    }
    // A word that two earlier languages share is found by both lists under the same place, and is
    // reported once.
    found.removeDuplicates();
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();

    // Arabic: the Live TV panes run from the right, the categories first.
    showTab(ShellTab::liveTv);
    QWidget *categories = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        // More than one widget may carry this name, so the visible one is taken.
        for (QWidget *w : app->findChildren<QWidget *>(QStringLiteral("live-category-column")))
            if (w->isVisible())
                categories = w;
        return categories != nullptr;
    }));
    // mapTo turns the column's corner into the app's coordinates, which makes it comparable with
    // the app's width.
    const QRect at(categories->mapTo(app, QPoint(0, 0)), categories->size());
    // The left edge is past the middle, so the whole column lies in the right half.
    EXPECT_GT(at.left(), app->width() / 2) << "the categories stand at the right";
}

// The Movies and Series pages made in French, with their discovery lists, Favourites, Recently Watched
// and All in the category column and a list chosen, follow a change to Spanish, then to Arabic, at
// once: every row, the page's title and the list's heading, with the category column at the right in
// Arabic.
TEST_F(VisibleTextsScreens, TheLibraryRowsFollowAChangeOfLanguage)
{
    // A rated catalogue of each kind in the store, two titles of each watched.
    seedPlaylist([&] {
        value(recentMediaItemsProvider);
        for (const MediaItemType type : {MediaItemType::movie, MediaItemType::series}) {
            QList<MediaItem> items;
            for (int i = 0; i < 8; ++i) {
                MediaItem item;
                item.type = type;
                // Movies get m0 to m7 and series s0 to s7, so a title of one kind can't be taken
                // for one of the other.
                item.id = QStringLiteral("%1%2").arg(type == MediaItemType::series ? u"s" : u"m").arg(i);
                item.sourceId = QString::number(i);
                item.title = QStringLiteral("%1 %2").arg(type == MediaItemType::series ? u"Série" : u"Film").arg(i);
                item.category = QStringLiteral("Kino");
                item.year = QString::number(2000 + i);
                // The ratings climb from 6.0 to 7.8, rounded to one decimal. Dividing by 4.0 and
                // not by 4 keeps the fraction, without which there would be just two values, 6 and
                // 7.
                item.rating = QString::number(6 + i / 4.0, 'f', 1);
                item.playbackUrl = server.url(QStringLiteral("/vod/%1.mp4").arg(item.id));
                items.append(item);
            }
            // One call for each kind, with all eight titles, before any of them is recorded as
            // watched.
            await(store()->saveCachedMedia(QStringLiteral("Salon"), type, items));
            // Marks titles 1 and 4 as watched, so Recently Watched has entries for movies and for
            // series.
            for (const int i : {1, 4})
                await(container->notifier(recentMediaItemsProvider)->record(items.at(i)));
        }
    });
    HomeScreen *home = openHome(AppLanguage::fr);
    ASSERT_TRUE(home);
    const QString recently = BuiltInCategories::recentlyWatched;
    // The six rows in the order the column has to list them. They are keys and not labels, so they
    // are the same in each language.
    const QStringList rows = {DiscoveryCategories::topRated, DiscoveryCategories::trending, DiscoveryCategories::suggested,
                              BuiltInCategories::favorites, recently, BuiltInCategories::all};
    struct Page {
        int tab;
        const char *name;
        QString chosen; // the list shown
    };
    // Movies shows a discovery list and Series a built-in one, so both sorts of heading are
    // followed through the change. The suggested list also brings in the check of the genres menu.
    const Page pages[] = {{ShellTab::movies, "movies", DiscoveryCategories::suggested},
                          {ShellTab::series, "series", recently}};
    // The screen is looked up by name each time it is needed, as in media-library-movies.
    const auto screenOf = [&](const Page &page) {
        return app->findChild<MediaLibraryScreen *>(QStringLiteral("media-library-") + QLatin1String(page.name));
    };
    for (const Page &page : pages) {
        showTab(page.tab);
        MediaLibraryScreen *screen = screenOf(page);
        ASSERT_TRUE(screen);
        // Compares the first six keys, in order, and leaves out the categories from the source
        // that come after them. A failure prints the keys that were there.
        ASSERT_TRUE(waitUntil([&] { return screen->categoryKeys().mid(0, rows.size()) == rows; }))
            << screen->categoryKeys().join(u',').toStdString();
        // The list is chosen once, in French. The later rounds don't choose it again, so they also
        // show that the choice outlives a change of language.
        screen->selectCategory(page.chosen);
        ASSERT_TRUE(waitUntil([&] { return screen->selectedCategory() == page.chosen; }));
    }

    // What a row of the category column reads, or why it cannot be read.
    const auto rowText = [](MediaLibraryScreen *screen, const QString &key) -> QString {
        const auto *row = screen->findChild<CategoryListItem *>(QStringLiteral("library-category-") + key);
        // A missing or hidden row comes back as a text of its own, so the comparison fails with
        // the reason in its message instead of following a null pointer.
        if (!row || !row->isVisible())
            return QStringLiteral("(no visible row)");
        return withoutMarks(row->labelText()->text());
    };
    std::vector<AppLanguage> before; // the languages the window had
    for (const AppLanguage language : {AppLanguage::fr, AppLanguage::es, AppLanguage::ar}) {
        const QString code = appLanguageCode(language);
        SCOPED_TRACE(code.toStdString());
        // The first round reads the pages in French as they were made. From the second round on
        // the language is changed first.
        if (!before.empty()) {
            app->container().notifier(preferredLocaleProvider)->setLocale(QLocale(code));
            ASSERT_TRUE(waitUntil([&] { return AppLocalizations::of(home).language() == language; }));
        }
        // Holds English and each language the window has had: one list in the French round, two in
        // the Spanish one and three in the Arabic one.
        std::vector<EnglishTexts> earlier;
        earlier.emplace_back(language);
        for (const AppLanguage had : before)
            earlier.emplace_back(language, had);
        for (const Page &page : pages) {
            SCOPED_TRACE(page.name);
            showTab(page.tab);
            MediaLibraryScreen *screen = screenOf(page);
            // The rows are read from the category column, which has to be on screen for that.
            // Asserting here keeps a narrow layout from failing later as a row of missing labels.
            ASSERT_TRUE(screen && screen->isWideLayout() && screen->categorySidebar()->isVisible());
            // The expected label is asked for through the screen itself. That alone could not
            // notice a screen stuck in its old language, which is why englishShown reads the page
            // again below.
            for (const QString &key : rows)
                EXPECT_EQ(rowText(screen, key), appCategoryLabel(screen, key)) << key.toStdString();
            const QString chosen = appCategoryLabel(screen, page.chosen);
            // The title bar shows the chosen list's label in capitals, while the heading over the
            // results shows it as it is. In Arabic toUpper changes nothing, as the script has no
            // capitals.
            EXPECT_EQ(screen->topBar()->titleLabel()->text(), chosen.toUpper());
            EXPECT_EQ(withoutMarks(screen->resultsPanel()->titleLabel()->text()), chosen);
            // The genres menu is looked for on the page that shows the suggested list, which is
            // Movies.
            if (page.chosen == DiscoveryCategories::suggested) {
                const auto *genres = screen->findChild<KestroCatalogMenuBase *>(QStringLiteral("catalog-genres"));
                ASSERT_TRUE(genres && genres->isVisible());
                EXPECT_EQ(genres->options().label, discoveryLabel(screen, u"genres"));
            }
            const QString where = QStringLiteral("library-language-changed-%1-1280x720-%2").arg(QLatin1String(page.name), code);
            // Reads just this page and not the whole app, so a finding here belongs to the
            // library.
            for (const EnglishTexts &texts : earlier)
                found += englishShown(screen, texts, where);
            saveScreenshot(app, where);
        }
        // Added after the pages have been read, so a language is never among the ones its own
        // round forbids.
        before.push_back(language);
    }
    // The check itself: the labels compared are those of the window's language.
    EXPECT_EQ(discoveryLabel(appLanguageCode(AppLanguage::ar), u"top_rated"), QStringLiteral("الأعلى تقييماً"));
    found.removeDuplicates();
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();

    // Arabic: the category column stands right of the list.
    MediaLibraryScreen *movies = screenOf(pages[0]);
    // The last round ended on Series, so Movies is brought back to the front before its panes are
    // measured.
    showTab(ShellTab::movies);
    // Both positions are taken in the app's coordinates, since the two panes may have different
    // parents and their own x values could not be compared.
    const int sidebarAt = movies->categorySidebar()->mapTo(app, QPoint(0, 0)).x();
    const int resultsAt = movies->resultsPanel()->mapTo(app, QPoint(0, 0)).x();
    EXPECT_GT(sidebarAt, resultsAt) << "the categories stand right of the list";
}

} // namespace
