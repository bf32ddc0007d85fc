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

// Why the store's disk could not be used, where that is known; each gets its own sentence for the user.
enum class StorageProblem {
    ReadOnly, // the folder or the file cannot be written (read-only file system, access denied)
    DiskFull, // no space left on the device
    Damaged,  // the database file is not a readable database
};

// A failure of the local store whose cause is known. Keeps the fixed text of the failed request (for
// example "Database operation failed"), so that callers matching on the text see no difference.
class StorageError : public StateError {
public:
    StorageError(const QString &message, StorageProblem problem) : StateError(message), _problem(problem) {}
    StorageProblem problem() const noexcept { return _problem; }

private:
    StorageProblem _problem;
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
