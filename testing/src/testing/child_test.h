#pragma once

#include "testing/temp_dir.h"

#include <QList>
#include <QPair>
#include <QString>

#include <optional>
#include <string>

namespace kestro::testing {

// Runs one test of this program again in a child process with a home of its own and the given
// environment (a D-Bus session bus among it); the child's output when it failed. For tests that need
// what a process fixes at its start, such as the session bus its secure store talks to.
std::optional<std::string> runTestInChild(const char *test, const QList<QPair<QString, QString>> &variables,
                                          const TempDir &home);

} // namespace kestro::testing
