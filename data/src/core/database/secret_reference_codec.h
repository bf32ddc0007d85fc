#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestro {

// The playlist secrets a database connection knows, each with its reference: 32 hexadecimal digits
// under which the secret itself is kept in the secure store ("stored_secret:" + reference).
// Immutable once built; shared between the store and its worker.
struct SecretTable {
    struct Entry {
        QString raw;
        QString ref; // empty: known, but there is no secure store to keep it in
    };
    SecretTable() = default;
    explicit SecretTable(const QList<Entry> &entries, const QHash<QString, QString> &valueByRef);

    // Whole address components to their reference tokens: each secret as given, percent-encoded, as a
    // path segment and form-encoded (the forms the program itself writes).
    QHash<QString, QString> tokenByComponent;
    // The lengths of the components above.
    QSet<qsizetype> componentLengths;
    QHash<QString, QString> valueByRef;
    // Each secret's reference (empty: none), for components that only decode to a secret.
    QHash<QString, QString> refByValue;
    // The lengths in UTF-8 bytes of the secrets above.
    QSet<qsizetype> valueUtf8Lengths;

    // The token of a whole component, or null when the component is no secret; found without making a
    // text of the component (an address has several, and few are as long as a secret).
    const QString *tokenFor(QStringView component) const
    {
        const qsizetype size = component.size();
        if (size == 0 || (size < 64 ? !(_shortLengths & (quint64(1) << size)) : !componentLengths.contains(size)))
            return nullptr;
        for (const auto &[text, token] : _components) {
            if (text.size() == size && QStringView(text) == component)
                return &token;
        }
        return nullptr;
    }

private:
    QList<std::pair<QString, QString>> _components; // tokenByComponent as a list
    quint64 _shortLengths = 0;                      // bit n: some component is n units long
};

// Keeps credentials out of the database file. In a stored address, each whole user-information part,
// path segment or query value whose decoded value equals a known secret (in whatever encoding: as
// given, percent-encoded in any way, "+" for a space in a query value) becomes a reference token
// (U+0001, a form letter and the secret's reference, followed for an uncommon encoding by the escapes
// it used); reading puts the secret back in the same encoding.
// A token names the secret's value, not a playlist, so an address always reads back exactly as it
// was written, whatever happens to the playlist later. The marker U+0001 is never part of an address
// and is escaped where a text already holds it.
//
// Used on the database worker's thread; references it does not know are asked of the resolver. A known
// secret without a reference makes redaction throw rather than write it.
class SecretReferenceCodec {
public:
    // The secret behind a reference, none when the secure store does not hold it; throws when it
    // cannot be asked.
    using Resolver = std::function<std::optional<QString>(const QString &ref)>;

    void setTable(std::shared_ptr<const SecretTable> table);
    void setResolver(Resolver resolver) { _resolver = std::move(resolver); }

    QString redact(const QString &address) const;
    std::optional<QString> redact(const std::optional<QString> &address) const;
    // The UTF-8 bytes of redact(address), written into `out` from its start (a buffer reused row by
    // row, grown when short and never shrunk); returns their count. The usual address is written in
    // one pass, without a text in between.
    size_t redactUtf8(QStringView address, std::vector<char> &out) const;
    // Any stored text: in a JSON document the content of every string is redacted as an address, any
    // other text as one address.
    QString redactText(const QString &text) const;

    QString restore(const QString &stored);
    std::optional<QString> restore(const std::optional<QString> &stored);
    // Appends the stored text with its references resolved to `out` (a buffer reused row by row).
    void restoreInto(QStringView stored, QString &out);

    // Adds the references that the stored text holds to `refs`.
    static void collectReferences(QStringView stored, QSet<QString> &refs);

    static constexpr int refLength = 32;

private:
    // Appends the address with its secrets replaced to `out`; false (and nothing appended) when it
    // holds none.
    bool redactEscaped(QStringView address, QString &out) const;
    std::optional<QString> secretFor(const QString &ref);

    std::shared_ptr<const SecretTable> _table = std::make_shared<const SecretTable>();
    QHash<QString, QString> _resolved;
    Resolver _resolver;
};

} // namespace kestro
