#pragma once

#include <QString>

#include <filesystem>
#include <system_error>

namespace kestro {

// The program's folders and the files it keeps beside its databases are readable by their owner
// only, as the databases are. Creates the folder with any missing parents; a folder of this user that
// is open to others is narrowed. Errors of the creation are given in `error`; narrowing is best effort.
void makeOwnerOnlyFolder(const std::filesystem::path &folder, std::error_code &error);
bool makeOwnerOnlyFolder(const QString &folder);

// Narrows an open file of this user that others may read or write to its owner (nothing elsewhere).
void narrowToOwner(int fd);
// The same for a file by path.
void narrowToOwner(const QString &file);

} // namespace kestro
