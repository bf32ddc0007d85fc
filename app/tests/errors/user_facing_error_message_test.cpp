/*
 * Checks the sentence a user reads for a failure, from request errors and provider replies to
 * local files, the store and SQLite. Small helpers build a response with a text, JSON or byte
 * body, badResponse wraps it in an HttpError, and messageFor gives the English sentence to
 * compare. The tables go from the simplest case to the mixed ones: the kind of failure, then the
 * status, then a provider message in the body that wins over the status. Later tests repeat the
 * check in French, Spanish and Arabic, and the last one takes its failures from real requests to a
 * loopback server.
 */
#include "errors/user_facing_error_message.h"

#include "core/database/sqlite_error.h"
#include "core/network/http_client.h"
#include "core/network/http_error.h"
#include "features/playlists/data/playlist_load_exception.h"
#include "l10n/app_localizations.h"
#include "ports/errors.h"
#include "ports/secure_key_value_store.h"
#include "testing/await.h"
#include "testing/loopback_server.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <cerrno>
#include <filesystem>

namespace kestro {
namespace {

// Expected whenever the provider's body says that the subscription, account or playlist has
// expired. The provider's own wording is replaced by this sentence.
const QString expiredSentence =
    QStringLiteral("This playlist subscription has expired. Please contact your provider to renew it.");
// Stands for suspended, banned and disabled alike.
const QString unavailableSentence =
    QStringLiteral("This playlist account is unavailable. Please check its status with your provider.");
// The sentence of a bare 401 or 403. In the body tests it therefore shows that the body was passed
// over and the status decided.
const QString unverifiedSentence =
    QStringLiteral("The playlist account could not be verified. Please check the account status in your panel.");
// What is left for an error with no sentence of its own, or one whose text is too technical to
// show.
const QString fallbackEnglish = QStringLiteral("Additional details are unavailable right now.");

const AppLocalizations &english()
{
    return AppLocalizations::forLanguage(AppLanguage::en);
}

// Takes the error by reference to its base class. Passed by value it would be sliced, and the type
// that selects the sentence would be lost.
QString messageFor(const std::exception &error)
{
    return userFacingErrorMessage(english(), error);
}

// Fills both the decoded text and the raw bytes with the same content, so the result does not
// depend on which of the two is read.
HttpResponse textBody(int status, const QString &text)
{
    HttpResponse r;
    r.status = status;
    r.kind = HttpBodyKind::Text;
    r.text = text;
    r.bytes = text.toUtf8();
    return r;
}

// A body that is neither an object nor an array ends up as an empty array, because array() on such
// a document gives an empty one. A typing mistake in a row would therefore look like a body
// without a message.
HttpResponse jsonBody(int status, const QByteArray &json)
{
    HttpResponse r;
    r.status = status;
    r.kind = HttpBodyKind::Json;
    const QJsonDocument document = QJsonDocument::fromJson(json);
    r.json = document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
    r.bytes = json;
    return r;
}

// Leaves text and json empty, so a message can be found only by decoding the bytes.
HttpResponse byteBody(int status, const QByteArray &bytes)
{
    HttpResponse r;
    r.status = status;
    r.kind = HttpBodyKind::Bytes;
    r.bytes = bytes;
    return r;
}

// The response is taken by value and moved into the error. The rows of the tables stay intact
// because they are copied on the way in.
HttpError badResponse(HttpResponse response)
{
    return HttpError(HttpErrorKind::BadResponse, QStringLiteral("http://127.0.0.1/x"), {}, std::move(response));
}

TEST(UserFacingErrorMessage, RequestFailuresByKind)
{
    // SendTimeout and Unknown share the general request sentence. BadResponse is built here
    // without a response, so it has no status to refine it and gives the same sentence as status 0
    // in the next test.
    const struct {
        HttpErrorKind kind;
        const char *expected;
    } cases[] = {
        {HttpErrorKind::ConnectionTimeout, "Connection timed out. Please check your internet connection and try again."},
        {HttpErrorKind::ReceiveTimeout, "The provider took too long to respond. Please try again."},
        {HttpErrorKind::ConnectionError, "The provider could not be reached. Please check your connection and try again."},
        {HttpErrorKind::BadCertificate, "The provider returned an invalid certificate."},
        {HttpErrorKind::Cancelled, "The request was cancelled."},
        {HttpErrorKind::SendTimeout, "Could not complete the request. Please try again."},
        {HttpErrorKind::Unknown, "Could not complete the request. Please try again."},
        {HttpErrorKind::BadResponse, "The provider returned an invalid response."},
    };
    // Each error also carries an address and a detail text. Comparing the whole sentence shows
    // that neither of them reaches the user.
    for (const auto &c : cases)
        EXPECT_EQ(messageFor(HttpError(c.kind, QStringLiteral("http://h/p"), QStringLiteral("detail"))),
                  QString::fromLatin1(c.expected))
            << httpErrorKindName(c.kind).toStdString();
}

TEST(UserFacingErrorMessage, BadResponsesByStatus)
{
    // Statuses with a meaning of their own sit beside neighbours that have none: 400, 499 and 302
    // get the general sentence. 884 is not a standard status, yet it reads as a server failure
    // like 500 and 503.
    const struct {
        int status;
        const char *expected;
    } cases[] = {
        {0, "The provider returned an invalid response."},
        {400, "The provider could not complete this request. Please try again."},
        {401, "The playlist account could not be verified. Please check the account status in your panel."},
        {403, "The playlist account could not be verified. Please check the account status in your panel."},
        {404, "The requested item is no longer available from the provider."},
        {408, "The provider is busy right now. Please wait a moment and try again."},
        {429, "The provider is busy right now. Please wait a moment and try again."},
        {451, "This content is not available from the provider for this request."},
        {499, "The provider could not complete this request. Please try again."},
        {302, "The provider could not complete this request. Please try again."},
        {500, "The provider server is temporarily unavailable. Please try again later."},
        {503, "The provider server is temporarily unavailable. Please try again later."},
        {884, "The provider server is temporarily unavailable. Please try again later."},
    };
    for (const auto &c : cases) {
        // Only the status is set, so no body can take part in the choice.
        HttpResponse response;
        response.status = c.status;
        EXPECT_EQ(messageFor(badResponse(response)), QString::fromLatin1(c.expected)) << c.status;
    }
}

TEST(UserFacingErrorMessage, ProviderMessagesInTheBody)
{
    // 29 characters, 200 spaces and a full stop make 230, above the limit of 220. The full stop
    // matters: without it trimming would cut the text back to 29 characters and it would be read.
    const QString longExpired = QStringLiteral("Your subscription has expired") + QString(200, u' ') + u'.';
    // Most rows use status 401, whose own sentence is neither the expired nor the unavailable one,
    // so the result tells whether the body or the status was used.
    const struct {
        const char *name;
        HttpResponse response;
        QString expected;
    } cases[] = {
        // The body wins over the status.
        {"json expired on 401", jsonBody(401, R"({"message":"Account expired"})"), expiredSentence},
        {"json other text on 401", jsonBody(401, R"({"message":"Invalid credentials"})"), unverifiedSentence},
        {"plain text expired", textBody(500, QStringLiteral("Your subscription has expired")), expiredSentence},
        {"plain text suspended", textBody(403, QStringLiteral("Your account is suspended.")), unavailableSentence},
        {"capital EXPIRED", textBody(404, QStringLiteral("  EXPIRED \n")), expiredSentence},
        {"playlist banned", textBody(400, QStringLiteral("Playlist banned by admin")), unavailableSentence},
        {"account is disabled", textBody(400, QStringLiteral("account is disabled")), unavailableSentence},
        // The raw text itself is never shown.
        {"other text", textBody(404, QStringLiteral("Not here")),
         QStringLiteral("The requested item is no longer available from the provider.")},
        // An address makes a value technical; the next key is tried.
        {"message with address",
         jsonBody(401, R"({"message":"account expired, see https://panel.example/renew","error":"account suspended"})"),
         unavailableSentence},
        {"markup", textBody(401, QStringLiteral("<b>Account expired</b>")), unverifiedSentence},
        {"stack trace", textBody(401, QStringLiteral("Account expired StackTrace: at x")), unverifiedSentence},
        {"exception text", textBody(401, QStringLiteral("Exception: account expired")), unverifiedSentence},
        // Only text values are read; keys in order.
        {"non-text values skipped", jsonBody(401, R"({"message":5,"error":{"x":1},"detail":"subscription expired"})"),
         expiredSentence},
        {"status key", jsonBody(401, R"({"status":"Account Disabled"})"), unavailableSentence},
        {"json list body", jsonBody(401, R"(["account expired"])"), unverifiedSentence},
        {"json in text", textBody(401, QStringLiteral(R"( {"error":"Subscription has expired"} )")), expiredSentence},
        {"json string in text", textBody(401, QStringLiteral(R"("account expired")")), expiredSentence},
        {"empty body", textBody(401, QStringLiteral("   ")), unverifiedSentence},
        {"no body", HttpResponse{401, {}, {}, {}, {}, HttpBodyKind::None, {}, {}}, unverifiedSentence},
        {"too long text", textBody(401, longExpired), unverifiedSentence},
        {"bytes", byteBody(401, QByteArray("account expired")), expiredSentence},
        {"malformed bytes", byteBody(401, QByteArray("account expired \xff\xfe")), expiredSentence},
    };
    // The name of the row is added to a failure, since many rows expect the same sentence.
    for (const auto &c : cases)
        EXPECT_EQ(messageFor(badResponse(c.response)), c.expected) << c.name;
}

// The limit counts the raw bytes before trimming, while the limit of 220 characters applies to the
// trimmed text. This test moves the first and leaves the second alone.
TEST(UserFacingErrorMessage, ByteBodiesOver2048AreNotRead)
{
    // 2048 bytes: still read (the message fits in 220 characters once trimmed).
    QByteArray body = QByteArray("account expired") + QByteArray(2048 - 15, ' ');
    // 15 bytes of message and 2033 spaces. The assertion keeps the test on the edge if the message
    // is ever reworded.
    ASSERT_EQ(body.size(), 2048);
    EXPECT_EQ(messageFor(badResponse(byteBody(401, body))), expiredSentence);
    // One more space makes 2049 bytes. The trimmed message is unchanged, so the different result
    // can come only from the size.
    body.append(' ');
    EXPECT_EQ(messageFor(badResponse(byteBody(401, body))), unverifiedSentence);
}

TEST(UserFacingErrorMessage, OtherFailures)
{
    // A playlist failure built from one of the app's own sentences is shown with that sentence,
    // not with the general one.
    EXPECT_EQ(messageFor(PlaylistLoadException(UserMessage(UserSentence::playlistServerCouldNotBeReached))),
              u"The playlist server could not be reached.");
    // Provider text is normally shown as it is. These samples carry marks of internals, such as a
    // class name, an address, markup or a database code, and one such mark is enough to replace
    // the whole text.
    for (const char *technical : {"Failed: StackTrace at main", "HttpError [unknown] http://x", "SQLSTATE 42",
                                  "Open https://h/p failed", "<html>", "RequestOptions{}", "Exception: boom"})
        EXPECT_EQ(messageFor(PlaylistLoadException(UserMessage::fromProvider(QString::fromLatin1(technical)))), fallbackEnglish) << technical;
    // The message holds a path in the user's home folder, which must not appear in the sentence.
    EXPECT_EQ(messageFor(FileSystemError(QStringLiteral("/home/u/list.m3u: no such file"))),
              u"Could not read the selected file. Please check that it is still available.");
    // The standard library's own file error has to give the same sentence as FileSystemError,
    // since either may come out of reading a file.
    EXPECT_EQ(messageFor(std::filesystem::filesystem_error("open", std::make_error_code(std::errc::no_such_file_or_directory))),
              u"Could not read the selected file. Please check that it is still available.");
    // The parser's position is dropped. This is also the sentence for an oversized answer in the
    // tests of whole answers.
    EXPECT_EQ(messageFor(FormatError(QStringLiteral("unexpected token at 12"))),
              u"The provider returned data the app could not read. Please refresh and try again.");
    // Neither a StateError nor a plain runtime_error says anything a user could act on, so their
    // texts are left out.
    EXPECT_EQ(messageFor(StateError(QStringLiteral("Store closed"))), fallbackEnglish);
    EXPECT_EQ(messageFor(std::runtime_error("boom")), fallbackEnglish);

    // Every sentence is in the window's language.
    QWidget arabic;
    // Sets the language on the widget itself. The overload that takes a widget must find it there,
    // while the French and Spanish checks below pass their texts directly.
    AppLocalizationScope::install(&arabic, AppLanguage::ar);
    EXPECT_EQ(userFacingErrorMessage(&arabic, std::runtime_error("x")), u"التفاصيل الإضافية غير متاحة حاليا.");
    EXPECT_EQ(userFacingErrorMessage(AppLocalizations::forLanguage(AppLanguage::fr), std::runtime_error("x")),
              u"Détails supplémentaires indisponibles pour le moment.");
    EXPECT_EQ(userFacingErrorMessage(AppLocalizations::forLanguage(AppLanguage::es), std::runtime_error("x")),
              u"Los detalles adicionales no están disponibles ahora.");
    // The fallback is not the only translated text: a request failure goes through the widget's
    // language too.
    EXPECT_EQ(userFacingErrorMessage(&arabic, HttpError(HttpErrorKind::Cancelled, {})), u"تم إلغاء الطلب.");
    // A playlist beyond its size budget has the catalogue's own sentence.
    EXPECT_EQ(userFacingErrorMessage(&arabic, PlaylistTooLargeError()), u"قائمة التشغيل أكبر من أن يتم تحميلها.");

    // Errors that are not exceptions of the standard kind, or none at all.
    EXPECT_EQ(userFacingErrorMessage(english(), std::make_exception_ptr(42)), fallbackEnglish);
    // An empty exception_ptr must not be rethrown, as the behaviour is undefined. It has to be
    // recognised beforehand and given the fallback.
    EXPECT_EQ(userFacingErrorMessage(english(), std::exception_ptr()), fallbackEnglish);
    // The error keeps its type inside the pointer, so it gets its own sentence and not the
    // fallback.
    EXPECT_EQ(userFacingErrorMessage(&arabic, std::make_exception_ptr(FormatError(QStringLiteral("x")))),
              u"أرسل المزود بيانات تعذر على التطبيق قراءتها. حدّث وحاول مرة أخرى.");
}

// The list comes from expanding KESTRO_USER_SENTENCES, so a sentence added to that macro is
// checked here without a change to the test. A new one without translations fails at once.
TEST(UserFacingErrorMessage, TheDataLayersSentencesReadAsTheirTextRows)
{
    // Each sentence the data layer hands over is its own row of the text table: its English is the row's
    // English, so a reworded sentence cannot lose its translations, and its values are kept.
    const QList<UserSentence> sentences = {
#define KESTRO_LISTED_SENTENCE(id, english) UserSentence::id,
        KESTRO_USER_SENTENCES(KESTRO_LISTED_SENTENCE)
#undef KESTRO_LISTED_SENTENCE
    };
    const AppLocalizations &en = AppLocalizations::forLanguage(AppLanguage::en);
    for (const UserSentence sentence : sentences) {
        // Every sentence gets both a detail and a status, whether or not its text has a place for
        // them, so one loop can serve the whole list.
        const UserMessage message{sentence, QStringLiteral("Compte bloqué"), 404};
        SCOPED_TRACE(message.english().toStdString());
        EXPECT_EQ(userMessageText(en, message), message.english());
        // A language without a row of its own that fell back on English would give equal texts,
        // which is what this comparison catches.
        for (AppLanguage language : {AppLanguage::fr, AppLanguage::es, AppLanguage::ar})
            EXPECT_NE(userMessageText(AppLocalizations::forLanguage(language), message), message.english());
    }
    // The detail itself contains "{status}". It must come out unchanged, so a value that has been
    // filled in is not searched for placeholders again.
    EXPECT_EQ((UserMessage{UserSentence::providerResponse884Detail, QStringLiteral("{status} 5")}).english(),
              u"Provider response 884: {status} 5");
    // The detail is empty here and the number 418 goes into the sentence.
    EXPECT_EQ((UserMessage{UserSentence::playlistServerReturnedStatus, {}, 418}).english(),
              u"The playlist server returned status 418 and refused the request.");
    // The provider's own words are shown as they are, in every language.
    const UserMessage own = UserMessage::fromProvider(QStringLiteral("Votre compte est suspendu"));
    EXPECT_EQ(userMessageText(AppLocalizations::forLanguage(AppLanguage::ar), own), own.detail);
    EXPECT_EQ(own.english(), own.detail);
}

TEST(UserFacingErrorMessage, ARefusedLoginIsNamedInEveryLanguage)
{
    // The sentences are written out in full, not looked up, so a change to a translation shows up
    // here as well.
    const QPair<AppLanguage, QString> sentences[] = {
        {AppLanguage::en, QStringLiteral("The provider did not accept this login. Please check the username and password.")},
        {AppLanguage::fr, QStringLiteral("Le fournisseur n'a pas accepté cet identifiant. Vérifiez le nom d'utilisateur et le mot de passe.")},
        {AppLanguage::es, QStringLiteral("El proveedor no aceptó este inicio de sesión. Comprueba el usuario y la contraseña.")},
        {AppLanguage::ar, QStringLiteral("لم يقبل المزوّد بيانات الدخول هذه. يرجى التحقق من اسم المستخدم وكلمة المرور.")},
    };
    for (const auto &[language, sentence] : sentences) {
        const AppLocalizations &texts = AppLocalizations::forLanguage(language);
        // Both overloads are tried: the error passed directly, then the same type held in an
        // exception_ptr as a background step would deliver it.
        EXPECT_EQ(userFacingErrorMessage(texts, XtreamLoginRejected()), sentence);
        EXPECT_EQ(userFacingErrorMessage(texts, std::make_exception_ptr(XtreamLoginRejected())), sentence);
    }
}

TEST(UserFacingErrorMessage, AnXtreamCatalogPastItsBudgetIsNamedInEveryLanguage)
{
    // A separate sentence from that of a playlist that is too large, because here the size is that
    // of the provider's catalogue.
    const QPair<AppLanguage, QString> sentences[] = {
        {AppLanguage::en, QStringLiteral("The provider's catalog is too large to load.")},
        {AppLanguage::fr, QStringLiteral("Le catalogue du fournisseur est trop volumineux pour être chargé.")},
        {AppLanguage::es, QStringLiteral("El catálogo del proveedor es demasiado grande para cargarlo.")},
        {AppLanguage::ar, QStringLiteral("كتالوج المزوّد أكبر من أن يتم تحميله.")},
    };
    for (const auto &[language, sentence] : sentences)
        EXPECT_EQ(userFacingErrorMessage(AppLocalizations::forLanguage(language), XtreamCatalogTooLargeError()), sentence);
}

// The local store's failures whose cause is known each have a sentence of their own, in the window's
// language; the store's fixed texts ("Database operation failed") stay what callers match on.
TEST(UserFacingErrorMessage, StoreFailuresSayWhatHappened)
{
    // Holding the errors as exception_ptr lets different exception classes share one table without
    // losing their type. Expecting a text id instead of a string lets the same rows serve four
    // languages.
    struct Case {
        std::exception_ptr error;
        AppText text;
    };
    // StorageError names its problem directly, and its message stays the same for a full disk and
    // a damaged file. The SqliteError rows rely on codes: the disk I/O error counts as a full disk
    // only through its errno, ENOSPC.
    const Case cases[] = {
        {std::make_exception_ptr(SecureStoreError(QStringLiteral("The secure store could not read an entry: the keyring is locked"))),
         AppText::systemKeyringMissingOrLocked},
        {std::make_exception_ptr(StorageError(QStringLiteral("Database worker could not start"), StorageProblem::ReadOnly)),
         AppText::storageFolderReadOnly},
        {std::make_exception_ptr(StorageError(QStringLiteral("Database operation failed"), StorageProblem::DiskFull)),
         AppText::storageDiskFull},
        {std::make_exception_ptr(StorageError(QStringLiteral("Database operation failed"), StorageProblem::Damaged)),
         AppText::storageFileDamaged},
        // SQLite's own failures, as a background step may pass them on unchanged.
        {std::make_exception_ptr(SqliteError(QStringLiteral("database or disk is full"), SQLITE_FULL, SQLITE_FULL)),
         AppText::storageDiskFull},
        {std::make_exception_ptr(SqliteError(QStringLiteral("disk I/O error"), SQLITE_IOERR, SQLITE_IOERR_WRITE, ENOSPC)),
         AppText::storageDiskFull},
        {std::make_exception_ptr(SqliteError(QStringLiteral("attempt to write a readonly database"), SQLITE_READONLY, SQLITE_READONLY)),
         AppText::storageFolderReadOnly},
        {std::make_exception_ptr(SqliteError(QStringLiteral("file is not a database"), SQLITE_NOTADB, SQLITE_NOTADB)),
         AppText::storageFileDamaged},
    };
    for (AppLanguage language : {AppLanguage::en, AppLanguage::fr, AppLanguage::es, AppLanguage::ar}) {
        const AppLocalizations &texts = AppLocalizations::forLanguage(language);
        for (const Case &c : cases) {
            const QString sentence = userFacingErrorMessage(texts, c.error);
            EXPECT_EQ(sentence, texts.text(c.text));
            // Matching the row is not enough on its own. If the row held the general sentence the
            // first check would still pass, and the user would learn nothing about the cause.
            EXPECT_NE(sentence, texts.text(AppText::additionalDetailsAreUnavailableRightNow));
        }
    }
    // A failure SQLite names without a disk cause keeps the general sentence, as does a stale errno.
    EXPECT_EQ(messageFor(SqliteError(QStringLiteral("UNIQUE constraint failed"), SQLITE_CONSTRAINT,
                                     SQLITE_CONSTRAINT_PRIMARYKEY, ENOSPC)),
              fallbackEnglish);
    // The same words as in the StorageError rows, but in another type. The type and its problem
    // decide, not the message text.
    EXPECT_EQ(messageFor(StateError(QStringLiteral("Database operation failed"))), fallbackEnglish);
    // Pins the English wording itself, since the loop above compares the function with the same
    // table it reads from.
    EXPECT_EQ(AppLocalizations::forLanguage(AppLanguage::en).text(AppText::systemKeyringMissingOrLocked),
              u"The system keyring is missing or locked, so the saved playlist details cannot be read. Start or "
              u"unlock it, then try again.");
}

// The failures a real request gives, from a loopback provider.
TEST(UserFacingErrorMessage, FailuresOfRealRequests)
{
    // The bodies and statuses of the earlier tables now pass through the client, so the test also
    // covers how it sorts a reply into text or JSON.
    testing::LoopbackServer server;
    server.route("GET", "/expired", testing::ScriptedResponse::json(R"({"user_info":{},"message":"Account expired"})", 401));
    server.route("GET", "/gone", testing::ScriptedResponse::text("Not Found", 404));
    // The body is markup, so it is passed over and the sentence comes from status 429.
    server.route("GET", "/busy", testing::ScriptedResponse::text("<html><body>Slow down</body></html>", 429, "text/html"));
    HttpClient client(HttpClientConfig{server.baseUrl()});

    // await passes the failure on as an exception, and the catch turns it into its sentence.
    const auto failureOf = [&](const QString &target) -> QString {
        try {
            testing::await(client.get(target));
        } catch (const std::exception &e) {
            return messageFor(e);
        }
        // Reached when the request succeeds. The text matches no expected sentence, so an
        // unexpected success fails with a readable difference.
        return QStringLiteral("<no failure>");
    };
    // The reply has status 401, but the message in its JSON is read first.
    EXPECT_EQ(failureOf(QStringLiteral("/expired")), expiredSentence);
    EXPECT_EQ(failureOf(QStringLiteral("/gone")), u"The requested item is no longer available from the provider.");
    EXPECT_EQ(failureOf(QStringLiteral("/busy")), u"The provider is busy right now. Please wait a moment and try again.");
    // A full address replaces the client's base address, and nothing accepts the connection on
    // that port. There is no response at all here, only a connection error.
    EXPECT_EQ(failureOf(QStringLiteral("http://127.0.0.1:%1/").arg(testing::refusedPort())),
              u"The provider could not be reached. Please check your connection and try again.");
}

} // namespace
} // namespace kestro
