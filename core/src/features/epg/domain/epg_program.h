#pragma once

#include "ports/clock.h"

#include <QExplicitlySharedDataPointer>
#include <QSharedData>
#include <QString>
#include <QStringList>

#include <optional>

namespace kestro {

class EpgTimeline;

// One programme of a guide (an XMLTV snapshot or a provider's catch-up archive). Immutable; made only
// through create(), which normalises the channel id. Programmes have no value equality.
//
// A guide holds millions of these, so the record is kept small: texts are implicitly shared (pass one
// QStringList object for all programmes of a guide channel) and the rarely present archive texts live
// in one shared block that most programmes do not have.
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
        return (_extras && _extras->catchupId) ? _extras->catchupId : std::nullopt;
    }
    // Display names of the guide channel; empty for archive programmes.
    const QStringList &channelNames() const { return _channelNames; }
    // The provider's own local start text ("yyyy-MM-dd HH:mm:ss"); only Xtream archive programmes.
    std::optional<QString> startText() const
    {
        return _extras ? _extras->startText : std::nullopt;
    }

private:
    friend class EpgTimeline;
    struct Extras : QSharedData {
        std::optional<QString> catchupId;
        std::optional<QString> startText;
    };

    EpgProgram() = default;

    QString _channelId;
    QString _title;
    Instant _start = 0;
    Instant _end = 0;
    QStringList _channelNames;
    // Null unless the programme has an archive id or a start text; never changed once set.
    QExplicitlySharedDataPointer<Extras> _extras;
};

} // namespace kestro
