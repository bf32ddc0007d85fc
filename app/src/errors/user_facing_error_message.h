#pragma once

// app/src/errors: the sentences the application shows for failures, for the screens and the shared
// widgets alike. It reads the error kinds of core/ and data/ and the texts of l10n/, nothing above.

#include <QString>

#include <exception>

class QWidget;

namespace kestro {

class AppLocalizations;
struct UserMessage;

// A sentence of the data layer (a failed load's or save's) in a language; the provider's own words as
// they are.
QString userMessageText(const AppLocalizations &localizations, const UserMessage &message);

// The one sentence a person sees for a failure; views never show a raw exception. Pass the caught
// error (or std::current_exception()) and the view (for its window's language):
//
//     catch (const std::exception &e) { card->setMessage(userFacingErrorMessage(this, e)); }
//
// A catalog load's own sentence when it is presentable, fixed sentences per kind of request failure
// and per HTTP status, the account sentences when the provider's reply says the subscription has
// expired or the account is disabled, file and data format sentences, the local store's sentences for
// a missing or locked keyring, a read-only folder, a full disk and a damaged database file, and
// otherwise the localised "Additional details are unavailable right now.". Technical text (stack
// traces, request dumps, addresses, markup) and the provider's raw text are never shown. The sentences
// are shown in the given language.
QString userFacingErrorMessage(const AppLocalizations &localizations, const std::exception &error);
QString userFacingErrorMessage(const AppLocalizations &localizations, std::exception_ptr error);
QString userFacingErrorMessage(const QWidget *context, const std::exception &error);
QString userFacingErrorMessage(const QWidget *context, std::exception_ptr error);

} // namespace kestro
