#pragma once

#include <QMap>
#include <QString>

#include <exception>
#include <optional>

namespace kestro {

// The three catalogue sections of a playlist, in this order.
enum class HomeCatalogSection { liveTv, movies, series };

inline constexpr HomeCatalogSection kHomeCatalogSections[] = {HomeCatalogSection::liveTv, HomeCatalogSection::movies,
                                                              HomeCatalogSection::series};

// The section's key in the store's catalogue sync status: "live_tv", "movies", "series".
QString catalogSectionStoreKey(HomeCatalogSection section);
// "HomeCatalogSection.liveTv" and so on.
QString toString(HomeCatalogSection section);

enum class CatalogDownloadPhase { idle, downloading, ready, empty, failed };

// "CatalogDownloadPhase.idle" and so on.
QString toString(CatalogDownloadPhase phase);

struct CatalogDownloadUiState {
    CatalogDownloadPhase phase = CatalogDownloadPhase::idle;
    std::optional<QString> message{};
    // The failure behind a failed download's message, so that each window can say it in its own
    // language (userFacingErrorMessage); none where the message is the whole story.
    std::exception_ptr failure{};

    // Two states are the same when they say the same: the failure only words the message again.
    friend bool operator==(const CatalogDownloadUiState &a, const CatalogDownloadUiState &b)
    {
        return a.phase == b.phase && a.message == b.message;
    }
};

// A download's failure and its sentence (in the language of the app's settings).
struct CatalogDownloadFailure {
    QString sentence;
    std::exception_ptr error;
};

// The number of items one section download saved.
struct CatalogDownloadResult {
    int count = 0;

    friend bool operator==(const CatalogDownloadResult &, const CatalogDownloadResult &) = default;
};

// The app-wide download state: a section absent from the map is idle. Every change gives a new map
// that differs from the old one only in that section.
using CatalogDownloadStates = QMap<HomeCatalogSection, CatalogDownloadUiState>;

namespace catalog_download {

inline const QString kReadyMessage = QStringLiteral("Download finished. Open this section now.");
inline const QString kEmptyMessage = QStringLiteral("Download finished, but no content was returned.");

CatalogDownloadUiState stateFor(const CatalogDownloadStates &states, HomeCatalogSection section);
CatalogDownloadStates withDownloading(CatalogDownloadStates states, HomeCatalogSection section, QString message);
// A count other than 0 is ready, 0 is empty.
CatalogDownloadStates withReady(CatalogDownloadStates states, HomeCatalogSection section, int count);
CatalogDownloadStates withFailed(CatalogDownloadStates states, HomeCatalogSection section, QString message,
                                 std::exception_ptr failure = {});
// The sections that are downloading, by index (0 live TV, 1 movies, 2 series).
QList<int> downloadingSections(const CatalogDownloadStates &states);

} // namespace catalog_download

} // namespace kestro
