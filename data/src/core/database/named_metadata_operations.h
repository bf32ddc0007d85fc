#pragma once

#include <QString>

#include <any>
#include <vector>

namespace kestro {

class SqliteMetadataBackend;

// Runs the backend operation named `operation` (a member function of SqliteMetadataBackend of that name)
// with `arguments` in the order of its parameters, and returns its result (none when it returns none).
// An optional parameter may be given as its value, as std::optional of it, or not at all. Throws on
// failure, also for an unknown name and for an argument that is missing or of another type.
std::any runNamedMetadataOperation(SqliteMetadataBackend &backend, const QString &operation,
                                   std::vector<std::any> &arguments);

} // namespace kestro
