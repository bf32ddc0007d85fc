#pragma once

#include <QString>

#include <stdexcept>

namespace kestro {

// Base of the project's typed errors: carries a text meant for logs or, where a caller says so, the user.
class KestroError : public std::runtime_error {
public:
    explicit KestroError(const QString &message)
        : std::runtime_error(message.toStdString()), _message(message) {}
    const QString &message() const noexcept { return _message; }

private:
    QString _message;
};

// A failed precondition or a failed store/worker request with a fixed text.
class StateError : public KestroError {
public:
    using KestroError::KestroError;
};

// Input that does not have the expected form (a reply, a file, a stored value).
class FormatError : public KestroError {
public:
    using KestroError::KestroError;
};

// A file or folder that could not be read, written or created.
class FileSystemError : public KestroError {
public:
    using KestroError::KestroError;
};

} // namespace kestro
