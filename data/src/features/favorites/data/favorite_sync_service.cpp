/*
 * Keeps the local favourites and the account's favourites on the web service in step. A run
 * compares the local state with the baseline, the state both sides last agreed on, and stores the
 * differences as an outbox before sending them. It then pulls the service's items, applies those
 * that do not clash with a newer local change, and saves the new baseline and revision. changed()
 * asks for a later run through a timer, while sync() runs at once and supplies the account
 * generation the timer needs. There is one service per store, and one run at a time.
 */
#include "features/favorites/data/favorite_sync_service.h"

#include "core/security/secure_store_keys.h"
#include "core/database/local_metadata_store.h"
#include "core/json/json_fields.h"
#include "core/network/http_error.h"
#include "core/network/json_value.h"
#include "core/network/ordered_json_object.h"
#include "core/network/web_service_client.h"
#include "ports/credential_store.h"
#include "core/async/detach.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLoggingCategory>
#include <QRandomGenerator>
#include <QStringList>

namespace kestro {

// The threshold is warning, so the info line at the end of a run shows only when the category is
// turned up.
Q_LOGGING_CATEGORY(favoritesSyncLog, "kestro.favorites.sync", QtWarningMsg)

namespace {

// The sync state lives in the store's app settings, so it outlasts a restart: the account
// generation, the agreed entries, the unsent operations and the last revision reached.
const QString kGenerationSetting = QStringLiteral("favorites.generation");
const QString kBaselineSetting = QStringLiteral("favorites.baseline");
const QString kOutboxSetting = QStringLiteral("favorites.outbox");
const QString kRevisionSetting = QStringLiteral("favorites.revision");
const QString &kTokenKey = secure_store_keys::apiToken;

// Favourites by item key, in the order they were listed.
struct Snapshot {
    QStringList order;
    QHash<QString, QJsonObject> entries;

    void insert(const QString &key, const QJsonObject &entry)
    {
        // A key inserted again replaces its entry but keeps its first place in the order.
        if (!entries.contains(key))
            order.append(key);
        entries.insert(key, entry);
    }
    void remove(const QString &key)
    {
        if (entries.remove(key))
            order.removeOne(key);
    }
    bool contains(const QString &key) const { return entries.contains(key); }
    QJsonValue value(const QString &key) const
    {
        // An absent key gives a null value, so the comparisons in run() treat added, removed and
        // changed entries alike.
        const auto it = entries.constFind(key);
        return it == entries.constEnd() ? QJsonValue() : QJsonValue(*it);
    }
    QJsonObject toJson() const
    {
        QJsonObject out;
        for (const QString &key : order)
            out.insert(key, entries.value(key));
        return out;
    }
    static Snapshot fromJson(const QJsonObject &object)
    {
        Snapshot out;
        // QJsonObject iterates its keys sorted, so a snapshot read back from storage is in key
        // order, not in the order it was first listed.
        for (auto it = object.begin(); it != object.end(); ++it)
            out.insert(it.key(), it.value().toObject());
        return out;
    }
};

QString sha256Hex(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString randomUuid()
{
    quint32 words[4];
    QRandomGenerator::system()->generate(std::begin(words), std::end(words));
    QByteArray bytes(reinterpret_cast<const char *>(words), 16);
    // Sets the version and variant bits of a random (version 4) UUID: a byte 6 of 0xE7 becomes
    // 0x47, a byte 8 of 0xFF becomes 0xBF.
    bytes[6] = char((quint8(bytes[6]) & 0x0F) | 0x40);
    bytes[8] = char((quint8(bytes[8]) & 0x3F) | 0x80);
    const QString hex = QString::fromLatin1(bytes.toHex());
    return hex.mid(0, 8) + u'-' + hex.mid(8, 4) + u'-' + hex.mid(12, 4) + u'-' + hex.mid(16, 4) + u'-' + hex.mid(20);
}

QJsonValue optionalText(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

std::optional<QString> payloadText(const QJsonObject &payload, const char *key)
{
    return json::textForm(payload.value(QLatin1String(key)));
}

QJsonObject normalisedEntry(const QString &kind, const QJsonObject &payload)
{
    // Goes through the local type and back, so missing fields get their defaults and unknown ones
    // fall away, just as they do when the favourite is stored.
    if (kind == u"channel")
        return FavoriteSyncService::channelEntry(FavoriteSyncService::channelFromPayload(payload));
    return FavoriteSyncService::mediaEntry(FavoriteSyncService::mediaFromPayload(kind, payload));
}

// A stored JSON object: absent gives an empty one; anything but an object is a FormatError.
QCoro::Task<QJsonObject> readStoredObject(LocalMetadataStore &store, QString key)
{
    // The key is a parameter by value because the coroutine still needs it for the error text
    // after this wait.
    const std::optional<QString> text = co_await store.readAppSetting(key);
    if (!text)
        co_return QJsonObject();
    const std::optional<QJsonValue> value = parseJsonValue(text->toUtf8());
    if (!value || !value->isObject())
        throw FormatError(QStringLiteral("Stored favourites state is not a JSON object: ") + key);
    co_return value->toObject();
}

QString jsonText(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QCoro::Task<Snapshot> takeSnapshot(LocalMetadataStore &store)
{
    Snapshot snapshot;
    // Channels come before media, each in the order the store lists them; that order also decides
    // how new favourites are queued for upload.
    for (const Channel &channel : co_await store.loadFavoriteChannels())
        snapshot.insert(FavoriteSyncService::channelItemKey(channel.id), FavoriteSyncService::channelEntry(channel));
    for (const MediaItem &item : co_await store.loadFavoriteMediaItems())
        snapshot.insert(FavoriteSyncService::mediaItemKey(item.type, item.id), FavoriteSyncService::mediaEntry(item));
    co_return snapshot;
}

qint64 replyNumber(const QJsonObject &reply, const char *key, qint64 fallback)
{
    const QJsonValue value = reply.value(QLatin1String(key));
    // A missing field or one of another type gives the fallback; run() relies on this to keep its
    // revision when a reply names none.
    return value.isDouble() ? qint64(value.toDouble()) : fallback;
}

using StoreMap = QHash<const LocalMetadataStore *, std::shared_ptr<FavoriteSyncService>>;
StoreMap &servicesByStore()
{
    // Made on first use and shared by all callers, so that everyone working on a store meets the
    // same service.
    static StoreMap services;
    return services;
}

} // namespace

std::shared_ptr<FavoriteSyncService> FavoriteSyncService::forStore(WebServiceClient &service,
                                                                   CredentialStore &credentials,
                                                                   LocalMetadataStore &store)
{
    StoreMap &services = servicesByStore();
    if (auto existing = services.value(&store)) {
        // The existing service keeps its timer, generation and running state and is only pointed
        // at the caller's client and credentials.
        existing->_service = &service;
        existing->_credentials = &credentials;
        return existing;
    }
    auto created = std::make_shared<FavoriteSyncService>(service, credentials, store);
    services.insert(&store, created);
    const LocalMetadataStore *key = &store;
    // The pointer serves as a map key only and is not followed. Dropping the entry keeps a later
    // store at the same address from being given this service.
    QObject::connect(&store, &QObject::destroyed, [key] { servicesByStore().remove(key); });
    return created;
}

FavoriteSyncService::FavoriteSyncService(WebServiceClient &service, CredentialStore &credentials,
                                         LocalMetadataStore &store)
    : _service(&service), _credentials(&credentials), _store(&store)
{
    _debounce.setSingleShot(true);
    _debounce.setInterval(std::chrono::seconds(2));
    // The timer is also the context object, so the connection ends with it and the captured this
    // is not used after the service is gone.
    QObject::connect(&_debounce, &QTimer::timeout, &_debounce, [this] {
        // There is no generation until sync() was called once, and none after a conflict.
        if (!_generation || _disposed)
            return;
        auto self = shared_from_this();
        // A debounced run that fails leaves its outbox for the next one.
        detach(self->sync(*_generation), favoritesSyncLog, "a debounced favourites sync");
    });
}

FavoriteSyncService::~FavoriteSyncService() = default;

void FavoriteSyncService::setDebounceInterval(std::chrono::milliseconds interval) { _debounce.setInterval(interval); }

void FavoriteSyncService::changed()
{
    if (_disposed || !_generation)
        return;
    if (_running) {
        // A run may already have read the favourites, so the change is only noted here; sync()
        // asks for another run when this one ends well.
        _dirty = true;
        return;
    }
    // Starting again restarts the countdown, so a burst becomes one run: with two seconds, changes
    // at 0, 1 and 1.5 s lead to a run at 3.5 s.
    _debounce.start();
}

QCoro::Task<void> FavoriteSyncService::sync(qint64 generation)
{
    // The flag is set before the first wait, so a call made during a run returns here without
    // starting a second one.
    if (_running || _disposed || !_store)
        co_return;
    // Keeps the service alive while the coroutine is suspended. It must be owned by a shared_ptr,
    // as forStore() arranges.
    const auto self = shared_from_this();
    std::weak_ptr<FavoriteSyncService> weak = self;
    // The weak pointer lets the store hold this callback without keeping the service alive.
    _store->onClose = [weak] {
        if (auto service = weak.lock()) {
            service->_disposed = true;
            service->_debounce.stop();
        }
    };
    _running = true;
    // Cleared before the run begins, so it afterwards tells only of changes made during the run.
    _dirty = false;
    _generation = generation;

    // The error is held back so that _running is cleared first; otherwise one failed run would
    // block all later ones.
    std::exception_ptr failure;
    bool conflict = false;
    try {
        co_await self->run(generation);
    } catch (const HttpError &error) {
        failure = std::current_exception();
        conflict = error.status() == 409;
    } catch (...) {
        failure = std::current_exception();
    }
    self->_running = false;
    if (failure) {
        // A new account generation on the service: wait for the next sign-in to bring it.
        if (conflict)
            self->_generation.reset();
        std::rethrow_exception(failure);
    }
    // Reached only after success; a failed run leaves its work to the next sync() or change.
    if (self->_dirty)
        self->changed();
}

QCoro::Task<void> FavoriteSyncService::run(qint64 generation)
{
    // The pointer is tested again before each store call because the coroutine is suspended
    // between them; a null one ends the run with a StateError.
    auto storeOrFail = [this]() -> LocalMetadataStore & {
        if (!_store)
            throw StateError(QStringLiteral("Database is closed"));
        return *_store;
    };

    // Without a token there is no account to sync with: the run ends without an error and leaves
    // the stored state as it is.
    const QString token = (co_await _credentials->readSecret(kTokenKey)).value_or(QString());
    if (token.isEmpty())
        co_return;

    // A new account generation: the local favourites belong to the old one.
    const std::optional<QString> storedGeneration = co_await storeOrFail().readAppSetting(kGenerationSetting);
    // With 3 stored and 4 given, everything is cleared. With nothing stored, generation 1 keeps
    // the local favourites, which then go up as additions, while generation 2 or above clears
    // them.
    if ((storedGeneration && *storedGeneration != QString::number(generation)) || (!storedGeneration && generation > 1)) {
        co_await storeOrFail().clearFavoriteChannels();
        co_await storeOrFail().clearFavoriteMedia();
        co_await storeOrFail().deleteAppSetting(kBaselineSetting);
        co_await storeOrFail().deleteAppSetting(kOutboxSetting);
        co_await storeOrFail().deleteAppSetting(kRevisionSetting);
    }
    // Written after the clearing, so a run that breaks off halfway still finds the old generation
    // next time and clears again.
    co_await storeOrFail().writeAppSetting(kGenerationSetting, QString::number(generation));

    const Snapshot baseline = Snapshot::fromJson(co_await readStoredObject(storeOrFail(), kBaselineSetting));
    const Snapshot current = co_await takeSnapshot(storeOrFail());
    QJsonObject outbox = co_await readStoredObject(storeOrFail(), kOutboxSetting);

    // An outbox left by a broken-off run is sent again as it stands, with the same operation ids;
    // new local changes wait for the run after it.
    if (outbox.isEmpty()) {
        // The union of both key lists is needed: a removed favourite is found only in the
        // baseline, a new one only in the current state.
        QStringList keys = baseline.order;
        for (const QString &key : current.order) {
            if (!baseline.contains(key))
                keys.append(key);
        }
        QJsonArray operations;
        for (const QString &key : keys) {
            const QJsonValue before = baseline.value(key);
            const QJsonValue now = current.value(key);
            if (jsonEquivalent(before, now))
                continue;
            // A removed favourite has no current entry, so kind and payload come from the
            // baseline.
            const QJsonObject entry = current.contains(key) ? now.toObject() : before.toObject();
            operations.append(QJsonObject{{QStringLiteral("operation_id"), randomUuid()},
                                          {QStringLiteral("item_key"), key},
                                          {QStringLiteral("kind"), entry.value(QStringLiteral("kind"))},
                                          {QStringLiteral("removed"), !current.contains(key)},
                                          {QStringLiteral("payload"), entry.value(QStringLiteral("payload"))}});
        }
        outbox = QJsonObject{{QStringLiteral("operations"), operations}, {QStringLiteral("snapshot"), current.toJson()}};
        // Stored before the first request, so a failure from here on does not lose the operations
        // or their ids.
        co_await storeOrFail().writeAppSetting(kOutboxSetting, jsonText(outbox));
    }
    // This is the state the operations were made from, which may be older than current when the
    // outbox was left over.
    const Snapshot sent = Snapshot::fromJson(outbox.value(QStringLiteral("snapshot")).toObject());

    QJsonArray pending = outbox.value(QStringLiteral("operations")).toArray();
    bool revisionIsNumber = false;
    const QString storedRevision = (co_await storeOrFail().readAppSetting(kRevisionSetting)).value_or(QString());
    qint64 revision = storedRevision.toLongLong(&revisionIsNumber);
    // A missing or unreadable revision starts from 0.
    if (!revisionIsNumber)
        revision = 0;

    QList<QJsonObject> received;
    int pulls = 0;
    for (;;) {
        QJsonArray batch;
        // At most kBatchSize operations go into one request; once none are left the batch is empty
        // and the request only pulls.
        while (!pending.isEmpty() && batch.size() < kBatchSize) {
            batch.append(pending.first());
            pending.removeFirst();
        }
        OrderedJsonObject body;
        body.add(QStringLiteral("generation"), generation)
            .add(QStringLiteral("since_revision"), revision)
            .add(QStringLiteral("operations"), batch);
        const QJsonObject reply = co_await _service->syncFavorites(token, body.toJson());
        const QJsonValue items = reply.value(QStringLiteral("items"));
        // Leaving here keeps the outbox and the old revision, so the next run repeats the
        // exchange.
        if (!items.isArray())
            throw FormatError(QStringLiteral("The favourites sync reply has no list of items."));
        for (const QJsonValue &item : items.toArray()) {
            if (item.isObject())
                received.append(item.toObject());
        }
        const qint64 previous = revision;
        revision = replyNumber(reply, "revision", revision);
        // A reply without a server revision counts as fully caught up and ends the loop once
        // nothing is pending.
        const qint64 serverRevision = replyNumber(reply, "server_revision", revision);
        // While operations remain the loop goes on whatever the revisions say, and these rounds do
        // not count as pulls.
        if (!pending.isEmpty())
            continue;
        if (revision >= serverRevision)
            break;
        // More is announced: keep pulling while it comes, but never without end.
        if ((batch.isEmpty() && revision <= previous) || ++pulls >= kMaxPullRequests)
            break;
    }

    // Agree on the new baseline and take the service's changes the user has not overtaken.
    const Snapshot fresh = co_await takeSnapshot(storeOrFail());
    // Starts from what was sent, not from fresh, so that changes made during the run still differ
    // from the baseline and are uploaded next time.
    Snapshot agreed = sent;
    for (const QJsonObject &item : received) {
        const QString key = item.value(QStringLiteral("item_key")).toString();
        if (key.isEmpty())
            continue;
        const bool removed = item.value(QStringLiteral("removed")).toBool(false);
        const QString kind = item.value(QStringLiteral("kind")).toString();
        const QJsonObject payload = item.value(QStringLiteral("payload")).toObject();
        // Stored in the form the local favourite will have once applied, so the next run finds no difference.
        const QJsonObject entry = normalisedEntry(kind, payload);
        if (removed)
            agreed.remove(key);
        else
            agreed.insert(key, entry);

        // A favourite removed locally during the run is null in fresh but present in sent: the
        // service's entry goes into the baseline only, and the next run finds the removal.
        if (!jsonEquivalent(fresh.value(key), sent.value(key)))
            continue; // changed locally meanwhile: the local state is uploaded next time
        // Spares a store write when the local state already matches, as with an item that merely
        // echoes an operation just sent.
        if (removed ? !fresh.contains(key) : jsonEquivalent(fresh.value(key), entry))
            continue; // already so
        // The item key is a hash and does not give the id back, so a removal needs the id from its
        // payload as well.
        const QString id = json::textOrEmpty(payload.value(QStringLiteral("id")));
        if (id.isEmpty())
            continue;
        // Arguments are named locals: GCC 12 mis-destroys some temporaries inside co_await expressions.
        if (kind == u"channel") {
            // Stays empty for a removal, where the id alone names the favourite.
            std::optional<Channel> record;
            if (!removed)
                record = channelFromPayload(payload);
            co_await storeOrFail().setFavoriteChannel(id, !removed, record);
        } else {
            std::optional<MediaItem> record;
            if (!removed)
                record = mediaFromPayload(kind, payload);
            co_await storeOrFail().setFavoriteMediaItem(id, !removed, record);
        }
    }
    // The outbox goes last: if one of these writes fails it is still there, and the next run sends
    // it again instead of taking a half-saved state as agreed.
    co_await storeOrFail().writeAppSetting(kBaselineSetting, jsonText(agreed.toJson()));
    co_await storeOrFail().writeAppSetting(kRevisionSetting, QString::number(revision));
    co_await storeOrFail().deleteAppSetting(kOutboxSetting);
    qCInfo(favoritesSyncLog, "favourites sync: agreed at revision %lld", static_cast<long long>(revision));
}

QString FavoriteSyncService::channelItemKey(const QString &channelId)
{
    // The prefix is hashed with the id, so a channel and a media item with the same id get
    // different keys. Changing this form would make every stored baseline entry look removed and
    // added anew.
    return sha256Hex(QStringLiteral("channel:") + channelId);
}

QString FavoriteSyncService::mediaItemKey(MediaItemType type, const QString &mediaId)
{
    return sha256Hex(mediaItemTypeName(type) + u':' + mediaId);
}

QJsonObject FavoriteSyncService::channelEntry(const Channel &channel)
{
    // Optional fields are written as null and not left out, so an entry has the same set of fields
    // whatever is known, and run() can compare entries directly.
    const QJsonObject payload{
        {QStringLiteral("id"), channel.id},
        {QStringLiteral("original_id"), channel.originalId},
        {QStringLiteral("normalized_id"), channel.normalizedId},
        {QStringLiteral("name"), channel.name},
        {QStringLiteral("stream_url"), channel.streamUrl},
        {QStringLiteral("group_title"), channel.groupTitle},
        {QStringLiteral("logo_url"), optionalText(channel.logoUrl)},
        {QStringLiteral("sort_order"), channel.sortOrder ? QJsonValue(*channel.sortOrder) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("catchup"), channel.catchup ? QJsonValue(channel.catchup->toJson()) : QJsonValue(QJsonValue::Null)},
    };
    return QJsonObject{{QStringLiteral("kind"), QStringLiteral("channel")}, {QStringLiteral("payload"), payload}};
}

QJsonObject FavoriteSyncService::mediaEntry(const MediaItem &item)
{
    // The type is not part of the payload; it travels as kind beside it, which is why
    // mediaFromPayload() needs both.
    const QJsonObject payload{
        {QStringLiteral("id"), item.id},
        {QStringLiteral("source_id"), item.sourceId},
        {QStringLiteral("title"), item.title},
        {QStringLiteral("category"), item.category},
        {QStringLiteral("playback_url"), optionalText(item.playbackUrl)},
        {QStringLiteral("poster_url"), optionalText(item.posterUrl)},
        {QStringLiteral("backdrop_url"), optionalText(item.backdropUrl)},
        {QStringLiteral("year"), optionalText(item.year)},
        {QStringLiteral("rating"), optionalText(item.rating)},
        {QStringLiteral("plot"), optionalText(item.plot)},
        {QStringLiteral("tmdb_id"), optionalText(item.tmdbId)},
    };
    return QJsonObject{{QStringLiteral("kind"), mediaItemTypeName(item.type)}, {QStringLiteral("payload"), payload}};
}

Channel FavoriteSyncService::channelFromPayload(const QJsonObject &payload)
{
    const QString id = json::textOrEmpty(payload.value(QStringLiteral("id")));
    std::optional<CatchupConfig> catchup;
    const QJsonValue catchupValue = payload.value(QStringLiteral("catchup"));
    if (catchupValue.isObject()) {
        // One bad field must not end the whole run, so the error stops here.
        try {
            catchup = CatchupConfig::fromJson(catchupValue.toObject());
        } catch (const FormatError &) {
            // An unreadable catch-up description leaves the favourite without catch-up.
        }
    }
    const QJsonValue sortOrder = payload.value(QStringLiteral("sort_order"));
    // Missing original and normalised ids fall back to the id, missing texts become empty, and a
    // sort order that is not a number, such as the text "3", gives none.
    return Channel(id, payloadText(payload, "original_id").value_or(id), payloadText(payload, "normalized_id").value_or(id),
                   payloadText(payload, "name").value_or(QString()), payloadText(payload, "stream_url").value_or(QString()),
                   payloadText(payload, "group_title").value_or(QString()), payloadText(payload, "logo_url"),
                   sortOrder.isDouble() ? std::optional<int>(sortOrder.toInt()) : std::nullopt, catchup);
}

MediaItem FavoriteSyncService::mediaFromPayload(const QString &kind, const QJsonObject &payload)
{
    MediaItem item;
    item.id = json::textOrEmpty(payload.value(QStringLiteral("id")));
    item.sourceId = payloadText(payload, "source_id").value_or(QString());
    // Any kind other than series is read as a movie.
    item.type = kind == u"series" ? MediaItemType::series : MediaItemType::movie;
    item.title = payloadText(payload, "title").value_or(QString());
    item.category = payloadText(payload, "category").value_or(QString());
    // From here on a missing field stays absent and does not become an empty text, so mediaEntry()
    // writes it as null again.
    item.playbackUrl = payloadText(payload, "playback_url");
    item.posterUrl = payloadText(payload, "poster_url");
    item.backdropUrl = payloadText(payload, "backdrop_url");
    item.year = payloadText(payload, "year");
    item.rating = payloadText(payload, "rating");
    item.plot = payloadText(payload, "plot");
    item.tmdbId = payloadText(payload, "tmdb_id");
    return item;
}

} // namespace kestro
