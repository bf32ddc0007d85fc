// Catch-up addresses: availability and the address of a programme, for any configuration (mode,
// days, source or template, correction), channel address and times (all 64-bit instants).
//
// Invariants beyond "no crash" and no undefined behaviour (overflow in the arithmetic on instants):
// - an address is given only for an available programme;
// - an address holds no brace; a template's is http or https with a host, a timeshift address keeps
//   the scheme, host and port of the live address it was made from;
// - asking twice gives the same answer.

#include "fuzz_support.h"

#include "features/catchup/domain/catchup_playback.h"

#include <QUrl>

#include <cstring>

using namespace kestro;
using kestro::fuzz::check;
using kestro::fuzz::show;

namespace {

class FixedClock final : public Clock {
public:
    explicit FixedClock(Instant now) : _now(now) {}
    Instant nowMicros() const override { return _now; }

private:
    Instant _now;
};

const char *const kModes[] = {"default", "append", "shift", "xc", "", "flussonic"};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 4096)
        return 0;
    kestro::fuzz::Input in(data, size);
    const uint8_t shape = in.byte();
    const QString mode = QString::fromLatin1(kModes[shape % 6]);
    const int days = int(std::int32_t(in.number(4)));
    const uint64_t correctionBits = in.number(8);
    double correction = 0;
    if (shape & 0x40) {
        std::memcpy(&correction, &correctionBits, sizeof correction);
    } else {
        correction = double(std::int64_t(correctionBits) % 2000000) / 100.0; // hours, two decimals
    }
    // Times: near one another (the usual case) or anywhere in the 64-bit range.
    const bool anywhere = shape & 0x80;
    const Instant now = anywhere ? Instant(in.number(8)) : 1'700'000'000'000'000 + Instant(std::int32_t(in.number(4))) * 1000;
    const Instant start = anywhere ? Instant(in.number(8)) : now - Instant(in.number(4) % 100000) * 1'000'000;
    const Instant end = anywhere ? Instant(in.number(8)) : start + Instant(in.number(3)) * 1'000'000;

    const QString streamUrl = in.textField();
    const QString sourceText = in.textField();
    const std::optional<QString> source = (shape & 0x20) ? std::optional<QString>(sourceText) : std::nullopt;
    const QString catchupId = in.textField();
    const QString startText = in.textField();

    const Channel channel(QStringLiteral("1"), QStringLiteral("one"), QStringLiteral("one"), QStringLiteral("One"),
                          streamUrl, QStringLiteral("News"), std::nullopt, std::nullopt,
                          CatchupConfig(mode, days, source, correction));
    const EpgProgram programme = EpgProgram::create(
        QStringLiteral("one"), QStringLiteral("Title"), start, end,
        (shape & 0x10) ? std::optional<QString>(catchupId) : std::nullopt, {},
        (shape & 0x08) ? std::optional<QString>(startText) : std::nullopt);

    const FixedClock clock(now);
    const bool available = CatchupPlayback::isAvailable(channel, programme, now);
    const std::optional<QString> address = CatchupPlayback::url(channel, programme, clock);
    check(CatchupPlayback::url(channel, programme, clock) == address, "the same question gave another answer");
    if (!address)
        return 0;
    check(available, "an address for a programme that is not available");
    check(!address->contains(u'{') && !address->contains(u'}'), "a brace in an address", show(*address));
    const QUrl url(*address);
    if (mode == u"xc") {
        // The live address with its path rewritten: scheme, host and port stay.
        const QUrl live(source.value_or(streamUrl));
        // An explicit default port is dropped from the normalised text.
        const auto port = [](const QUrl &u) {
            return u.port(u.scheme() == u"http" ? 80 : u.scheme() == u"https" ? 443 : -1);
        };
        check(url.scheme() == live.scheme() && url.host() == live.host() && port(url) == port(live),
              "a timeshift address left the live address's server", show(*address));
        return 0;
    }
    check(url.isValid() && (url.scheme() == u"http" || url.scheme() == u"https") && !url.host().isEmpty(),
          "an address that is no web address", show(*address));
    return 0;
}
