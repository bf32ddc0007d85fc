#pragma once

#include "ports/errors.h"

#include <exception>
#include <optional>

namespace kestro {

// A failed SQLite call: the primary and extended result codes, the operating system's error number
// of the failed file operation (0 when there was none) and SQLite's own message.
class SqliteError : public KestroError {
public:
    SqliteError(const QString &message, int code, int extendedCode, int systemError = 0)
        : KestroError(message), _code(code), _extendedCode(extendedCode), _systemError(systemError) {}

    int code() const noexcept { return _code; }                 // primary code, e.g. SQLITE_CONSTRAINT
    int extendedCode() const noexcept { return _extendedCode; } // e.g. SQLITE_CONSTRAINT_PRIMARYKEY
    int systemError() const noexcept { return _systemError; }   // errno, e.g. ENOSPC

private:
    int _code;
    int _extendedCode;
    int _systemError;
};

// What a failure of the store says about its disk: a full disk, a file or folder that cannot be
// written, a file that is not a readable database; none for any other failure.
std::optional<StorageProblem> storageProblemOf(const std::exception &error);
std::optional<StorageProblem> storageProblemOf(const std::exception_ptr &error);
// The same for an operating system error number.
std::optional<StorageProblem> storageProblemOfErrno(int systemError);

} // namespace kestro
