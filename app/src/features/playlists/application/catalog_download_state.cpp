/*
 * Turns sections and phases into fixed strings and computes the next download map for a phase
 * change. The with functions take the map by value, replace one entry and return the result, so
 * the caller's own map stays as it was until it stores the new one. Nothing here keeps state or
 * checks which phase came before.
 */
#include "features/playlists/application/catalog_download_state.h"

namespace kestro {

QString catalogSectionStoreKey(HomeCatalogSection section)
{
    // There is no default label, so a compiler can warn when a new section is not handled; the
    // return after the switch covers values outside the enum.
    switch (section) {
    case HomeCatalogSection::liveTv:
        return QStringLiteral("live_tv");
    case HomeCatalogSection::movies:
        return QStringLiteral("movies");
    case HomeCatalogSection::series:
        return QStringLiteral("series");
    }
    return {};
}

QString toString(HomeCatalogSection section)
{
    switch (section) {
    case HomeCatalogSection::liveTv:
        return QStringLiteral("HomeCatalogSection.liveTv");
    case HomeCatalogSection::movies:
        return QStringLiteral("HomeCatalogSection.movies");
    case HomeCatalogSection::series:
        return QStringLiteral("HomeCatalogSection.series");
    }
    return {};
}

QString toString(CatalogDownloadPhase phase)
{
    switch (phase) {
    case CatalogDownloadPhase::idle:
        return QStringLiteral("CatalogDownloadPhase.idle");
    case CatalogDownloadPhase::downloading:
        return QStringLiteral("CatalogDownloadPhase.downloading");
    case CatalogDownloadPhase::ready:
        return QStringLiteral("CatalogDownloadPhase.ready");
    case CatalogDownloadPhase::empty:
        return QStringLiteral("CatalogDownloadPhase.empty");
    case CatalogDownloadPhase::failed:
        return QStringLiteral("CatalogDownloadPhase.failed");
    }
    return {};
}

namespace catalog_download {

CatalogDownloadUiState stateFor(const CatalogDownloadStates &states, HomeCatalogSection section)
{
    // The idle fallback is only returned, not inserted, so a lookup never adds an entry.
    return states.value(section, CatalogDownloadUiState{});
}

CatalogDownloadStates withDownloading(CatalogDownloadStates states, HomeCatalogSection section, QString message)
{
    // The whole entry is replaced, which also drops a failure kept from an earlier attempt.
    states.insert(section, {CatalogDownloadPhase::downloading, std::move(message)});
    return states;
}

CatalogDownloadStates withReady(CatalogDownloadStates states, HomeCatalogSection section, int count)
{
    // The count only picks the phase and its message; the number itself is not kept in the state.
    if (count != 0)
        states.insert(section, {CatalogDownloadPhase::ready, kReadyMessage});
    else
        states.insert(section, {CatalogDownloadPhase::empty, kEmptyMessage});
    return states;
}

CatalogDownloadStates withFailed(CatalogDownloadStates states, HomeCatalogSection section, QString message,
                                 std::exception_ptr failure)
{
    states.insert(section, {CatalogDownloadPhase::failed, std::move(message), std::move(failure)});
    return states;
}

QList<int> downloadingSections(const CatalogDownloadStates &states)
{
    QList<int> sections;
    // QMap iterates by key, so the result follows the enum order: movies started before live TV
    // still gives 0, 1.
    for (auto it = states.cbegin(); it != states.cend(); ++it) {
        if (it->phase == CatalogDownloadPhase::downloading)
            sections.append(static_cast<int>(it.key()));
    }
    return sections;
}

} // namespace catalog_download

} // namespace kestro
