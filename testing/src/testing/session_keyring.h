#pragma once

#include <QString>

namespace kestro::testing {

// Makes sure that this process has a D-Bus session with an unlocked Secret Service keyring for the
// tests of the secure store. A session the process already has (scripts/test's, or the one a test gave
// its child process) is used as it is; without one, a private keyring (PrivateKeyring) is started once
// for the rest of the run and made the process's session bus, so a plain ctest runs these tests too.
// Call it before anything in the process connects to the session bus. Answers an empty text when the
// keyring is there, else a sentence that says what is missing and how to run the tests.
QString sessionKeyring();

} // namespace kestro::testing
