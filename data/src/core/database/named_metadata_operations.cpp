/*
 * Calls a backend member function chosen by its name at run time. A table pairs each name with a
 * generated function that unpacks the type-erased arguments into the parameter types, makes the
 * call and packs the result. The types come from the member function's own signature, so a changed
 * signature changes the checks with it.
 */
#include "core/database/named_metadata_operations.h"

#include "core/database/sqlite_metadata_backend.h"
#include "ports/errors.h"

#include <QLatin1String>

#include <optional>
#include <type_traits>
#include <utility>

namespace kestro {

namespace {

using Arguments = std::vector<std::any>;

template <typename T>
struct IsOptional : std::false_type {};
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type {};

// Gives a copy of the argument as T. any_cast to a reference throws std::bad_any_cast when the
// stored type is not exactly T: nothing is converted, so an int does not pass for a 64-bit
// parameter.
template <typename T>
T argumentAt(Arguments &arguments, std::size_t index)
{
    if constexpr (IsOptional<T>::value) {
        if (index >= arguments.size() || !arguments[index].has_value())
            return std::nullopt;
        // The pointer form of any_cast gives null on another type instead of throwing. A plain
        // QString for a std::optional<QString> parameter is taken here; otherwise the argument
        // must hold the optional itself, or the cast below throws.
        if (const auto *value = std::any_cast<typename T::value_type>(&arguments[index]))
            return *value;
        return std::any_cast<const T &>(arguments[index]);
    } else {
        if (index >= arguments.size())
            throw StateError(QStringLiteral("Missing database argument"));
        return std::any_cast<const T &>(arguments[index]);
    }
}

// The backend's member function `Method`, called with arguments checked against its parameters.
template <auto Method>
struct NamedOperation;

// Takes the member pointer apart into result and parameter types. The pattern fits non-const
// member functions; a const one would find just the undefined primary template and fail to
// compile.
template <typename Result, typename... Parameters, Result (SqliteMetadataBackend::*Method)(Parameters...)>
struct NamedOperation<Method> {
    static std::any run(SqliteMetadataBackend &backend, Arguments &arguments)
    {
        return call(backend, arguments, std::index_sequence_for<Parameters...>());
    }

    // Expands to one argumentAt call per parameter, each with its own position. Reference and
    // const are stripped from the type first, as std::any stores plain values. Arguments beyond
    // the last parameter are not looked at.
    template <std::size_t... Index>
    static std::any call(SqliteMetadataBackend &backend, Arguments &arguments, std::index_sequence<Index...>)
    {
        if constexpr (std::is_void_v<Result>) {
            (backend.*Method)(argumentAt<std::decay_t<Parameters>>(arguments, Index)...);
            return {};
        } else {
            return (backend.*Method)(argumentAt<std::decay_t<Parameters>>(arguments, Index)...);
        }
    }
};

struct Named {
    const char *name;
    std::any (*run)(SqliteMetadataBackend &, Arguments &);
};

// The text and the member pointer come from the same word, so a name in the table cannot drift
// from the method it runs.
#define KESTRO_NAMED(method) Named{#method, &NamedOperation<&SqliteMetadataBackend::method>::run}

const Named namedOperations[] = {
    KESTRO_NAMED(isOnboardingComplete),
    KESTRO_NAMED(setOnboardingComplete),
    KESTRO_NAMED(readAppSetting),
    KESTRO_NAMED(writeAppSetting),
    KESTRO_NAMED(deleteAppSetting),
    KESTRO_NAMED(loadProfiles),
    KESTRO_NAMED(saveProfile),
    KESTRO_NAMED(deleteProfile),
    KESTRO_NAMED(loadCachedChannels),
    KESTRO_NAMED(saveCachedChannels),
    KESTRO_NAMED(loadCachedMedia),
    KESTRO_NAMED(saveCachedMedia),
    KESTRO_NAMED(loadCatalogCacheSnapshot),
    KESTRO_NAMED(loadFavoriteChannelIds),
    KESTRO_NAMED(loadFavoriteChannels),
    KESTRO_NAMED(setFavoriteChannel),
    KESTRO_NAMED(clearFavoriteChannels),
    KESTRO_NAMED(loadFavoriteMediaIds),
    KESTRO_NAMED(loadFavoriteMediaItems),
    KESTRO_NAMED(setFavoriteMediaItem),
    KESTRO_NAMED(clearFavoriteMedia),
    KESTRO_NAMED(loadRecentMediaItems),
    KESTRO_NAMED(saveRecentMediaItem),
    KESTRO_NAMED(clearRecentMediaItems),
    KESTRO_NAMED(loadPlaybackProgress),
    KESTRO_NAMED(loadPlaybackProgressBatch),
    KESTRO_NAMED(loadSavedPlaybackProgress),
    KESTRO_NAMED(loadLatestEpisodeProgressBatch),
    KESTRO_NAMED(loadLatestEpisodeProgress),
    KESTRO_NAMED(savePlaybackProgress),
    KESTRO_NAMED(clearPlaybackProgress),
    KESTRO_NAMED(loadRecentChannels),
    KESTRO_NAMED(saveRecentChannel),
    KESTRO_NAMED(clearRecentChannels),
    KESTRO_NAMED(referencedSecretRefs),
};

#undef KESTRO_NAMED

} // namespace

std::any runNamedMetadataOperation(SqliteMetadataBackend &backend, const QString &operation, Arguments &arguments)
{
    for (const Named &named : namedOperations) {
        if (operation == QLatin1String(named.name))
            return named.run(backend, arguments);
    }
    throw StateError(QStringLiteral("Unknown database operation"));
}

} // namespace kestro
