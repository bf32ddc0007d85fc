#pragma once

#include "features/epg/data/guide_retention.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

typedef struct XML_ParserStruct *XML_Parser;

namespace kestro {

// One programme of a guide as the reader found it; texts are UTF-8 and valid only during the call.
struct XmltvProgramme {
    std::string_view channel; // the guide's channel id as written
    std::int64_t start = 0;   // UTC milliseconds
    std::int64_t stop = 0;
    std::string_view title; // trimmed
    bool hasCatchupId = false;
    std::string_view catchupId;
};

// Receives the rows of a guide while it is being read.
class XmltvSink {
public:
    virtual ~XmltvSink() = default;
    virtual void channel(std::string_view id, const std::vector<std::string> &displayNames) = 0;
    virtual void programme(const XmltvProgramme &programme) = 0;
};

// A streaming XMLTV reader over expat. It keeps only the element being read: channels and programmes
// go to the sink as soon as their element ends (a programme without a stop time once the next one of
// its channel starts, which gives its end; one per channel waits). Of several titles (one per
// language) the first with text is kept. Input must already be UTF-8 (it is read as such,
// whatever the document declares). Malformed XML, a root other than <tv> and a document that ends
// early throw FormatError; a sink's exception is passed on as it is.
class XmltvReader {
public:
    static constexpr int maxTitleLength = 4096;      // UTF-16 code units
    static constexpr int maxDisplayNameLength = 512; // UTF-16 code units
    static constexpr std::size_t maxDisplayNames = 16;

    // Programmes that have ended at now are dropped unless a catch-up window keeps them.
    XmltvReader(XmltvSink &sink, std::int64_t nowMillis, CatchupWindows windows = {});
    ~XmltvReader();
    XmltvReader(const XmltvReader &) = delete;
    XmltvReader &operator=(const XmltvReader &) = delete;

    void feed(const char *data, std::size_t size);
    void finish();

private:
    enum class Target { None, Title, DisplayName };

    static void onStart(void *self, const char *name, const char **attributes);
    static void onEnd(void *self, const char *name);
    static void onText(void *self, const char *text, int length);

    void start(const char *name, const char **attributes);
    void end(const char *name);
    void text(const char *text, int length);
    void parse(const char *data, std::size_t size, bool final);
    [[noreturn]] void failXml();

    XmltvSink &_sink;
    GuideRetention _retention;
    XML_Parser _parser = nullptr;
    std::exception_ptr _error;

    int _depth = 0;
    bool _rootSeen = false;
    bool _skipNextEnd = false; // the end event expat reports for a self-closing element
    Target _target = Target::None;

    std::string _displayName;
    int _displayNameUnits = 0;
    std::vector<std::string> _displayNames;
    bool _hasChannelId = false;
    std::string _channelId;

    bool _hasProgrammeChannel = false;
    std::string _programmeChannel;
    std::int64_t _start = 0;
    std::int64_t _stop = 0;
    bool _hasStart = false;
    bool _hasStop = false;
    bool _stopGiven = false; // the attribute is there, readable or not
    bool _hasCatchupId = false;
    std::string _catchupId;
    std::string _title;
    int _titleUnits = 0;
    bool _titleKept = false; // a title element with text ended: later ones (other languages) are not read

    // A programme without a stop time ends where the next programme of its channel starts: it waits
    // here, one per channel, until that programme comes. Those still waiting at the end are dropped.
    struct Waiting {
        std::int64_t start = 0;
        std::string title;
        bool hasCatchupId = false;
        std::string catchupId;
    };
    void closeWaiting(std::int64_t nextStart);
    void deliver(std::string_view channel, std::int64_t start, std::int64_t stop, std::string_view title,
              bool hasCatchupId, std::string_view catchupId);
    std::unordered_map<std::string, Waiting> _waiting;
};

} // namespace kestro
