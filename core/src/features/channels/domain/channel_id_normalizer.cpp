#include "features/channels/domain/channel_id_normalizer.h"

namespace kestro {

QString normalizeChannelId(const QString &text)
{
    if (text.isEmpty())
        return QStringLiteral("");
    // Guides repeat ids millions of times: the key is written straight into one buffer of the
    // text's length, which it fills at most (lower-casing outside ASCII may lengthen it: then it grows).
    QString out(text.size(), Qt::Uninitialized);
    QChar *to = out.data();
    qsizetype length = 0;
    forEachChannelIdUnit(QStringView(text), [&](char16_t c) {
        if (length == out.size()) {
            out.resize(2 * out.size());
            to = out.data();
        }
        to[length++] = QChar(c);
    });
    out.truncate(length);
    return out;
}

} // namespace kestro
