#pragma once

#include <QSharedData>
#include <QSharedDataPointer>

#include <optional>
#include <utility>

namespace kestro {

// An optional value held behind one shared, reference-counted pointer: a pointer's size in the record
// that holds it, and records with equal settings (every channel of a playlist given the same catch-up
// configuration, say) can hold one copy between them. It reads like std::optional and converts to and
// from one; the value is immutable once held, so records sharing it never see each other's changes.
template <typename T>
class SharedOptional {
public:
    using value_type = T;

    SharedOptional() noexcept = default;
    SharedOptional(std::nullopt_t) noexcept {}
    SharedOptional(T value) : _d(new Holder(std::move(value))) {}
    SharedOptional(const std::optional<T> &value)
    {
        if (value)
            _d = new Holder(*value);
    }
    SharedOptional(std::optional<T> &&value)
    {
        if (value)
            _d = new Holder(std::move(*value));
    }

    SharedOptional &operator=(std::nullopt_t) noexcept
    {
        _d.reset();
        return *this;
    }

    bool has_value() const noexcept { return _d.constData() != nullptr; }
    explicit operator bool() const noexcept { return has_value(); }

    // Reading only, also through a record that is not const (which would otherwise copy a shared
    // value on every read): a new value is assigned whole.
    const T &operator*() const { return _d.constData()->value; }
    const T *operator->() const { return &_d.constData()->value; }

    const T &value() const
    {
        if (!has_value())
            throw std::bad_optional_access();
        return **this;
    }
    template <typename U>
    T value_or(U &&fallback) const
    {
        return has_value() ? **this : T(std::forward<U>(fallback));
    }

    void reset() noexcept { _d.reset(); }
    template <typename... Args>
    const T &emplace(Args &&...args)
    {
        _d = new Holder(T(std::forward<Args>(args)...));
        return **this;
    }

    operator std::optional<T>() const { return has_value() ? std::optional<T>(**this) : std::nullopt; }

    friend bool operator==(const SharedOptional &a, std::nullopt_t) noexcept { return !a.has_value(); }

private:
    struct Holder : QSharedData {
        explicit Holder(T v) : value(std::move(v)) {}
        T value;
    };
    QSharedDataPointer<Holder> _d;
};

} // namespace kestro
