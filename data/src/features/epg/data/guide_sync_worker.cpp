#include "features/epg/data/guide_sync_worker.h"

#include "core/network/redirect_policy.h"

#include "core/database/sqlite_statement.h"
#include "core/network/content_decoder.h"
#include "core/network/http_error.h"
#include "core/network/log_redaction.h"
#include "core/network/query_encoding.h"
#include "core/network/request_headers.h"
#include "core/database/sqlite_transaction.h"
#include "core/database/migration_lock.h"
#include "features/epg/data/guide_retention.h"
#include "features/epg/data/guide_staging_writer.h"
#include "features/epg/data/xmltv_reader.h"
#include "ports/errors.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <exception>
#include <memory>
#include <optional>

namespace kestro {

namespace {

using Steady = std::chrono::steady_clock;

std::int64_t nanosSince(Steady::time_point start)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Steady::now() - start).count();
}

struct SnapshotState {
    std::optional<std::int64_t> attempted;
    std::optional<QString> etag;
    std::optional<QString> modified;
    bool valid = false;
};

SnapshotState readState(SqliteConnection &db)
{
    SqliteStatement statement = db.prepare(QStringLiteral("SELECT * FROM state WHERE id=1"));
    SnapshotState state;
    if (statement.step()) {
        state.attempted = statement.columnOptionalInt64(1);
        state.etag = statement.columnOptionalText(2);
        state.modified = statement.columnOptionalText(3);
        state.valid = statement.columnInt64(4) == 1;
    }
    return state;
}

std::optional<QString> responseHeader(QNetworkReply *reply, const QByteArray &name)
{
    if (!reply->hasRawHeader(name))
        return std::nullopt;
    return QString::fromLatin1(reply->rawHeader(name));
}

// One download: the reply, its timers and the body chain, driven by a local event loop.
class Download {
public:
    Download(SqliteConnection &db, const SnapshotState &state, std::int64_t now, const GuideSyncOptions &options,
             CatchupWindows catchup)
        : _db(db), _state(state), _now(now), _options(options), _catchup(std::move(catchup))
    {
    }

    // Runs until the reply has finished or failed; throws the failure.
    GuideSyncReport::Outcome run(const QUrl &url, const GuideRequestHeaders &headers)
    {
        QNetworkRequest request(url);
        request.setTransferTimeout(0); // our own time-outs below
        request.setDecompressedSafetyCheckThreshold(-1); // guides inflate far beyond Qt's ratio check
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
        request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
        applyRedirectPolicy(request, false);
        bool acceptEncoding = false;
        for (const auto &[name, value] : headers) {
            if (isHeaderName(name)) {
                request.setRawHeader(name.toLatin1(), headerValue(value));
                acceptEncoding = acceptEncoding || name.trimmed().compare(u"Accept-Encoding", Qt::CaseInsensitive) == 0;
            }
        }
        // Asked for here, so that the network layer hands the compressed body on as it came, with its
        // announced length: only then can a body cut short be told from a whole one (see finished()).
        if (!acceptEncoding)
            request.setRawHeader("Accept-Encoding", "gzip, deflate");
        if (_state.valid) {
            if (_state.etag)
                request.setRawHeader("If-None-Match", headerValue(*_state.etag));
            if (_state.modified)
                request.setRawHeader("If-Modified-Since", headerValue(*_state.modified));
        }

        QNetworkAccessManager manager;
        QEventLoop loop;
        _loop = &loop;
        _reply.reset(manager.get(request));
        QNetworkReply *reply = _reply.get();
        decideRedirects(reply);
        // Back-pressure: the network never runs more than this far ahead of the reader.
        reply->setReadBufferSize(1 << 20);

        QTimer connectTimer, headTimer, silenceTimer;
        for (QTimer *timer : {&connectTimer, &headTimer, &silenceTimer})
            timer->setSingleShot(true);
        _shown = redactAddress(url);
        QObject::connect(&connectTimer, &QTimer::timeout, &loop,
                         [this] { fail(std::make_exception_ptr(HttpError(HttpErrorKind::ConnectionTimeout, _shown))); });
        QObject::connect(&headTimer, &QTimer::timeout, &loop,
                         [this] { fail(std::make_exception_ptr(HttpError(HttpErrorKind::ReceiveTimeout, _shown))); });
        QObject::connect(&silenceTimer, &QTimer::timeout, &loop,
                         [this] { fail(std::make_exception_ptr(HttpError(HttpErrorKind::ReceiveTimeout, _shown))); });
        _silenceTimer = &silenceTimer;
        _headTimer = &headTimer;
        _connectTimer = &connectTimer;

        QObject::connect(reply, &QNetworkReply::requestSent, &loop, [this] {
            _connectTimer->stop();
            if (!_headSeen)
                _headTimer->start(_options.timeouts.head);
        });
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [this] { guarded([this] { head(false); }); });
        QObject::connect(reply, &QNetworkReply::readyRead, &loop, [this] { guarded([this] { readBody(); }); });
        QObject::connect(reply, &QNetworkReply::finished, &loop, [this] { guarded([this] { finished(); }); });

        connectTimer.start(_options.timeouts.connect);
        if (!reply->isFinished())
            loop.exec();
        _loop = nullptr;
        _silenceTimer = _headTimer = _connectTimer = nullptr;
        // The reply goes before its manager; nothing of it is used after this point.
        QObject::disconnect(reply, nullptr, &loop, nullptr);
        if (!reply->isFinished())
            reply->abort();
        _reply.reset();
        if (_error)
            std::rethrow_exception(_error);
        return _outcome;
    }

    const std::optional<QString> &etag() const { return _etag; }
    const std::optional<QString> &modified() const { return _modified; }

    // The reader and its staging writer, for the merge that follows a complete body.
    GuideStagingWriter *writer() { return _writer.get(); }
    GuideBodyPipeline *pipeline() { return _pipeline.get(); }
    void releaseStaging()
    {
        _body.reset();
        _pipeline.reset();
        _reader.reset();
        _writer.reset();
    }

private:
    template <typename F>
    void guarded(F step)
    {
        if (_error || _done)
            return;
        try {
            step();
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void fail(std::exception_ptr error)
    {
        if (_error || _done)
            return;
        _error = std::move(error);
        if (_reply && !_reply->isFinished())
            _reply->abort();
        if (_loop)
            _loop->quit();
    }

    void head(bool final)
    {
        if (_headSeen)
            return;
        QNetworkReply *reply = _reply.get();
        const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (!statusValue.isValid())
            return; // no head yet (or the transport failed; finished() tells)
        const int status = statusValue.toInt();
        // A redirect the manager is about to follow is not the answer.
        if (!final && status >= 300 && status < 400 && status != 304
            && (reply->attribute(QNetworkRequest::RedirectionTargetAttribute).isValid() || reply->hasRawHeader("Location")))
            return;
        _headSeen = true;
        _connectTimer->stop();
        _headTimer->stop();
        _status = status;
        if (status == 304) {
            if (!_state.valid)
                throw FormatError(QStringLiteral("No cached guide"));
            _outcome = GuideSyncReport::Outcome::NotModified;
        } else if (status == 200) {
            _outcome = GuideSyncReport::Outcome::Updated;
            _etag = responseHeader(reply, "etag");
            _modified = responseHeader(reply, "last-modified");
            _writer = std::make_unique<GuideStagingWriter>(_db);
            _reader = std::make_unique<XmltvReader>(*_writer, _now, _catchup);
            _pipeline = std::make_unique<GuideBodyPipeline>(*_reader, _options.budget);
            _body = std::make_unique<ContentDecoder>(reply->rawHeader("Content-Encoding"),
                                                     [this](const char *data, qsizetype size) {
                                                         _pipeline->feed(data, static_cast<std::size_t>(size));
                                                         return true;
                                                     });
            _deadline.start();
        } else {
            HttpResponse response;
            response.status = status;
            response.url = reply->url();
            throw HttpError(HttpErrorKind::BadResponse, _shown, QStringLiteral("Guide unavailable"), response);
        }
        _silenceTimer->start(_options.timeouts.silence);
    }

    void readBody()
    {
        head(false);
        if (!_headSeen)
            return;
        _silenceTimer->start(_options.timeouts.silence);
        QNetworkReply *reply = _reply.get();
        if (!_pipeline) {
            reply->readAll(); // a 304 body is read and dropped
            return;
        }
        if (reply->bytesAvailable() > 0 && _deadline.hasExpired(_options.timeouts.body.count()))
            throw FormatError(QStringLiteral("Guide exceeds budget"));
        char buffer[64 * 1024];
        for (;;) {
            const qint64 n = reply->read(buffer, sizeof buffer);
            if (n <= 0)
                break;
            _body->feed(buffer, n);
        }
    }

    void finished()
    {
        QNetworkReply *reply = _reply.get();
        if (reply->error() != QNetworkReply::NoError && !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
            throw HttpError(HttpErrorKind::ConnectionError, _shown, reply->errorString());
        head(true);
        if (!_headSeen)
            throw HttpError(HttpErrorKind::ConnectionError, _shown, QStringLiteral("No response"));
        readBody();
        // A body that broke off (connection reset, short content) is a failed download.
        if (reply->error() != QNetworkReply::NoError && _status == 200)
            throw HttpError(HttpErrorKind::ConnectionError, _shown, reply->errorString());
        if (_pipeline) {
            // The network layer can also end a body cut short without an error: it is whole only when
            // its announced length came and a compressed one reached the end of its stream.
            const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
            if ((announced.isValid() && _body->rawBytes() < announced.toLongLong()) || !_body->isComplete())
                throw HttpError(HttpErrorKind::ConnectionError, _shown,
                                QStringLiteral("The connection closed after %1 bytes of the guide.").arg(_body->rawBytes()));
            _pipeline->finish();
            _writer->finish();
        }
        _silenceTimer->stop();
        _done = true;
        if (_loop)
            _loop->quit();
    }

    SqliteConnection &_db;
    SnapshotState _state;
    std::int64_t _now;
    const GuideSyncOptions &_options;
    CatchupWindows _catchup;

    QString _shown; // the address as errors may show it
    std::unique_ptr<QNetworkReply> _reply;
    QEventLoop *_loop = nullptr;
    QTimer *_connectTimer = nullptr;
    QTimer *_headTimer = nullptr;
    QTimer *_silenceTimer = nullptr;
    QElapsedTimer _deadline;
    bool _headSeen = false;
    bool _done = false;
    int _status = 0;
    std::optional<QString> _etag;
    std::optional<QString> _modified;
    GuideSyncReport::Outcome _outcome = GuideSyncReport::Outcome::Skipped;
    std::exception_ptr _error;

    std::unique_ptr<GuideStagingWriter> _writer;
    std::unique_ptr<XmltvReader> _reader;
    std::unique_ptr<GuideBodyPipeline> _pipeline;
    std::unique_ptr<ContentDecoder> _body; // the raw body, undone from its encoding, into the pipeline
};

void dropStaging(SqliteConnection &db) noexcept
{
    try {
        db.exec(QStringLiteral("DROP TABLE IF EXISTS staged_programs; DROP TABLE IF EXISTS staged_channels"));
    } catch (...) {
        // The next download drops them before it stages again.
    }
}

// Replaces nothing until it commits: readers see the old or the new programmes.
void mergeStaged(SqliteConnection &db, const std::optional<QString> &etag, const std::optional<QString> &modified,
                 std::int64_t nowMillis, const GuideSyncOptions &options)
{
    // The merged rows are what the next start shows: they reach the disk before the commit returns.
    if (!options.database.relaxedSync)
        db.exec(QStringLiteral("PRAGMA synchronous=FULL"));
    db.exec(QStringLiteral("PRAGMA cache_size=-%1").arg(options.mergeCacheKib));
    const bool rebuild = options.endIndexMerge == GuideSnapshotDatabase::EndIndexMerge::Rebuild;
    SqliteTransaction transaction(db, SqliteTransaction::Mode::Immediate);
    if (rebuild)
        db.exec(QStringLiteral("DROP INDEX programs_end"));
    db.exec(QStringLiteral("INSERT INTO programs SELECT * FROM staged_programs WHERE true ON CONFLICT(channel,starts) "
                           "DO UPDATE SET ends=excluded.ends,title=excluded.title,catchup=excluded.catchup"));
    db.exec(QStringLiteral("INSERT INTO channels SELECT * FROM staged_channels WHERE true ON CONFLICT(id) DO "
                           "UPDATE SET names=excluded.names"));
    db.exec(QStringLiteral("DELETE FROM channels WHERE id NOT IN (SELECT channel FROM programs)"));
    if (rebuild)
        db.exec(QString::fromLatin1(GuideSnapshotDatabase::endIndexSql));
    db.prepare(QStringLiteral("UPDATE state SET etag=?,modified=?,valid=1,attempted=? WHERE id=1"))
        .bind(1, etag)
        .bind(2, modified)
        .bind(3, nowMillis)
        .execute();
    transaction.commit();
    db.exec(QStringLiteral("PRAGMA cache_size=-2048"));
}

} // namespace

GuideSyncReport syncGuideSnapshot(const QString &path, const QString &address, const GuideRequestHeaders &headers,
                                  std::int64_t nowMillis, const GuideSyncOptions &options, const GuideSyncScope &scope)
{
    const auto started = Steady::now();
    GuideSyncReport report;
    SqliteConnection db = GuideSnapshotDatabase::open(path, options.database);

    // One download of a snapshot at a time, across processes; the lock goes with the process.
    const MigrationLock downloading(std::filesystem::path(path.toStdU16String()).concat(u".sync-lock"),
                                    MigrationLock::Wait::No);
    if (!downloading.held()) {
        report.totalNanos = nanosSince(started);
        return report;
    }

    SnapshotState state;
    {
        SqliteTransaction transaction(db, SqliteTransaction::Mode::Immediate);
        state = readState(db);
        if (!scope.force && !GuideSnapshotDatabase::isDue(state.attempted, nowMillis)) {
            // Another worker or process has just synchronised this guide.
            transaction.commit();
            report.totalNanos = nanosSince(started);
            return report;
        }
        GuideSnapshotDatabase::deleteEnded(db, scope.catchup, nowMillis);
        transaction.commit();
    }
    // The attempt is recorded once it has ended, whatever its outcome: a failing guide is not asked
    // for again within a day, and one whose run was cut short is.
    const auto recordAttempt = [&db, nowMillis] {
        db.prepare(QStringLiteral("UPDATE state SET attempted=? WHERE id=1")).bind(1, nowMillis).execute();
    };

    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    if (!isHttpAddress(url)) {
        recordAttempt();
        throw HttpError(HttpErrorKind::Unknown, redactAddress(address),
                        QStringLiteral("Only http and https addresses with a host are requested."));
    }

    // Until the merge nothing written need wait for the disk (the write-ahead log stays consistent;
    // the staged rows are scratch space, and an interrupted download is simply repeated).
    db.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    Download download(db, state, nowMillis, options, scope.catchup);
    try {
        report.outcome = download.run(url, headers);
        if (report.outcome == GuideSyncReport::Outcome::Updated) {
            const auto merging = Steady::now();
            mergeStaged(db, download.etag(), download.modified(), nowMillis, options);
            report.mergeNanos = nanosSince(merging);
        } else {
            recordAttempt();
        }
    } catch (...) {
        download.releaseStaging();
        if (db.inTransaction()) {
            try {
                db.exec(QStringLiteral("ROLLBACK"));
            } catch (...) {
            }
        }
        dropStaging(db);
        try {
            recordAttempt();
        } catch (...) {
            // Not recorded: the next start asks again.
        }
        throw;
    }
    if (GuideBodyPipeline *pipeline = download.pipeline()) {
        report.rawBytes = pipeline->rawBytes();
        report.decodedBytes = pipeline->decodedBytes();
        report.gzip = pipeline->isGzip();
        report.inflateNanos = pipeline->timing().inflateNanos;
        report.stagingNanos = download.writer()->databaseNanos();
        report.parseNanos = pipeline->timing().readNanos - report.stagingNanos;
        report.programmes = download.writer()->programmes();
    }
    const auto cleaning = Steady::now();
    download.releaseStaging();
    dropStaging(db);
    report.mergeNanos += nanosSince(cleaning);
    report.totalNanos = nanosSince(started);
    report.networkNanos = report.totalNanos - report.inflateNanos - report.parseNanos - report.stagingNanos
                          - report.mergeNanos;
    return report;
}

} // namespace kestro
