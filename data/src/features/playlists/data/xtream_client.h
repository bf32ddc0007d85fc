#pragma once

#include "core/network/budgeted_body.h"
#include "core/network/http_response.h"
#include "features/playlists/data/xtream_catalog.h"
#include "features/playlists/data/xtream_credentials.h"
#include "core/network/http_request.h"
#include "ports/timer_scheduler.h"

#include <QByteArray>

#include <chrono>
#include <memory>

namespace kestro {

class HttpClient;

struct XtreamClientOptions {
    // Waits between tries of the catalogue requests.
    TimerScheduler *timers = &QtTimerScheduler::instance();
    // The live categories request is abandoned after this long so that a slow server does not hold
    // up the channel list; the channels then keep their category ids as groups.
    std::chrono::milliseconds liveCategoriesTimeout{std::chrono::seconds(4)};
    // How long a player API request may go without receiving anything before it is abandoned.
    std::chrono::milliseconds receiveTimeout{std::chrono::seconds(120)};
    // A reply that brings less than this within one receive time-out is abandoned too (it trickles).
    qint64 progressBytes = qint64(64) << 10;
    // No player API request takes longer than this: tens of megabytes of catalogue need 30 kB/s.
    std::chrono::milliseconds deadline{std::chrono::minutes(30)};
    // The most one catalogue answer (a list or its categories) may bring. 200,000 live channels or
    // 100,000 movies are 40 to 120 MB of JSON; this leaves twice that and bounds what one download
    // holds (its records take as much again).
    qint64 maxCatalogBytes = qint64(256) << 20;
    // The account answer (the request without an action) is an object of a few hundred bytes.
    qint64 maxAccountBytes = qint64(1) << 20;
    // The details of one title: a film's are a few kilobytes, a series' list every episode with its
    // plot and pictures, about 2 kB each, so a few MB for the longest-running ones.
    qint64 maxDetailsBytes = qint64(32) << 20;
};

// The Xtream Codes player API client behind the playlist catalog: live channels, movies and series
// with their categories, details of one title, and the account's expiry. Requests carry the
// profile's user agent, referer and origin; the large lists are retried on transient failures and
// decoded in background jobs. Used on the interface thread; lives as long as the catalog.
class XtreamClient final : public XtreamCatalog {
public:
    explicit XtreamClient(HttpClient &client, XtreamClientOptions options = {});

    bool isAccount(const SourceProfile &profile) const override;
    QString guideAddress(const SourceProfile &profile) const override;
    QCoro::Task<QList<Channel>> loadChannels(SourceProfile profile, QString liveStreamFormat) override;
    QCoro::Task<QList<MediaItem>> loadMedia(SourceProfile profile, MediaItemType type) override;
    QCoro::Task<std::optional<MediaDetails>> loadMediaDetails(SourceProfile profile, MediaItem item) override;
    QCoro::Task<std::optional<Instant>> loadExpiration(SourceProfile profile) override;

private:
    // A small answer read whole, within maxBytes (a FormatError past it).
    QCoro::Task<HttpResponse> playerApi(XtreamCredentials credentials, HttpQuery action, qint64 maxBytes);
    // A catalogue answer gathered piece by piece within the size budget (XtreamCatalogTooLargeError
    // past it), with the content type of its head; the background job that reads it joins its pieces.
    struct CatalogAnswer {
        std::shared_ptr<BudgetedBody> body;
        QByteArray contentType;
    };
    QCoro::Task<CatalogAnswer> catalogAnswer(
        XtreamCredentials credentials, QString action, std::optional<std::chrono::milliseconds> totalTimeout = std::nullopt);
    // A catalogue list or its categories, tried up to three times on transient failures.
    QCoro::Task<std::shared_ptr<BudgetedBody>> catalogBody(XtreamCredentials credentials, QString action);

    HttpClient &_client;
    XtreamClientOptions _options;
};

} // namespace kestro
