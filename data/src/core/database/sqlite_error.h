#pragma once

#include "ports/errors.h"

namespace kestro {

// A failed SQLite call: the primary and extended result codes and SQLite's own message.
class SqliteError : public KestroError {
public:
    SqliteError(const QString &message, int code, int extendedCode)
        : KestroError(message), _code(code), _extendedCode(extendedCode) {}

    int code() const noexcept { return _code; }                 // primary code, e.g. SQLITE_CONSTRAINT
    int extendedCode() const noexcept { return _extendedCode; } // e.g. SQLITE_CONSTRAINT_PRIMARYKEY

private:
    int _code;
    int _extendedCode;
};

} // namespace kestro
