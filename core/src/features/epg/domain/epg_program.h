#pragma once

#include "ports/clock.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace kestro {

class EpgTimeline;

// One programme of a guide (an XMLTV snapshot or a provider's catch-up archive). Immutable; made only
// through create(), which normalises the channel id. Programmes have no value equality.
//
// A guide holds millions of these, so the record is kept small: texts are implicitly shared (pass one
// QStringList object for all programmes of a guide channel) and optional texts carry a flag instead of
// a std::optional each.
class EpgProgram {
public:
    // channelId is the guide's channel id as the guide writes it; it is stored normalised.
    static EpgProgram create(const QString &channelId, QString title, Instant start, Instant end,
                             std::optional<QString> catchupId = std::nullopt, QStringList channelNames = {},
                             std::optional<QString> startText = std::nullopt);

    // The normalised guide channel id.
    const QString &channelId() const { return _channelId; }
    const QString &title() const { return _title; }
    Instant start() const { return _start; }
    Instant end() const { return _end; }
    // The provider's archive id of the programme (XMLTV catchup-id, Xtream archive id).
    std::optional<QString> catchupId() const
    {
        return (_flags & HasCatchupId) ? std::optional<QString>(_catchupId) : std::nullopt;
    }
    // Display names of the guide channel; empty for archive programmes.
    const QStringList &channelNames() const { return _channelNames; }
    // The provider's own local start text ("yyyy-MM-dd HH:mm:ss"); only Xtream archive programmes.
    std::optional<QString> startText() const
    {
        return (_flags & HasStartText) ? std::optional<QString>(_startText) : std::nullopt;
    }

private:
    friend class EpgTimeline;
    enum Flag : quint8 { HasCatchupId = 1, HasStartText = 2 };

    EpgProgram() = default;

    QString _channelId;
    QString _title;
    Instant _start = 0;
    Instant _end = 0;
    QString _catchupId;
    QString _startText;
    QStringList _channelNames;
    quint8 _flags = 0;
};

} // namespace kestro
