#pragma once

#include <QtGlobal>

namespace kestro {

// How subtitles look: whether they show, their size in pixels, text and background colours (32-bit
// ARGB) and boldness. Built from the five stored settings and saved back through them.
struct SubtitleSettings {
    bool enabled = true;
    double size = 64.0;
    quint32 textColor = 0xFFFFFFFFu;
    quint32 backgroundColor = 0u;
    bool bold = true;

    SubtitleSettings withEnabled(bool value) const { auto copy = *this; copy.enabled = value; return copy; }
    SubtitleSettings withSize(double value) const { auto copy = *this; copy.size = value; return copy; }
    SubtitleSettings withTextColor(quint32 value) const { auto copy = *this; copy.textColor = value; return copy; }
    SubtitleSettings withBackgroundColor(quint32 value) const
    {
        auto copy = *this;
        copy.backgroundColor = value;
        return copy;
    }
    SubtitleSettings withBold(bool value) const { auto copy = *this; copy.bold = value; return copy; }

    friend bool operator==(const SubtitleSettings &, const SubtitleSettings &) = default;
};

} // namespace kestro
