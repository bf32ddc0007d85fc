/*
 * Swaps credentials in an address for two-character placeholders and back. Redacting first escapes
 * markers already present, then walks user information, path segments and query values, comparing
 * each as a whole with the secrets; all else is copied unchanged. Restoring is a single scan for
 * markers that needs no knowledge of address structure, but the same secrets in the same slots.
 */
#include "core/database/profile_secret_redactor.h"

#include <QUrl>

namespace kestro {

namespace {

constexpr QChar marker(u'\u0001');
// The letter at index i stands for the secret in slot i, lower case for the raw form and upper
// case for the percent-encoded one. Stored addresses contain these letters, so changing or
// reordering them would make existing rows restore wrongly.
constexpr char16_t rawCodes[] = {u'u', u'p', u't'};
constexpr char16_t encodedCodes[] = {u'U', u'P', u'T'};
constexpr char16_t escapedMarker = u'0';

} // namespace

ProfileSecretRedactor::ProfileSecretRedactor(const SourceProfileSecret &secret)
{
    // The order must match the code letters above. A missing or empty value leaves its slot empty
    // but does not shift the later ones.
    const std::optional<QString> values[] = {secret.username, secret.password, secret.token};
    for (int i = 0; i < 3; ++i) {
        if (values[i] && !values[i]->isEmpty()) {
            _secrets[i].raw = *values[i];
            _secrets[i].encoded = QString::fromLatin1(QUrl::toPercentEncoding(*values[i]));
            _empty = false;
        }
    }
}

ProfileSecretRedactor ProfileSecretRedactor::forProfile(const SourceProfile &profile)
{
    return ProfileSecretRedactor(SourceProfileSecret{profile.username, profile.password, profile.accessToken});
}

QString ProfileSecretRedactor::placeholderFor(QStringView component) const
{
    if (component.isEmpty())
        return {};
    for (int i = 0; i < 3; ++i) {
        const Secret &secret = _secrets[i];
        if (secret.raw.isEmpty())
            continue;
        // The raw form is tried first, since a secret like "abc" is the same in both forms. For "a
        // b", the component "a%20b" matches the encoded form instead and gets the upper-case
        // letter, so it comes back as "a%20b".
        if (component == secret.raw)
            return QString(marker) + QChar(rawCodes[i]);
        if (component == secret.encoded)
            return QString(marker) + QChar(encodedCodes[i]);
    }
    return {};
}

QString ProfileSecretRedactor::redact(const QString &address) const
{
    if (_empty)
        return address;
    QString text = address;
    // Without this, a marker followed by "u" in the address itself would come back as the user
    // name. It runs before any placeholder is written, so the placeholders' own markers are not
    // escaped.
    text.replace(marker, QString(marker) + QChar(escapedMarker));

    QString out;
    out.reserve(text.size());
    const auto append = [&](QStringView component) {
        const QString placeholder = placeholderFor(component);
        if (placeholder.isEmpty())
            out += component;
        else
            out += placeholder;
    };

    qsizetype pos = 0;
    const qsizetype fragment = text.indexOf(u'#');
    const qsizetype end = fragment < 0 ? text.size() : fragment;
    const qsizetype schemeEnd = text.indexOf(u"://");
    if (schemeEnd >= 0 && schemeEnd < end) {
        // scheme://[user[:password]@]host[:port]
        pos = schemeEnd + 3;
        out += QStringView(text).left(pos);
        qsizetype authorityEnd = pos;
        while (authorityEnd < end && text[authorityEnd] != u'/' && text[authorityEnd] != u'?')
            ++authorityEnd;
        const QStringView authority = QStringView(text).mid(pos, authorityEnd - pos);
        // The last '@' ends the user information, so an unescaped '@' inside a password stays part
        // of it. The first ':' then ends the user name, and later colons belong to the password.
        const qsizetype at = authority.lastIndexOf(u'@');
        if (at >= 0) {
            const QStringView userInfo = authority.left(at);
            const qsizetype colon = userInfo.indexOf(u':');
            if (colon >= 0) {
                append(userInfo.left(colon));
                out += u':';
                append(userInfo.mid(colon + 1));
            } else {
                append(userInfo);
            }
            out += authority.mid(at);
        } else {
            out += authority;
        }
        pos = authorityEnd;
    }

    // Path segments up to the query.
    qsizetype queryStart = text.indexOf(u'?', pos);
    // A '?' after the '#' is part of the fragment and starts no query.
    if (queryStart < 0 || queryStart > end)
        queryStart = end;
    // An address path begins with '/', so the first segment is empty and just its slash is copied.
    // In "/live/bob/1.ts" with user name "bob", the third segment is replaced; "bobby" would stay,
    // as it is not equal as a whole.
    while (pos < queryStart) {
        qsizetype slash = text.indexOf(u'/', pos);
        if (slash < 0 || slash > queryStart)
            slash = queryStart;
        append(QStringView(text).mid(pos, slash - pos));
        if (slash < queryStart)
            out += u'/';
        pos = slash + 1;
    }
    // The loop may have stepped one past the end of the last segment, so the position is set back
    // to the '?' or the end.
    pos = queryStart;

    // Query values.
    if (pos < end) {
        out += u'?';
        ++pos;
        while (pos <= end) {
            qsizetype amp = text.indexOf(u'&', pos);
            if (amp < 0 || amp > end)
                amp = end;
            const QStringView pair = QStringView(text).mid(pos, amp - pos);
            // The first '=' ends the key, so "k=abc==" has the value "abc==". A part without '='
            // is copied and not compared.
            const qsizetype equals = pair.indexOf(u'=');
            if (equals >= 0) {
                out += pair.left(equals + 1);
                append(pair.mid(equals + 1));
            } else {
                out += pair;
            }
            if (amp < end)
                out += u'&';
            pos = amp + 1;
        }
    }
    if (fragment >= 0)
        out += QStringView(text).mid(fragment);
    return out;
}

QString ProfileSecretRedactor::restore(const QString &stored) const
{
    if (_empty || !stored.contains(marker))
        return stored;
    QString out;
    out.reserve(stored.size() + 32);
    for (qsizetype i = 0; i < stored.size(); ++i) {
        const QChar c = stored[i];
        // A marker as the last character has no code after it and is kept as it is.
        if (c != marker || i + 1 >= stored.size()) {
            out += c;
            continue;
        }
        const char16_t code = stored[i + 1].unicode();
        QString replacement;
        if (code == escapedMarker)
            replacement = marker;
        for (int s = 0; s < 3; ++s) {
            if (code == rawCodes[s])
                replacement = _secrets[s].raw;
            else if (code == encodedCodes[s])
                replacement = _secrets[s].encoded;
        }
        if (replacement.isEmpty()) {
            // A placeholder whose secret is gone: keep it, the address cannot be rebuilt.
            out += c;
            continue;
        }
        // The secret goes straight to the output and is not scanned again, so a marker inside it
        // is not taken for a placeholder. The extra step then skips the code letter.
        out += replacement;
        ++i;
    }
    return out;
}

std::optional<QString> ProfileSecretRedactor::redact(const std::optional<QString> &address) const
{
    if (!address)
        return std::nullopt;
    return redact(*address);
}

std::optional<QString> ProfileSecretRedactor::restore(const std::optional<QString> &stored) const
{
    if (!stored)
        return std::nullopt;
    return restore(*stored);
}

} // namespace kestro
