// The HTTP client's checks of values from outside and the redaction of what reaches a log.
//
// Invariants beyond "no crash":
// - a header value as sent never holds CR or LF; a header name accepted is a non-empty token;
// - an address accepted for a request is http or https with a host, also after a query is added;
// - authorization headers are always shown as "<redacted>";
// - an address carrying secrets (user information, path, query, fragment) quoted anywhere in any
//   text, lone surrogates included, leaves nothing of the secrets in the redacted text.

#include "fuzz_support.h"

#include "core/network/log_redaction.h"
#include "core/network/query_encoding.h"
#include "core/network/request_headers.h"

#include <QUrl>

#include <algorithm>

using namespace kestro;
using kestro::fuzz::check;
using kestro::fuzz::show;

namespace {

bool isTokenCharacter(QChar c)
{
    const char16_t u = c.unicode();
    return u > 0x20 && u < 0x7F && !QStringView(u"()<>@,;:\\\"/[]?={}").contains(c);
}

// A text from raw UTF-16 units: any unit, lone surrogates included.
QString units(std::string_view bytes)
{
    QString out;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        out += QChar(char16_t(uint8_t(bytes[i]) | (uint8_t(bytes[i + 1]) << 8)));
    return out;
}

const QString kSecret = QStringLiteral("S3CR3Tqz");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    kestro::fuzz::Input in(data, size);
    const uint8_t shape = in.byte();
    const QString name = in.textField();
    const QString value = in.textField();
    const QString address = in.textField();
    const QString before = (shape & 1) ? units(in.field()) : in.textField();
    const QString after = (shape & 2) ? units(in.field()) : in.textField();

    const QByteArray sent = headerValue(value);
    check(!sent.contains('\r') && !sent.contains('\n'), "CR or LF in a header value", show(sent));
    if (isHeaderName(name)) {
        check(!name.isEmpty(), "an empty header name accepted");
        check(std::all_of(name.cbegin(), name.cend(), isTokenCharacter), "a header name that is no token", show(name));
    }
    const HttpHeaders shown = redactHeaders({{name, value}});
    if (isAuthorizationHeader(name))
        check(shown.first().second == u"<redacted>", "an authorization header shown", show(value));

    const QUrl url(address);
    if (isHttpAddress(url)) {
        check(url.scheme().toLower() == u"http" || url.scheme().toLower() == u"https", "an accepted scheme that is no web scheme");
        check(!url.host().isEmpty(), "an accepted address without host");
        check(isHttpAddress(withQuery(url, {{name, value}})), "a query made an address unacceptable", show(address));
    }

    redactAddressesInText(address);
    redactAddressesInText(before + after);
    if (before.contains(kSecret.left(4)) || after.contains(kSecret.left(4)))
        return 0;
    const QString schemes[] = {QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("rtmp"),
                               QStringLiteral("x-y.z+1")};
    const QString secretAddress = schemes[(shape >> 2) % 4] + QStringLiteral("://user:") + kSecret
        + QStringLiteral("@host.example:8080/live/u/") + kSecret + QStringLiteral("/12.ts?password=") + kSecret
        + QStringLiteral("&x=1#") + kSecret;
    const QString text = before + secretAddress + after;
    const QString redacted = redactAddressesInText(text);
    check(!redacted.contains(kSecret.left(4)), "a secret survived redaction", show(text) + "\n" + show(redacted));
    return 0;
}
