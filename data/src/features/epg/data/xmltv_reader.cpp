/*
 * Turns XMLTV bytes into channel and programme rows while they arrive. feed() passes the bytes to
 * expat, which calls back into start(), text() and end(); these fill one set of member buffers
 * that the next element reuses, and end() hands the finished row to the sink. Programmes pass
 * through deliver(), where the retention decides whether they are kept. An exception raised in
 * start() or end() is parked in _error and thrown again once expat has returned. finish() must
 * follow the last feed(), since only it notices a document that was cut short.
 */
#include "features/epg/data/xmltv_reader.h"

#include "features/epg/data/xmltv_date.h"
#include "ports/errors.h"

#include <expat.h>

#include <cstring>
#include <limits>

namespace kestro {

namespace {

// Length in bytes of the UTF-8 white space character at the start (or 0): the characters that text
// trimming removes, beyond ASCII: U+0085, U+00A0, U+1680, U+2000..U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000 and U+FEFF.
std::size_t spaceAt(std::string_view s, std::size_t i)
{
    // Reads past the end give 0, which matches none of the bytes below, so a sequence cut by the
    // end of the view is not white space.
    const auto b = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    const unsigned c = b(0);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D))
        return 1;
    if (c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0))
        return 2;
    if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80)
        return 3;
    if (c == 0xE2 && b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 || b(2) == 0xAF))
        return 3;
    if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F)
        return 3;
    if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80)
        return 3;
    if (c == 0xEF && b(1) == 0xBB && b(2) == 0xBF)
        return 3;
    return 0;
}

std::string_view trimmed(std::string_view s)
{
    std::size_t from = 0;
    while (from < s.size()) {
        const std::size_t n = spaceAt(s, from);
        if (n == 0)
            break;
        from += n;
    }
    std::size_t to = s.size();
    while (to > from) {
        // Step back over one character and test it.
        std::size_t begin = to - 1;
        while (begin > from && (static_cast<unsigned char>(s[begin]) & 0xC0) == 0x80)
            --begin;
        // The view is cut at to, so bytes already trimmed cannot complete a character; the match
        // must also end exactly at to.
        const std::size_t n = spaceAt(s.substr(0, to), begin);
        if (n == 0 || begin + n != to)
            break;
        to = begin;
    }
    return s.substr(from, to - from);
}

// Appends the beginning of text to buffer while buffer stays within cap UTF-16 code units; a
// character is never split, and once one does not fit the buffer counts as full.
void appendCapped(std::string &buffer, int &units, const char *text, int length, int cap)
{
    if (units >= cap)
        return;
    int i = 0;
    int taken = units;
    while (i < length) {
        const auto c = static_cast<unsigned char>(text[i]);
        const int bytes = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        // A four-byte character is a surrogate pair in UTF-16 and counts as two units. With a cap
        // of 4096 and 4095 units taken it would make 4097, so it is left out and the buffer is
        // marked full.
        const int width = bytes == 4 ? 2 : 1;
        if (taken + width > cap) {
            // A character that does not fit fills the buffer: what a later piece brings is not
            // kept either, so the text does not depend on how the input was cut.
            taken = cap;
            break;
        }
        taken += width;
        i += bytes;
    }
    // The step follows the lead byte alone and may pass the end of the piece; the append must not.
    if (i > length)
        i = length;
    buffer.append(text, static_cast<std::size_t>(i));
    units = taken;
}

const char *attribute(const char **attributes, const char *name)
{
    // Expat gives one flat array, name then value, ended by a null name.
    for (const char **a = attributes; *a; a += 2) {
        if (std::strcmp(a[0], name) == 0)
            return a[1];
    }
    return nullptr;
}

} // namespace

XmltvReader::XmltvReader(XmltvSink &sink, std::int64_t nowMillis, CatchupWindows windows)
    : _sink(sink), _retention(std::move(windows), nowMillis)
{
    // The document is read as UTF-8 whatever its declaration says: the bytes were checked as UTF-8.
    _parser = XML_ParserCreate("UTF-8");
    if (!_parser)
        throw std::bad_alloc();
    XML_SetUserData(_parser, this);
    // Expat is a C library and takes plain functions, so the handlers are static and find the
    // reader through the user data.
    XML_SetElementHandler(_parser, &XmltvReader::onStart, &XmltvReader::onEnd);
    XML_SetCharacterDataHandler(_parser, &XmltvReader::onText);
}

XmltvReader::~XmltvReader()
{
    XML_ParserFree(_parser);
}

void XmltvReader::feed(const char *data, std::size_t size)
{
    while (size > 0) {
        // XML_Parse takes its length as an int, so a larger block is cut into pieces that fit;
        // expat carries tokens over from one to the next.
        const std::size_t piece = std::min<std::size_t>(size, std::numeric_limits<int>::max() / 2);
        parse(data, piece, false);
        data += piece;
        size -= piece;
    }
}

void XmltvReader::finish()
{
    // Tested before the final parse, so an element left open is reported as an incomplete guide
    // and not as an XML syntax error. An empty <tv/> passes: the root was seen and the depth is
    // still 0.
    if (!_rootSeen || _depth > 0)
        throw FormatError(QStringLiteral("Incomplete guide"));
    parse(nullptr, 0, true);
}

void XmltvReader::parse(const char *data, std::size_t size, bool final)
{
    if (XML_Parse(_parser, data, static_cast<int>(size), final ? XML_TRUE : XML_FALSE) == XML_STATUS_OK)
        return;
    // A handler's own exception goes first: expat then reports only that it was stopped, which
    // would hide the cause.
    if (_error)
        std::rethrow_exception(_error);
    failXml();
}

void XmltvReader::failXml()
{
    const XML_Error code = XML_GetErrorCode(_parser);
    const auto line = static_cast<qulonglong>(XML_GetCurrentLineNumber(_parser));
    throw FormatError(QStringLiteral("Malformed guide: %1 at line %2")
                          .arg(QString::fromUtf8(XML_ErrorString(code)))
                          .arg(line));
}

void XmltvReader::onStart(void *self, const char *name, const char **attributes)
{
    auto *reader = static_cast<XmltvReader *>(self);
    try {
        reader->start(name, attributes);
    } catch (...) {
        // An exception must not unwind through expat's C frames. It is kept here, and the stop
        // makes XML_Parse return an error so that parse() can rethrow it.
        reader->_error = std::current_exception();
        XML_StopParser(reader->_parser, XML_FALSE);
    }
}

void XmltvReader::onEnd(void *self, const char *name)
{
    auto *reader = static_cast<XmltvReader *>(self);
    try {
        reader->end(name);
    } catch (...) {
        reader->_error = std::current_exception();
        XML_StopParser(reader->_parser, XML_FALSE);
    }
}

void XmltvReader::onText(void *self, const char *text, int length)
{
    static_cast<XmltvReader *>(self)->text(text, length);
}

void XmltvReader::start(const char *name, const char **attributes)
{
    // Expat reports <a/> as a start and an end; the tag's own bytes tell the two forms apart.
    bool selfClosing = false;
    int offset = 0;
    int size = 0;
    const char *context = XML_GetInputContext(_parser, &offset, &size);
    const int count = XML_GetCurrentByteCount(_parser);
    // For <a/> the count is 4, so the byte at offset + 2 is tested, the one before the closing
    // bracket.
    if (context && count >= 2 && offset + count <= size)
        selfClosing = context[offset + count - 2] == '/';

    if (!_rootSeen) {
        _rootSeen = true;
        if (std::strcmp(name, "tv") != 0)
            throw FormatError(QStringLiteral("Not XMLTV"));
    }
    // A self-closing element never enters _depth, so its end event must not lower it either; end()
    // uses up the flag.
    if (selfClosing) {
        _skipNextEnd = true;
        _target = Target::None;
        return;
    }
    // Depth 1 is the root, 2 a channel or programme, 3 their children. Deeper elements only move
    // the counter.
    ++_depth;
    if (_depth == 2) {
        if (std::strcmp(name, "channel") == 0) {
            const char *id = attribute(attributes, "id");
            _hasChannelId = id != nullptr;
            _channelId.assign(id ? id : "");
            _displayNames.clear();
        } else if (std::strcmp(name, "programme") == 0) {
            const char *channel = attribute(attributes, "channel");
            _hasProgrammeChannel = channel != nullptr;
            _programmeChannel.assign(channel ? channel : "");
            const char *start = attribute(attributes, "start");
            const char *stop = attribute(attributes, "stop");
            const auto startMs = start ? xmltvDateMillis(start) : std::nullopt;
            const auto stopMs = stop ? xmltvDateMillis(stop) : std::nullopt;
            _hasStart = startMs.has_value();
            _hasStop = stopMs.has_value();
            // Tells a missing stop, which may wait for the next programme, from an unreadable one,
            // which drops the programme.
            _stopGiven = stop != nullptr;
            _start = startMs.value_or(0);
            _stop = stopMs.value_or(0);
            const char *catchup = attribute(attributes, "catchup-id");
            _hasCatchupId = catchup != nullptr;
            _catchupId.assign(catchup ? catchup : "");
            _title.clear();
            _titleUnits = 0;
            _titleKept = false;
            // This start is the end of the programme waiting on the same channel: one begun at
            // 12:00 without a stop is handed over as 12:00 to 13:00 when the next begins at 13:00.
            if (!_waiting.empty() && _hasProgrammeChannel && _hasStart)
                closeWaiting(_start);
        }
    } else if (_depth == 3) {
        if (std::strcmp(name, "title") == 0) {
            if (!_titleKept) {
                // Nothing with text so far: this title is read afresh.
                _target = Target::Title;
                _title.clear();
                _titleUnits = 0;
            }
            _displayName.clear();
            _displayNameUnits = 0;
        } else if (std::strcmp(name, "display-name") == 0) {
            _target = Target::DisplayName;
            _displayName.clear();
            _displayNameUnits = 0;
        }
    }
}

void XmltvReader::end(const char *name)
{
    if (_skipNextEnd) {
        _skipNextEnd = false;
        return;
    }
    if (std::strcmp(name, "display-name") == 0) {
        const std::string_view value = trimmed(_displayName);
        if (!value.empty() && _displayNames.size() < maxDisplayNames)
            _displayNames.emplace_back(value);
    }
    if (_depth == 3) {
        // A title of white space alone does not count, so the next title element gets its turn.
        if (_target == Target::Title && !trimmed(_title).empty())
            _titleKept = true;
        _target = Target::None;
    } else if (_depth == 2) {
        if (std::strcmp(name, "channel") == 0) {
            if (_hasChannelId) {
                // The retention learns the channel as its element ends, before a later programme
                // is put to keeps().
                _retention.learnChannel(_channelId, _displayNames);
                _sink.channel(_channelId, _displayNames);
            }
        } else if (std::strcmp(name, "programme") == 0) {
            if (_hasProgrammeChannel && _hasStart && _hasStop) {
                deliver(_programmeChannel, _start, _stop, trimmed(_title), _hasCatchupId, _catchupId);
            } else if (_hasProgrammeChannel && _hasStart && !_stopGiven) {
                // The slot is new, since start() has already closed an earlier one of this
                // channel. The texts are copied because the next programme overwrites the members.
                Waiting &waiting = _waiting[_programmeChannel];
                waiting.start = _start;
                waiting.title.assign(trimmed(_title));
                waiting.hasCatchupId = _hasCatchupId;
                waiting.catchupId = _catchupId;
            }
        }
    }
    --_depth;
}

void XmltvReader::deliver(std::string_view channel, std::int64_t start, std::int64_t stop, std::string_view title,
                       bool hasCatchupId, std::string_view catchupId)
{
    // Drops empty and reversed spans too, such as a waiting programme of 13:00 whose successor
    // starts at 12:00.
    if (start >= stop || !_retention.keeps(channel, start, stop))
        return;
    XmltvProgramme row;
    row.channel = channel;
    row.start = start;
    row.stop = stop;
    row.title = title;
    row.hasCatchupId = hasCatchupId;
    row.catchupId = catchupId;
    _sink.programme(row);
}

void XmltvReader::closeWaiting(std::int64_t nextStart)
{
    const auto found = _waiting.find(_programmeChannel);
    if (found == _waiting.end())
        return;
    // Taken out first: the sink may throw, and the programme is handed over once.
    const Waiting waiting = std::move(found->second);
    _waiting.erase(found);
    deliver(_programmeChannel, waiting.start, nextStart, waiting.title, waiting.hasCatchupId, waiting.catchupId);
}

void XmltvReader::text(const char *text, int length)
{
    // Expat may deliver one text in several calls, so each piece is appended and the unit count
    // carries on.
    if (_target == Target::Title) {
        appendCapped(_title, _titleUnits, text, length, maxTitleLength);
    } else if (_target == Target::DisplayName) {
        appendCapped(_displayName, _displayNameUnits, text, length, maxDisplayNameLength);
    }
}

} // namespace kestro
