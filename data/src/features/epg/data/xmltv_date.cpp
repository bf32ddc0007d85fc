#include "features/epg/data/xmltv_date.h"

namespace kestro {

namespace {

bool readNumber(std::string_view text, std::size_t from, std::size_t count, std::int64_t &out)
{
    std::int64_t value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// Days since 1970-01-01 of a proleptic Gregorian date; months and days out of range roll over into
// the neighbouring ones, as calendar arithmetic usually does.
std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day)
{
    std::int64_t months = year * 12 + (month - 1);
    std::int64_t y = months >= 0 ? months / 12 : -((-months + 11) / 12);
    const std::int64_t m = months - y * 12 + 1; // 1..12
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (m + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + (day - 1);
}

} // namespace

std::optional<std::int64_t> xmltvDateMillis(std::string_view text)
{
    // The format lets the trailing parts of YYYYMMDDhhmmss go ("201607011200 +0100", "2016070112"):
    // hours, minutes and seconds that are left out are zero. The date itself must be whole.
    std::int64_t year, month, day, hour = 0, minute = 0, second = 0;
    if (text.size() < 8 || !readNumber(text, 0, 4, year) || !readNumber(text, 4, 2, month) || !readNumber(text, 6, 2, day))
        return std::nullopt;
    std::size_t at = 8;
    for (std::int64_t *part : {&hour, &minute, &second}) {
        if (at + 2 > text.size() || text[at] < '0' || text[at] > '9')
            break;
        if (!readNumber(text, at, 2, *part))
            return std::nullopt; // half a part
        at += 2;
    }
    // A shortened time ends where its zone or the text does: "2024010112ab00" and "20240101 1200"
    // are no times.
    if (at < 14) {
        std::size_t next = at;
        while (next < text.size() && isSpace(text[next]))
            ++next;
        if (next < text.size() && ((next == at && text[at] != '+' && text[at] != '-') || (text[next] >= '0' && text[next] <= '9')))
            return std::nullopt;
    }
    std::int64_t seconds = daysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;

    std::string_view trimmed = text;
    while (!trimmed.empty() && isSpace(trimmed.back()))
        trimmed.remove_suffix(1);
    if (trimmed.size() >= 5) {
        const std::string_view tail = trimmed.substr(trimmed.size() - 5);
        std::int64_t hours, minutes;
        if ((tail[0] == '+' || tail[0] == '-') && readNumber(tail, 1, 2, hours) && readNumber(tail, 3, 2, minutes)) {
            const std::int64_t offset = (hours * 60 + minutes) * 60;
            seconds -= tail[0] == '+' ? offset : -offset;
        }
    }
    return seconds * 1000;
}

} // namespace kestro
