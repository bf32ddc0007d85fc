#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace kestro {

// How a channel's provider forms archive requests, how far back the archive reaches, the address or
// address template, and a correction in hours added to programme starts.
struct CatchupConfig {
    // "default", "append", "shift" or "xc"; empty when the source gives none.
    QString mode;
    int days = 0;
    // "default": the address template; "append": the text appended to the stream address;
    // "xc": the channel's live address (the stream address when absent); "shift": unused.
    std::optional<QString> source;
    double correction = 0.0;

    CatchupConfig() = default;
    CatchupConfig(QString mode, int days, std::optional<QString> source, double correction)
        : mode(std::move(mode)), days(days), source(std::move(source)), correction(correction) {}

    // days > 0 and one of the four modes; "default" and "append" also need a non-empty source.
    bool isSupported() const;

    // {"mode", "days", "source" (text or null), "correction"}.
    QJsonObject toJson() const;
    // Lenient: missing or null values read as ""/0/absent/0.0, fractional days truncate toward zero;
    // a value of the wrong type throws FormatError.
    static CatchupConfig fromJson(const QJsonObject &json);
};

} // namespace kestro
