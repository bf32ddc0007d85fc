#pragma once

#include <QByteArray>
#include <QString>

#include <concepts>
#include <memory>
#include <type_traits>
#include <optional>
#include <utility>
#include <variant>

namespace kestro {

// When a provider's new value counts as "the same" as its old one, so that nobody is notified.
// Implicitly shared containers (QList, QMap, QHash) compare by identity of their shared data: a list of 100,000 items built anew is a change, the same list handed on again is not, and no
// element is ever compared. Texts and other small values compare with ==; values without == always count as changed.
// A type can take part by offering its own `sameValue(const T &, const T &)` next to it.
template <typename T>
bool sameValue(const T &a, const T &b);

namespace detail {

template <typename T>
concept SharedData = requires(const T &a, const T &b) {
    { a.isSharedWith(b) } -> std::convertible_to<bool>;
};

// Texts are small values: compared by content.
template <typename T>
concept ComparedByIdentity = SharedData<T> && !std::is_same_v<T, QString> && !std::is_same_v<T, QByteArray>;

template <typename T>
concept EqualityComparable = requires(const T &a, const T &b) {
    { a == b } -> std::convertible_to<bool>;
};

} // namespace detail

template <typename T>
bool sameValue(const std::optional<T> &a, const std::optional<T> &b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || sameValue(*a, *b);
}

template <typename T>
bool sameValue(const T &a, const T &b)
{
    if constexpr (detail::ComparedByIdentity<T>)
        return a.isSharedWith(b);
    else if constexpr (detail::EqualityComparable<T>)
        return static_cast<bool>(a == b);
    else
        return false;
}

} // namespace kestro
