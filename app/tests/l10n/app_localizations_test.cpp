/*
 * Checks the app's text table and what is built on it: inserted values, language resolution,
 * dates, per-window scopes and the glyphs of the fonts. The table tests go from an English text to
 * its key with keyOf and from a key to one language's row with rawText, so a key and its English
 * text have to lead to each other. The scope tests install a language on a window and read it back
 * from widgets inside that window. The last test paints such a window and finds the title by its
 * pixels, which needs the fonts registered, and the theme and scope installed, before the picture
 * is taken.
 */
#include "core/theme/app_fonts.h"
#include "core/theme/app_theme_context.h"
#include "l10n/app_language.h"
#include "l10n/app_localizations.h"
#include "testing/screenshots.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QEvent>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QSignalSpy>
#include <QWidget>

#include <algorithm>

namespace kestro {
namespace {

// Takes the list by value, so the caller's list keeps its order. Comparing two sorted lists
// compares which placeholders occur and ignores the place each one has in its sentence.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Walks the table by index and holds each row against its English text, which serves as the
// yardstick for placeholders and as the way back to the key.
TEST(AppTextTable, EveryKeyHasFourTextsWithTheSamePlaceholders)
{
    // Adding or removing a row stops the test here until this number is changed with it. It is an
    // ASSERT, so the loop below does not run over a table of unexpected size.
    ASSERT_EQ(appTextCount, 360);
    QStringList englishTexts;
    for (int i = 0; i < appTextCount; ++i) {
        // The cast treats the keys as the numbers 0 to appTextCount - 1, so the enumerators have
        // to run without gaps.
        const auto key = static_cast<AppText>(i);
        const QString en = AppLocalizations::rawText(key, AppLanguage::en);
        englishTexts.append(en);
        // Taken once per key from the English text. Each language in the inner loop is compared
        // with this list.
        const QStringList names = sorted(AppLocalizations::placeholders(en));
        for (AppLanguage language : appLanguages) {
            const QString text = AppLocalizations::rawText(key, language);
            // The checks below compare values that don't say which row they came from, so a
            // failure carries a trace such as "fr: Cancel".
            SCOPED_TRACE((appLanguageCode(language) + QStringLiteral(": ") + en).toStdString());
            // Trimmed first, so a row holding nothing but spaces counts as missing.
            EXPECT_FALSE(text.trimmed().isEmpty());
            // A translation may move {section} behind {error}, but it can't drop, rename or add a
            // placeholder. A misspelt name would never receive its value and would stay on screen
            // in braces.
            EXPECT_EQ(sorted(AppLocalizations::placeholders(text)), names);
            // Numbers are ASCII digits in every language.
            EXPECT_EQ(toAsciiDigits(text), text);
        }
        // The way back from text to key. Were two keys to share an English text, keyOf could
        // return just one of them and the other would fail here.
        EXPECT_EQ(AppLocalizations::keyOf(en), key);
    }
    // A key is its English text: no two keys share one.
    englishTexts.removeDuplicates();
    // Duplicates have been removed from the list by now, so a shared English text makes it shorter
    // than the table.
    EXPECT_EQ(englishTexts.size(), appTextCount);
    // An unknown text gives no key at all, not some default key that a caller could mistake for a
    // hit.
    EXPECT_EQ(AppLocalizations::keyOf(u"Not a key"), std::nullopt);
}

// Pins the exact wording of a sample of rows. A row here names no key: it is found by its English
// text, so rewording the English in the table has to be repeated here.
TEST(AppTextTable, RowsGivenInAllFourLanguages)
{
    // The order of the columns matters, because the rows below fill them by position.
    const struct {
        const char16_t *en, *fr, *es, *ar;
    } rows[] = {
        {u"Cancel", u"Annuler", u"Cancelar", u"إلغاء"},
        {u"Downloading {section}...", u"Téléchargement de {section}...", u"Descargando {section}...", u"جار تنزيل {section}..."},
        {u"Live TV", u"TV en direct", u"TV en vivo", u"البث المباشر"},
        {u"Movies", u"Films", u"Películas", u"الأفلام"},
        {u"Search {label}", u"Rechercher {label}", u"Buscar {label}", u"بحث في {label}"},
        {u"Series", u"Séries", u"Series", u"المسلسلات"},
        {u"This saves the {section} catalog on this device so it stays available the next times you open it.", u"Cela enregistre le catalogue {section} sur cet appareil pour qu'il reste disponible aux prochaines ouvertures.", u"Esto guarda el catálogo {section} en este dispositivo para que esté disponible las próximas veces.", u"يحفظ هذا كتالوج {section} على هذا الجهاز ليبقى متاحا عند فتحه لاحقا."},
        {u"Expires On", u"Expire le", u"Vence el", u"ينتهي في"},
        {u"Loading...", u"Chargement...", u"Cargando...", u"جار التحميل..."},
        {u"A saved {section} catalog already exists, but it is more than one week old.", u"Un catalogue {section} enregistré existe déjà, mais il date de plus d'une semaine.", u"Ya existe un catálogo {section} guardado, pero tiene más de una semana.", u"يوجد كتالوج {section} محفوظ، لكنه أقدم من أسبوع."},
        {u"Download {section}?", u"Télécharger {section} ?", u"¿Descargar {section}?", u"تنزيل {section}؟"},
        {u"Failed to download {section}: {error}", u"Échec du téléchargement de {section} : {error}", u"No se pudo descargar {section}: {error}", u"فشل تنزيل {section}: {error}"},
        {u"Failed to update {section}: {error}", u"Échec de la mise à jour de {section} : {error}", u"No se pudo actualizar {section}: {error}", u"فشل تحديث {section}: {error}"},
        {u"No {section} content was returned for this playlist.", u"Aucun contenu {section} n'a été retourné pour cette playlist.", u"No se devolvió contenido {section} para esta lista.", u"لم يتم إرجاع محتوى {section} لهذه القائمة."},
        {u"Update {section}?", u"Mettre à jour {section} ?", u"¿Actualizar {section}?", u"تحديث {section}؟"},
        {u"Updating {section}...", u"Mise à jour de {section}...", u"Actualizando {section}...", u"جار تحديث {section}..."},
        {u"{section} is ready.", u"{section} est prêt.", u"{section} está listo.", u"{section} جاهز."},
        {u"{section} updated.", u"{section} mis à jour.", u"{section} actualizado.", u"تم تحديث {section}."},
        {u"Delete {name}?", u"Supprimer {name} ?", u"¿Eliminar {name}?", u"حذف {name}؟"},
        {u"Your playlists  -  {count}", u"Vos listes · {count}", u"Tus listas · {count}", u"قوائمك · {count}"},
        {u"{count} channels in this category", u"{count} chaînes dans cette catégorie", u"{count} canales en esta categoría", u"{count} قنوات في هذا التصنيف"},
        {u"{days} days · {group}", u"{days} jours · {group}", u"{days} días · {group}", u"{days} أيام · {group}"},
        {u"{count} favorite channels", u"{count} chaînes favorites", u"{count} canales favoritos", u"{count} قنوات مفضلة"},
        {u"{count} matching channels", u"{count} chaînes correspondantes", u"{count} canales coincidentes", u"{count} قنوات مطابقة"},
        {u"{count} matching channels in this category", u"{count} chaînes correspondantes dans cette catégorie", u"{count} canales coincidentes en esta categoría", u"{count} قنوات مطابقة في هذا التصنيف"},
        {u"{minutes} min · Replay", u"{minutes} min · Replay", u"{minutes} min · Repetición", u"{minutes} دقيقة · إعادة مشاهدة"},
        {u"Choose version: {title}", u"Choisir une version : {title}", u"Elegir versión: {title}", u"اختر النسخة: {title}"},
        {u"Download {section} first", u"Téléchargez d'abord {section}", u"Descarga {section} primero", u"نزّل {section} أولا"},
        {u"No {section} found", u"Aucun {section} trouvé", u"No se encontró {section}", u"لم يتم العثور على {section}"},
        {u"Season {number}", u"Saison {number}", u"Temporada {number}", u"الموسم {number}"},
        {u"This source either does not expose {section} data or the saved catalog is currently empty.", u"Cette source n'expose pas de données {section} ou le catalogue enregistré est vide.", u"Esta fuente no expone datos {section} o el catálogo guardado está vacío.", u"هذا المصدر لا يوفر بيانات {section} أو أن الكتالوج المحفوظ فارغ."},
        {u"{section} Categories", u"Catégories {section}", u"Categorías de {section}", u"تصنيفات {section}"},
        {u"{count} Eps", u"{count} ep.", u"{count} eps", u"{count} حلقة"},
        {u"{section} unavailable", u"{section} indisponible", u"{section} no disponible", u"{section} غير متاح"},
        {u"Audio {track}", u"Audio {track}", u"Audio {track}", u"الصوت {track}"},
        {u"Subtitle {track}", u"Sous-titre {track}", u"Subtítulo {track}", u"الترجمة {track}"},
        {u"Arabic", u"Arabe", u"Árabe", u"العربية"},
        {u"Default", u"Par défaut", u"Predeterminado", u"افتراضي"},
        {u"OK", u"OK", u"OK", u"موافق"},
        {u"{count} entries", u"{count} entrées", u"{count} entradas", u"{count} عناصر"},
        {u"{size}px subtitles", u"Sous-titres {size}px", u"Subtítulos {size}px", u"ترجمة {size}px"},
    };
    for (const auto &row : rows) {
        const QString en = QString::fromUtf16(row.en);
        const std::optional<AppText> key = AppLocalizations::keyOf(en);
        // Stops before the key is dereferenced below, and prints the English text that was not
        // found.
        ASSERT_TRUE(key.has_value()) << en.toStdString();
        // rawText returns the row before any value is put in, which is why the expected texts
        // still hold {section} and the other placeholders.
        EXPECT_EQ(AppLocalizations::rawText(*key, AppLanguage::fr), QString::fromUtf16(row.fr)) << en.toStdString();
        EXPECT_EQ(AppLocalizations::rawText(*key, AppLanguage::es), QString::fromUtf16(row.es)) << en.toStdString();
        EXPECT_EQ(AppLocalizations::rawText(*key, AppLanguage::ar), QString::fromUtf16(row.ar)) << en.toStdString();
    }
}

// Covers how text() fills a sentence: values are matched by name, and whether a label keeps its
// capitals depends on the sentence it goes into.
TEST(AppLocalizations, InsertedValues)
{
    const AppLocalizations &en = AppLocalizations::forLanguage(AppLanguage::en);
    const AppLocalizations &fr = AppLocalizations::forLanguage(AppLanguage::fr);
    const AppLocalizations &es = AppLocalizations::forLanguage(AppLanguage::es);
    const AppLocalizations &ar = AppLocalizations::forLanguage(AppLanguage::ar);

    // The opening question mark belongs to the Spanish row, while the value supplies "Casa" alone.
    // Punctuation and spacing around a value come from the table, as with the space before the
    // French question mark below.
    EXPECT_EQ(es.text(AppText::deleteNameQuestion, {{u"name", u"Casa"}}), u"¿Eliminar Casa?");
    EXPECT_EQ(fr.text(AppText::deleteNameQuestion, {{u"name", u"Maison"}}), u"Supprimer Maison ?");
    // Section 1 is Movies, 0 is Live TV and 2 is Series, as the expected texts here show. This
    // sentence keeps the label's capital letter.
    EXPECT_EQ(en.text(AppText::failedToUpdateSectionError, {{u"section", en.sectionLabel(1)}, {u"error", u"Boom."}}),
              u"Failed to update Movies: Boom.");
    // The values are given in the opposite order to the sentence, error before section, and still
    // land in the right places.
    EXPECT_EQ(fr.text(AppText::failedToDownloadSectionError, {{u"error", u"x"}, {u"section", fr.sectionLabel(2)}}),
              u"Échec du téléchargement de Séries : x");
    // No plural rules: 1 still takes the plural text; counts stay ASCII in Arabic.
    EXPECT_EQ(en.text(AppText::countFavoriteChannels, {{u"count", 1}}), u"1 favorite channels");
    // 1234 goes in without a thousands separator and in ASCII digits, even though the sentence
    // around it is Arabic.
    EXPECT_EQ(ar.text(AppText::countChannelsInThisCategory, {{u"count", 1234}}), u"1234 قنوات في هذا التصنيف");
    // Two values in one Arabic sentence: the number takes the place of {days}, and the Latin word
    // "News" stays as it was given.
    EXPECT_EQ(ar.text(AppText::daysDaysGroup, {{u"days", 7}, {u"group", u"News"}}), u"7 أيام · News");
    // The section label is inserted lower-cased where the sentence needs it.
    EXPECT_EQ(en.text(AppText::noSectionFound, {{u"section", en.sectionLabel(1)}}), u"No movies found");
    // The whole label is lower-cased, not just its first letter: "TV en direct" becomes "tv en
    // direct". The next check puts the English label of the same section into another sentence,
    // where it keeps its capitals.
    EXPECT_EQ(fr.text(AppText::downloadSectionFirst, {{u"section", fr.sectionLabel(0)}}),
              u"Téléchargez d'abord tv en direct");
    EXPECT_EQ(en.text(AppText::downloadingSection, {{u"section", en.sectionLabel(0)}}), u"Downloading Live TV...");
    // An inserted value is never read for placeholders; a value not given stays as written.
    EXPECT_EQ(en.text(AppText::deleteNameQuestion, {{u"name", u"{name} {count}"}}), u"Delete {name} {count}?");
    // An empty list of values and no list at all behave alike: the placeholder stays visible and
    // nothing fails.
    EXPECT_EQ(en.text(AppText::seasonNumber, {}), u"Season {number}");
    EXPECT_EQ(en.text(AppText::seasonNumber), u"Season {number}");
}

// Separates the name of a locale from the texts it serves. The first half uses a subclass that
// changes nothing but the name, the second half the four objects that forLanguage hands out.
TEST(AppLocalizations, TextsFollowTheConcreteClass)
{
    // Claims the name "de" and overrides nothing else, so whatever it answers beyond the name is
    // inherited.
    struct OtherLocalizations : AppLocalizations {
        QString localeName() const override { return QStringLiteral("de"); }
    };
    const OtherLocalizations other;
    // What is inherited is Arabic: language, texts and direction all follow the base class and
    // none is derived from "de". A new subclass that overrides too little would therefore show
    // Arabic texts.
    EXPECT_EQ(other.language(), AppLanguage::ar);
    EXPECT_EQ(other.text(AppText::cancel), u"إلغاء");
    EXPECT_EQ(other.layoutDirection(), Qt::RightToLeft);

    const struct {
        AppLanguage language;
        const char16_t *name, *cancel;
    } cases[] = {{AppLanguage::en, u"en", u"Cancel"}, {AppLanguage::fr, u"fr", u"Annuler"},
                 {AppLanguage::es, u"es", u"Cancelar"}, {AppLanguage::ar, u"ar", u"إلغاء"}};
    // Each object has to agree with itself: the language asked for, its short code and its text
    // for the same key.
    for (const auto &c : cases) {
        const AppLocalizations &l = AppLocalizations::forLanguage(c.language);
        EXPECT_EQ(l.language(), c.language);
        EXPECT_EQ(l.localeName(), QString::fromUtf16(c.name));
        EXPECT_EQ(l.text(AppText::cancel), QString::fromUtf16(c.cancel));
    }
}

// The order of the rule: a preferred language decides when it is given and not empty, and an
// unsupported one leads to English without asking the system. With no preference the system locale
// decides, and an unsupported system locale also leads to English.
TEST(AppLanguage, Resolution)
{
    const struct {
        // No value and an empty string are kept apart here, although the cases expect both to fall
        // back on the system locale.
        std::optional<QString> preferred;
        const char *system;
        AppLanguage expected;
    } cases[] = {
        {std::nullopt, "de_DE", AppLanguage::en},
        {std::nullopt, "ar_EG", AppLanguage::ar},
        {std::nullopt, "fr_CA", AppLanguage::fr},
        {std::nullopt, "es_MX", AppLanguage::es},
        {std::nullopt, "C", AppLanguage::en},
        {QStringLiteral("es"), "fr_FR", AppLanguage::es},      // the preferred language wins
        {QStringLiteral(""), "fr_FR", AppLanguage::fr},        // cleared: the system rule again
        {QStringLiteral("ar-SA"), "en_US", AppLanguage::ar},
        {QStringLiteral("FR"), "en_US", AppLanguage::fr},
        {QStringLiteral("de"), "fr_FR", AppLanguage::en},      // asked for but unsupported
        {QStringLiteral("iw"), "fr_FR", AppLanguage::en},      // deprecated Hebrew code
        {QStringLiteral("in_ID"), "ar_EG", AppLanguage::en},   // deprecated Indonesian code
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolveAppLanguage(c.preferred, QLocale(QString::fromLatin1(c.system))), c.expected)
            << c.preferred.value_or(QStringLiteral("<none>")).toStdString() << " / " << c.system;

    // The floating window takes the language handed over in its arguments, English without one.
    EXPECT_EQ(resolveFloatingWindowLanguage(std::nullopt), AppLanguage::en);
    EXPECT_EQ(resolveFloatingWindowLanguage(QStringLiteral("ar")), AppLanguage::ar);
    // An empty code gives English here, whereas resolveAppLanguage would go on to the system
    // locale. The floating window's rule does not look at the system at all.
    EXPECT_EQ(resolveFloatingWindowLanguage(QStringLiteral("")), AppLanguage::en);
    EXPECT_EQ(resolveFloatingWindowLanguage(QStringLiteral("de")), AppLanguage::en);

    // What follows the language part is ignored, be it a numeric region after an underscore or a
    // script after an at sign.
    EXPECT_EQ(appLanguageFromCode(u"es_419"), AppLanguage::es);
    EXPECT_EQ(appLanguageFromCode(u"ar@latn"), AppLanguage::ar);
    // The language part has to match as a whole. "eng" begins with "en" but is not taken for
    // English.
    EXPECT_EQ(appLanguageFromCode(u"eng"), std::nullopt);
    EXPECT_EQ(appLanguageFromCode(u""), std::nullopt);
}

// The four letters passed to pickKitText show which argument was picked, in the order English,
// French, Spanish, Arabic. An unsupported or empty code picks the English one.
TEST(AppLanguage, KitTextsAndDates)
{
    const struct {
        const char16_t *code, *expected;
    } cases[] = {{u"fr", u"F"}, {u"es", u"S"}, {u"ar", u"A"}, {u"en", u"E"}, {u"de", u"E"}, {u"", u"E"}};
    for (const auto &c : cases)
        EXPECT_EQ(pickKitText(QStringView(c.code), "E", "F", "S", "A"), QString::fromUtf16(c.expected));

    // A day and a month of one digit each, so a pattern with a single d has to give "5" and not
    // "05".
    const QDate date(2026, 3, 5);
    // The long form comes from Qt's locale data, so the checks look for the year in ASCII digits
    // and the Arabic month name and leave the rest of the wording open.
    const QString arabic = AppLocalizations::forLanguage(AppLanguage::ar).formatDate(date, QLocale::LongFormat);
    EXPECT_TRUE(arabic.contains(u"2026")) << arabic.toStdString();
    EXPECT_TRUE(arabic.contains(u"مارس")) << arabic.toStdString();
    EXPECT_EQ(AppLocalizations::forLanguage(AppLanguage::fr).formatDate(date, QStringLiteral("d MMMM yyyy")),
              u"5 mars 2026");
    // Either clock will do, 9:05 or 21:05, as long as the digits are ASCII.
    const QString time = AppLocalizations::forLanguage(AppLanguage::ar).formatTime(QTime(21, 5));
    EXPECT_TRUE(time.contains(u"9:05") || time.contains(u"21:05")) << time.toStdString();
    // Two sets of digits are converted, the Arabic-Indic ones and the Persian ones after the
    // space. The space itself passes through.
    EXPECT_EQ(toAsciiDigits(QStringLiteral("٠١٢٣٤٥٦٧٨٩ ۰۹")), u"0123456789 09");
}

// Counts the events by which Qt tells a child that its window's locale or direction has changed.
struct LocaleWatcher : QWidget {
    using QWidget::QWidget;
    int localeChanges = 0;
    int directionChanges = 0;
    void changeEvent(QEvent *e) override
    {
        if (e->type() == QEvent::LocaleChange)
            ++localeChanges;
        if (e->type() == QEvent::LayoutDirectionChange)
            ++directionChanges;
        // The base class still has to see the event, since QWidget does its own updating there.
        QWidget::changeEvent(e);
    }
};

// Two windows with different languages live side by side, with a third that has no scope. One of
// them then changes language while the other must not notice.
TEST(AppLocalizationScope, WindowsKeepTheirOwnLanguage)
{
    QWidget french, arabic, bare;
    AppLocalizationScope::install(&french, AppLanguage::fr);
    // The returned scope is kept because its signal is watched further down.
    AppLocalizationScope *arabicScope = AppLocalizationScope::install(&arabic, AppLanguage::ar);
    // The children are declared after their windows and so are destroyed first. In the other order
    // a window would try to delete a child that lives on the stack.
    QWidget inFrench(&french);
    LocaleWatcher inArabic(&arabic);
    // Two levels below the window, to show that the scope is found through the parents and not
    // just from a direct child.
    QWidget deeper(&inArabic);

    EXPECT_EQ(appText(&inFrench, AppText::cancel), u"Annuler");
    EXPECT_EQ(appText(&deeper, AppText::cancel), u"إلغاء");
    EXPECT_EQ(inFrench.layoutDirection(), Qt::LeftToRight);
    EXPECT_EQ(deeper.layoutDirection(), Qt::RightToLeft);
    EXPECT_TRUE(arabic.isRightToLeft());
    // The scope also sets Qt's own locale, which children inherit, so code that asks
    // QWidget::locale() gets Arabic as well.
    EXPECT_EQ(deeper.locale().language(), QLocale::Arabic);
    // Outside any window scope the system rule applies.
    EXPECT_EQ(AppLocalizations::of(&bare).language(), resolveAppLanguage(std::nullopt));

    // A language change applies at once, announced to the children.
    QSignalSpy changed(arabicScope, &AppLocalizationScope::languageChanged);
    // A second install on the same window changes the scope already there. The signal watched on
    // arabicScope could not fire if a new scope took its place.
    AppLocalizationScope::install(&arabic, AppLanguage::es);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(appText(&deeper, AppText::cancel), u"Cancelar");
    EXPECT_EQ(deeper.layoutDirection(), Qt::LeftToRight);
    // At least one of each is enough, since the number of events Qt sends is not part of the rule.
    // The direction event is due because Arabic to Spanish turns the window from right-to-left to
    // left-to-right.
    EXPECT_GE(inArabic.localeChanges, 1);
    EXPECT_GE(inArabic.directionChanges, 1);
    EXPECT_EQ(appText(&inFrench, AppText::cancel), u"Annuler");
    // Installing the language a window already has is silent: the count stays at 1.
    AppLocalizationScope::install(&arabic, AppLanguage::es);
    EXPECT_EQ(changed.count(), 1);
}

// Every character of every text is in one of the shipped fonts, so nothing draws as a missing-glyph box.
TEST(AppTextTable, EveryTextIsDrawableWithTheShippedFonts)
{
    ASSERT_TRUE(AppFonts::registerFrom(QStringLiteral(KESTRO_TEST_ASSETS_DIR)));
    const QString fonts = QDir(QStringLiteral(KESTRO_TEST_ASSETS_DIR)).filePath(QStringLiteral("fonts"));
    // The fonts are read straight from their files, because text drawn the usual way may borrow a
    // glyph from a system font and hide that the shipped one lacks it.
    const QRawFont inter(fonts + QStringLiteral("/Inter-Regular.otf"), 16);
    const QRawFont interHeavy(fonts + QStringLiteral("/Inter-Black.otf"), 16);
    const QRawFont arabic(fonts + QStringLiteral("/NotoSansArabic-Regular.ttf"), 16);
    const QRawFont arabicBold(fonts + QStringLiteral("/NotoSansArabic-Bold.ttf"), 16);
    ASSERT_TRUE(inter.isValid() && interHeavy.isValid() && arabic.isValid() && arabicBold.isValid());

    for (int i = 0; i < appTextCount; ++i) {
        for (AppLanguage language : appLanguages) {
            const QString text = AppLocalizations::rawText(static_cast<AppText>(i), language);
            // toUcs4 yields whole code points, so a character that takes two UTF-16 units is
            // looked up once and not as two halves.
            for (const uint c : text.toUcs4()) {
                // White space draws nothing, so a font need not have a glyph for it.
                if (QChar::isSpace(c))
                    continue;
                // A character may come from either family, but the regular and the heavy cut must
                // each have it, or a bold title could show a box where body text does not.
                const bool regular = inter.supportsCharacter(c) || arabic.supportsCharacter(c);
                const bool bold = interHeavy.supportsCharacter(c) || arabicBold.supportsCharacter(c);
                EXPECT_TRUE(regular && bold) << "U+" << std::hex << c << " in " << text.toStdString();
            }
        }
    }

    // The Arabic font maps a whole Arabic sentence, no character to the missing glyph.
    const QString sample = AppLocalizations::rawText(AppText::additionalDetailsAreUnavailableRightNow, AppLanguage::ar);
    const QList<quint32> glyphs = arabic.glyphIndexesForString(sample);
    // Glyph index 0 is the missing glyph in OpenType fonts. This sentence has to manage with the
    // Arabic font alone, spaces and punctuation included.
    EXPECT_TRUE(std::none_of(glyphs.begin(), glyphs.end(), [](quint32 g) { return g == 0; }));
}

// A window in Arabic painted with the theme's fonts, kept as a picture for review when asked for.
TEST(AppLocalizationScope, ArabicWindowIsRightToLeftOnScreen)
{
    ASSERT_TRUE(AppFonts::registerFrom(QStringLiteral(KESTRO_TEST_ASSETS_DIR)));
    // A window that paints five lines the way a page would, taking theme, texts and direction from
    // the contexts installed on it.
    struct Sample : QWidget {
        using QWidget::QWidget;
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            const AppTheme theme = AppThemeContext::of(this);
            p.fillRect(rect(), theme.pageBackground);
            const AppLocalizations &l = AppLocalizations::of(this);
            // One side is worked out for the whole window, so each line starts at the same edge
            // whatever characters it holds.
            const Qt::Alignment side = isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft;
            int y = 16;
            // Draws one line and moves y down by the line height plus 8, so the calls below stack
            // up in the order they are written.
            const auto line = [&](const AppTextStyle &style, const QString &text, const QColor &color) {
                p.setFont(style.font());
                p.setPen(color);
                const int h = int(style.lineHeightPixels()) + 8;
                p.drawText(QRect(16, y, width() - 32, h), int(side | Qt::AlignVCenter), text);
                y += h;
            };
            // This has to stay the first line: the pixel scan below takes what it finds near the
            // top for the title.
            line(theme.text.headlineMedium, l.text(AppText::liveTV), theme.tokens.textPrimary);
            line(theme.text.titleLarge, l.text(AppText::downloadingSection, {{u"section", l.sectionLabel(1)}}),
                 theme.tokens.accent);
            line(theme.text.bodyLarge, l.text(AppText::countMatchingChannelsInThisCategory, {{u"count", 42}}),
                 theme.tokens.textSecondary);
            line(theme.text.bodyMedium, l.text(AppText::additionalDetailsAreUnavailableRightNow), theme.tokens.textMuted);
            line(theme.text.bodyMedium, l.text(AppText::thisSavesTheSectionCatalogOn, {{u"section", l.sectionLabel(2)}}),
                 theme.tokens.textMuted);
        }
    };
    for (AppLanguage language : {AppLanguage::en, AppLanguage::ar}) {
        Sample window;
        window.resize(900, 260);
        // Theme and scope go in before the window is grabbed, since paintEvent reads both of them
        // while it draws.
        AppThemeContext::install(&window);
        AppLocalizationScope::install(&window, language);
        EXPECT_EQ(window.isRightToLeft(), language == AppLanguage::ar);
        // grab() renders the widget into a pixmap without the window having been shown.
        const QImage shot = window.grab().toImage();
        ASSERT_FALSE(shot.isNull());

        // The title's ink sits at the window's start side: right for Arabic, left for English.
        int firstInk = shot.width(), lastInk = -1;
        // The scan counts any pixel of another colour as ink, so the installed theme has to paint
        // this same dark background. The mask 0xFFFFFF leaves alpha out of the comparison.
        const QRgb background = AppTheme::dark().pageBackground.rgb();
        for (int y = 16; y < 70; ++y)
            for (int x = 0; x < shot.width(); ++x)
                if ((shot.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) {
                    // firstInk starts at the picture's width and lastInk at -1, so the first pixel
                    // found replaces both.
                    firstInk = std::min(firstInk, x);
                    lastInk = std::max(lastInk, x);
                }
        // If nothing was drawn, lastInk is still -1 and the test stops here. Without this the
        // English check would pass on a blank picture.
        ASSERT_GE(lastInk, 0);
        // The title has to lie wholly in one half: in Arabic its leftmost pixel is past the
        // middle, in English its rightmost pixel is before it.
        if (language == AppLanguage::ar)
            EXPECT_GT(firstInk, shot.width() / 2);
        else
            EXPECT_LT(lastInk, shot.width() / 2);

        // The code goes into the name, giving texts_en and texts_ar, so one picture does not
        // replace the other.
        testing::saveScreenshot(shot, QStringLiteral("texts_%1").arg(appLanguageCode(language)));
    }
}

} // namespace
} // namespace kestro
