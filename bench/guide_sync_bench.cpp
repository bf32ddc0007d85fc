// A whole guide download: a generated XMLTV guide (10 MB or 100 MB, plain or gzip) served from a
// loopback server, streamed through inflate, UTF-8 check and the XML reader into a fresh snapshot,
// then read back as programmes. The process is pinned to one core (the first it may use), the server
// thread included.
// Counters: where the time went (network, inflate, parse, SQLite), the peak memory growth of the
// process during the sync, and the read-back time. The third argument turns synchronous=NORMAL on;
// the fourth merges row by row into the end-time index instead of building it again after the rows.
// KESTRO_BENCH_MERGE_CACHE sets the merge's page cache in KiB. 115 MB holds 1,000,000 programmes.
#include "features/epg/data/guide_snapshot_database.h"
#include "features/epg/data/guide_sync_worker.h"
#include "features/epg/data/utf8_stream_validator.h"
#include "paired_ratio.h"
#include "process_memory.h"
#include "testing/loopback_server.h"
#include "testing/xmltv_fixture.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <arpa/inet.h>
#include <expat.h>
#include <netinet/in.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fstream>
#include <map>
#include <memory>
#include <string>

using namespace kestro;
using kestro::bench::PairedRatio;
using kestro::bench::resetPeakRss;
using kestro::bench::statusKb;

namespace {

// Both benchmarks sync with a current time of kFirstStart - 1. A programme counts as ended when
// its stop is not after that time, so none is dropped and the stored count can be compared with
// the generated one.
constexpr std::int64_t kFirstStart = 1'800'000'000'000; // every programme lies in the future

// Keeps each generated guide by size and compression, so that the cost of writing it is paid once,
// at its first use. The returned references stay valid when more guides are added, because a
// std::map never moves its entries. The files live as long as the temporary directory does.
struct Fixtures {
    QTemporaryDir dir;
    std::map<std::pair<int, bool>, testing::XmltvFixtureResult> guides;

    const testing::XmltvFixtureResult &guide(int megabytes, bool gzip)
    {
        auto it = guides.find({megabytes, gzip});
        if (it != guides.end())
            return it->second;
        // About 115 bytes per programme: 100 MB holds about 900,000 programmes.
        const int channels = 1000;
        // Integer division rounds down at each step: 10 MB gives 86 programmes per channel (86,000
        // in all), 100 MB gives 869 and 115 MB gives exactly 1,000. The size means the XML before
        // compression, so the gzip guide of a size holds as many programmes as the plain one.
        const int perChannel = megabytes * 1'000'000 / 115 / channels;
        const testing::XmltvFixtureOptions options{.channels = channels,
                                             .programmesPerChannel = perChannel,
                                             .firstStartMillis = kFirstStart,
                                             .programmeMinutes = 30,
                                             .displayNamesPerChannel = 2,
                                             .withCatchupIds = false,
                                             .compact = true};
        const QString path = dir.filePath(QStringLiteral("guide-%1%2").arg(megabytes).arg(gzip ? ".xml.gz" : ".xml"));
        return guides.emplace(std::make_pair(megabytes, gzip), testing::writeXmltvFixture(path, options, gzip)).first->second;
    }
};

Fixtures &fixtures()
{
    // Made at the first call and shared by both benchmarks, which therefore read the same file
    // when they ask for the same size and compression.
    static Fixtures instance;
    return instance;
}

// The first of the cores the process may run on (taskset chooses them).
void pinToOneCore()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // When the mask can't be read the process stays unpinned and the benchmark still runs.
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            // The new mask holds this one core alone. Pid 0 means the calling thread, and threads
            // it starts afterwards inherit the mask.
            cpu_set_t set;
            CPU_ZERO(&set);
            CPU_SET(cpu, &set);
            sched_setaffinity(0, sizeof set, &set);
            return;
        }
    }
}

double seconds(std::int64_t nanos)
{
    return double(nanos) / 1e9;
}

void BM_GuideSync(benchmark::State &state)
{
    const int megabytes = static_cast<int>(state.range(0));
    const bool gzip = state.range(1) != 0;
    const bool relaxed = state.range(2) != 0;
    const bool rowByRow = state.range(3) != 0;
    // Fetched before the loop, so that generating the guide is not part of the measured time.
    const testing::XmltvFixtureResult &guide = fixtures().guide(megabytes, gzip);
    // Has to come before the server is made, since a thread takes over the affinity of its creator
    // only at the moment it starts.
    pinToOneCore();

    testing::LoopbackServer server;
    testing::ScriptedResponse response;
    response.bodyFile = guide.path;
    response.contentType = gzip ? "application/gzip" : "application/xml";
    server.route("GET", "/guide", response);

    GuideSyncOptions options;
    options.database.relaxedSync = relaxed;
    // Without the variable the option keeps its own default. A value that is not a number reads as
    // 0.
    if (qEnvironmentVariableIsSet("KESTRO_BENCH_MERGE_CACHE"))
        options.mergeCacheKib = qEnvironmentVariableIntValue("KESTRO_BENCH_MERGE_CACHE");
    if (rowByRow)
        options.endIndexMerge = GuideSnapshotDatabase::EndIndexMerge::RowByRow;
    QTemporaryDir snapshots;
    int run = 0;
    GuideSyncReport report;
    double readSeconds = 0;
    std::int64_t growthKb = 0;
    std::int64_t readCount = 0;
    for (auto _ : state) {
        // A new file name for each iteration, so that each sync starts with an empty database.
        const QString path = snapshots.filePath(QStringLiteral("snapshot-%1.sqlite").arg(++run));
        // The peak is reset after the current size is read, so that VmHWM below covers this sync
        // alone and not the generating of the guide. The difference is the growth in KiB.
        const std::int64_t before = statusKb("VmRSS");
        resetPeakRss();
        report = syncGuideSnapshot(path, server.url("/guide"), {}, kFirstStart - 1, options);
        growthKb = statusKb("VmHWM") - before;

        // Reading back and deleting the files stay out of the benchmark's time. The read has a
        // timer of its own and is reported as a counter.
        state.PauseTiming();
        QElapsedTimer reading;
        reading.start();
        readCount = GuideSnapshotDatabase::readPrograms(path, kFirstStart - 1).size();
        readSeconds = reading.nsecsElapsed() / 1e9;
        // Copies before the removal below. QFile::copy does not overwrite, so a file already at
        // that path stays as it is.
        if (qEnvironmentVariableIsSet("KESTRO_BENCH_KEEP_SNAPSHOT"))
            QFile::copy(path, qEnvironmentVariable("KESTRO_BENCH_KEEP_SNAPSHOT"));
        QFile::remove(path);
        // In WAL mode SQLite may keep these two files beside the database.
        QFile::remove(path + "-wal");
        QFile::remove(path + "-shm");
        state.ResumeTiming();
    }
    // The counters come from the last iteration's report. Comparing read_back_n with programmes
    // shows whether what was stored can be read again.
    state.counters["file_MB"] = double(guide.bytes) / 1e6;
    state.counters["programmes"] = double(report.programmes);
    state.counters["network_s"] = seconds(report.networkNanos);
    state.counters["inflate_s"] = seconds(report.inflateNanos);
    state.counters["parse_s"] = seconds(report.parseNanos);
    state.counters["sqlite_stage_s"] = seconds(report.stagingNanos);
    state.counters["sqlite_merge_s"] = seconds(report.mergeNanos);
    state.counters["rss_growth_MB"] = double(growthKb) / 1024.0;
    state.counters["read_back_s"] = readSeconds;
    state.counters["read_back_n"] = double(readCount);
}

} // namespace

// {megabytes, gzip, synchronous=NORMAL, row-by-row merge}
BENCHMARK(BM_GuideSync)
    ->ArgNames({"MB", "gzip", "relaxed", "rowbyrow"})
    ->Args({10, 0, 0, 0})
    ->Args({10, 1, 0, 0})
    ->Args({10, 0, 1, 0})
    ->Args({100, 0, 0, 0})
    ->Args({100, 1, 0, 0})
    ->Args({100, 0, 1, 0})
    ->Args({100, 0, 0, 1})
    ->Args({115, 0, 0, 0})
    ->Args({115, 0, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

// ---- The limit: a plain C program doing the same download into the same rows ----
//
// A socket GET of the guide, zlib's inflate when the body starts with the gzip magic, the strict UTF-8
// check, expat's streaming parse with the elements
// the snapshot keeps (channel ids and their display names, programmes with a start, a stop and their
// first title with text, trimmed; ended ones dropped), and SQLite with the snapshot's schema, pragmas,
// rows and indices. Two ways into the tables: `staged` runs the snapshot's own statements (batches of
// 256 rows into temporary staged tables, then the same merge transaction); `direct` is what a plain loader does,
// one transaction with the merge's pragmas that drops the end-time index, upserts the rows straight
// into the live tables as they are read and builds the index again, so that a guide that fails
// still leaves the stored rows as they were.

namespace {

namespace plain {

bool exec(sqlite3 *db, const char *sql)
{
    // Runs the statements of the string in turn and stops at the first error. Those before it have
    // already taken effect, unless a surrounding transaction is rolled back. Result rows are
    // thrown away.
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

// One statement with one number bound to it.
bool execAt(sqlite3 *db, const char *sql, long long value)
{
    // Stays null when preparing fails, and finalizing null does nothing, so there is one way out
    // for success and failure. The step must end in SQLITE_DONE, so this suits statements that
    // return no rows.
    sqlite3_stmt *statement = nullptr;
    const bool ok = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK
                    && sqlite3_bind_int64(statement, 1, value) == SQLITE_OK && sqlite3_step(statement) == SQLITE_DONE;
    sqlite3_finalize(statement);
    return ok;
}

// Days from 1 January 1970 to a Gregorian date, by arithmetic alone. For 1970-01-01 the year
// becomes 1969, era is 4, yoe 369 and doy 306: 584388 + 134685 + 92 - 3 + 306 - 719468 = 0.
long long days(long long y, long long m, long long d)
{
    // The year is taken to begin in March, so January and February belong to the year before. The
    // leap day then falls at the very end and shifts no other month.
    y -= m <= 2;
    // Eras are blocks of 400 years, each 146,097 days long. The correction makes the division
    // round down for negative years too, which keeps yoe between 0 and 399.
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const long long yoe = y - era * 400;
    // Counts months from March as 0. The factor 153 is the number of days in five months from
    // March to July, and the rounding spreads the 30s and 31s: March starts at day 0, April at 155
    // / 5 = 31, May at 308 / 5 = 61.
    const long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// "YYYYMMDDhhmmss +hhmm" as UTC milliseconds; false when it is no time.
bool timeOf(const char *s, long long *out)
{
    // Fourteen digits are required. The loop ends at the first other character, the terminating
    // zero included, so a short string is never read past its end.
    int v[14];
    for (int i = 0; i < 14; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        v[i] = s[i] - '0';
    }
    const long long year = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    // Seconds since 1970 as if the written time were UTC; the offset is taken off below.
    // "20270115090000 +0100" is 09:00 here and 08:00 after the offset, which gives
    // 1,800,000,000,000 ms.
    long long t = days(year, v[4] * 10 + v[5], v[6] * 10 + v[7]) * 86400 + (v[8] * 10 + v[9]) * 3600
                  + (v[10] * 10 + v[11]) * 60 + v[12] * 10 + v[13];
    const char *z = s + 14;
    while (*z == ' ')
        ++z;
    // The length check makes sure that the sign and four characters are there before z[1] to z[4]
    // are read. With no offset, or a shorter one, the time counts as UTC.
    if ((*z == '+' || *z == '-') && std::strlen(z) >= 5) {
        const long long offset = ((z[1] - '0') * 10 + (z[2] - '0')) * 3600 + ((z[3] - '0') * 10 + (z[4] - '0')) * 60;
        // A positive offset means local time is ahead of UTC, so it is subtracted; a negative one
        // is added.
        t -= *z == '+' ? offset : -offset;
    }
    *out = t * 1000;
    return true;
}

const char *attr(const char **a, const char *name)
{
    // Expat passes names and values by turns and ends the list with a null. The result points into
    // the parser's memory and is good only during the handler, which is why onStart copies what it
    // keeps. Null means the attribute is absent, which differs from an empty value.
    for (; *a; a += 2)
        if (std::strcmp(a[0], name) == 0)
            return a[1];
    return nullptr;
}

// A growing byte buffer that is reused for element after element. The bytes have no terminating
// zero, so size has to go with data wherever it is used. It owns its memory and must not be
// copied, since both copies would free it.
struct Text {
    // Null until the first append needs room. SQLite binds a null pointer as NULL, not as empty
    // text, so users put "" in its place.
    char *data = nullptr;
    std::size_t size = 0, capacity = 0;
    // Keeps the memory, so that once the buffers have grown to the usual text length parsing needs
    // no more allocations.
    void clear() { size = 0; }
    void append(const char *s, std::size_t n)
    {
        if (size + n > capacity) {
            // Twice the size needed, so that many small pieces cause few reallocations: 10 bytes
            // into an empty buffer reserve 20, and 15 more then reserve 50.
            capacity = (size + n) * 2;
            data = static_cast<char *>(std::realloc(data, capacity));
        }
        std::memcpy(data + size, s, n);
        size += n;
    }
    ~Text() { std::free(data); }
};

bool space(char c)
{
    // ASCII white space only: the blank and the range from tab to carriage return. Bytes of
    // multi-byte UTF-8 characters are 0x80 or above and never match.
    return c == ' ' || (c >= 0x09 && c <= 0x0D);
}

void trim(const Text &t, const char **from, std::size_t *n)
{
    // Moves two ends inwards without copying. The result points into the buffer and holds until
    // that buffer is next changed. Text of white space alone gives length 0.
    std::size_t a = 0, b = t.size;
    while (a < b && space(t.data[a]))
        ++a;
    while (b > a && space(t.data[b - 1]))
        --b;
    *from = t.data ? t.data + a : "";
    *n = b - a;
}

// The state of one load, shared by the three expat handlers through the user pointer. onStart
// resets the fields of a channel or programme, onText fills the buffer that target names, and
// onEnd binds the finished record and hands it to row.
struct Load {
    sqlite3 *db = nullptr;
    sqlite3_stmt *programme = nullptr, *channel = nullptr;
    XML_Parser parser = nullptr;
    long long now = 0;
    // rows counts channels and programmes together and sets the batch limits; programmes is the
    // count that syncGuide returns.
    long long rows = 0, programmes = 0;
    bool batches = true; // staged: a transaction of its own every 256 rows
    // The handlers can't return an error, so they set this and it stays set. The receive loop
    // looks at it after each XML_Parse.
    bool failed = false;
    // 1 is the root, 2 a channel or programme, 3 their children. Deeper elements only change the
    // depth, so their text still goes to the buffer of the enclosing title or name.
    int depth = 0;
    enum { None, Title, Name } target = None;
    Text id, names, name, progChannel, title, catchup;
    bool hasId = false, hasChannel = false, hasStart = false, hasStop = false, hasCatchup = false, titleKept = false;
    int nameCount = 0;
    long long start = 0, stop = 0;

    void row(sqlite3_stmt *s)
    {
        // Opens a transaction before rows 0, 256, 512 and so on. For 600 rows there are commits
        // after 256 and 512, and the last 88 rows are left for syncGuide to commit. In direct mode
        // one outer transaction covers everything and neither branch runs.
        if (batches && rows % 256 == 0 && !exec(db, "BEGIN"))
            failed = true;
        if (sqlite3_step(s) != SQLITE_DONE)
            failed = true;
        // Makes the statement ready for the next row. The bindings survive a reset, so each caller
        // has to bind every parameter again.
        sqlite3_reset(s);
        if (++rows % 256 == 0 && batches && !exec(db, "COMMIT"))
            failed = true;
    }
};

void XMLCALL onStart(void *user, const char *el, const char **a)
{
    Load &l = *static_cast<Load *>(user);
    ++l.depth;
    // A root other than tv means this is no guide. Parsing is stopped for good, XML_Parse reports
    // an error and the whole load fails.
    if (l.depth == 1) {
        if (std::strcmp(el, "tv") != 0) {
            l.failed = true;
            XML_StopParser(l.parser, XML_FALSE);
        }
    } else if (l.depth == 2) {
        if (std::strcmp(el, "channel") == 0) {
            const char *id = attr(a, "id");
            // Kept apart from the text, so that an empty id is stored as such while a channel
            // without the attribute is skipped.
            l.hasId = id != nullptr;
            l.id.clear();
            if (id)
                l.id.append(id, std::strlen(id));
            l.names.clear();
            // The names are gathered as the text of a JSON array: the bracket opens here, onEnd
            // adds the quoted names and closes it. A channel without names gives "[]".
            l.names.append("[", 1);
            l.nameCount = 0;
        } else if (std::strcmp(el, "programme") == 0) {
            const char *channel = attr(a, "channel"), *start = attr(a, "start"), *stop = attr(a, "stop");
            const char *catchup = attr(a, "catchup-id");
            l.hasChannel = channel != nullptr;
            l.progChannel.clear();
            if (channel)
                l.progChannel.append(channel, std::strlen(channel));
            // A time that is missing or can't be read leaves the flag false, and onEnd then drops
            // the programme.
            l.hasStart = start && timeOf(start, &l.start);
            l.hasStop = stop && timeOf(stop, &l.stop);
            l.hasCatchup = catchup != nullptr;
            l.catchup.clear();
            if (catchup)
                l.catchup.append(catchup, std::strlen(catchup));
            // Cleared for each programme, otherwise one without a title would take over the title
            // of the programme before it.
            l.title.clear();
            l.titleKept = false;
        }
    } else if (l.depth == 3) {
        // Titles are read until one has text. If the first is blank, titleKept stays false and the
        // second replaces it; after that, later titles are ignored.
        if (std::strcmp(el, "title") == 0 && !l.titleKept) {
            l.target = Load::Title;
            l.title.clear();
        } else if (std::strcmp(el, "display-name") == 0) {
            l.target = Load::Name;
            l.name.clear();
        }
    }
}

void XMLCALL onEnd(void *user, const char *el)
{
    Load &l = *static_cast<Load *>(user);
    const char *text;
    std::size_t n;
    // The depth is lowered only at the end of this handler, so it still names the level of the
    // element being closed, as in onStart.
    if (l.depth == 3) {
        // At most 16 names. Blank ones are not counted and use up no place.
        if (l.target == Load::Name && l.nameCount < 16) {
            trim(l.name, &text, &n);
            if (n > 0) {
                if (l.nameCount++ > 0)
                    l.names.append(",", 1);
                l.names.append("\"", 1);
                for (std::size_t i = 0; i < n; ++i) {
                    // Unsigned, because the bytes of a multi-byte character would be negative as
                    // plain char and pass for control characters below. The name A "1" is written
                    // as "A \"1\"".
                    const unsigned char c = static_cast<unsigned char>(text[i]);
                    char escaped[8];
                    if (c == '"' || c == '\\') {
                        escaped[0] = '\\';
                        escaped[1] = char(c);
                        l.names.append(escaped, 2);
                    } else if (c < 0x20) {
                        // Common control characters get their short escape. The code is passed in
                        // any case, but only the last format uses it.
                        std::snprintf(escaped, sizeof escaped, c == '\n' ? "\\n" : c == '\t' ? "\\t" : c == '\r' ? "\\r"
                                                               : c == '\b' ? "\\b" : c == '\f' ? "\\f" : "\\u%04x", c);
                        l.names.append(escaped, std::strlen(escaped));
                    } else {
                        l.names.append(text + i, 1);
                    }
                }
                l.names.append("\"", 1);
            }
        } else if (l.target == Load::Title) {
            trim(l.title, &text, &n);
            l.titleKept = n > 0;
        }
        l.target = Load::None;
    } else if (l.depth == 2) {
        if (std::strcmp(el, "channel") == 0 && l.hasId) {
            l.names.append("]", 1);
            // SQLITE_STATIC saves a copy: SQLite reads straight from the buffers. That holds
            // because they don't change before row has stepped the statement. The same goes for
            // the programme's texts below.
            sqlite3_bind_text(l.channel, 1, l.id.data ? l.id.data : "", int(l.id.size), SQLITE_STATIC);
            sqlite3_bind_text(l.channel, 2, l.names.data, int(l.names.size), SQLITE_STATIC);
            l.row(l.channel);
        } else if (std::strcmp(el, "programme") == 0 && l.hasChannel && l.hasStart && l.hasStop && l.start < l.stop
                   && l.stop > l.now) {
            // A programme whose titles are all blank or absent is still stored, with an empty
            // title. The text is never a null pointer, which would be bound as NULL and break the
            // NOT NULL column.
            trim(l.title, &text, &n);
            sqlite3_bind_text(l.programme, 1, l.progChannel.data ? l.progChannel.data : "", int(l.progChannel.size),
                              SQLITE_STATIC);
            sqlite3_bind_int64(l.programme, 2, l.start);
            sqlite3_bind_int64(l.programme, 3, l.stop);
            sqlite3_bind_text(l.programme, 4, text, int(n), SQLITE_STATIC);
            // Both cases have to bind, since a parameter left alone would keep the previous
            // programme's value. An empty attribute stays different from an absent one, which
            // becomes NULL.
            if (l.hasCatchup)
                sqlite3_bind_text(l.programme, 5, l.catchup.data ? l.catchup.data : "", int(l.catchup.size), SQLITE_STATIC);
            else
                sqlite3_bind_null(l.programme, 5);
            l.row(l.programme);
            // Counts programmes handed to the statement. Two with the same channel and start count
            // twice, though the upsert leaves one row.
            ++l.programmes;
        }
    }
    // After a database error the rest of the document is not parsed.
    if (l.failed)
        XML_StopParser(l.parser, XML_FALSE);
    --l.depth;
}

void XMLCALL onText(void *user, const char *s, int n)
{
    Load &l = *static_cast<Load *>(user);
    // Expat may deliver one text in several pieces, so they are appended. The limit is checked
    // before each piece and not within it: at 16,380 bytes a piece of 100 is still taken whole,
    // and the next one is dropped.
    if (l.target == Load::Title && l.title.size < 4 * 4096)
        l.title.append(s, std::size_t(n));
    else if (l.target == Load::Name && l.name.size < 4 * 512)
        l.name.append(s, std::size_t(n));
}

// The guide at http://127.0.0.1:port/path into a fresh snapshot at file; the programmes stored, or -1.
long long syncGuide(const char *file, int port, const char *path, long long now, bool staged)
{
    // From here on ok carries the result. Once it is false the remaining steps are skipped, but
    // the cleanup at the end still runs.
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(file, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        // A failed open can still leave a handle, which has to be closed.
        sqlite3_close(db);
        return -1;
    }
    sqlite3_busy_timeout(db, 5000);
    bool ok = exec(db, "PRAGMA journal_mode=WAL; PRAGMA busy_timeout=5000; PRAGMA cache_size=-2048; PRAGMA temp_store=FILE;"
                       "CREATE TABLE IF NOT EXISTS state (id INTEGER PRIMARY KEY CHECK(id=1), attempted INTEGER, "
                       "etag TEXT, modified TEXT, valid INTEGER NOT NULL DEFAULT 0);"
                       "INSERT OR IGNORE INTO state(id) VALUES(1);"
                       "UPDATE state SET attempted=NULL WHERE valid=0; PRAGMA user_version=1;"
                       "CREATE TABLE IF NOT EXISTS programs(channel TEXT NOT NULL, starts INTEGER NOT NULL, "
                       "ends INTEGER NOT NULL, title TEXT NOT NULL, catchup TEXT, PRIMARY KEY(channel,starts)) WITHOUT ROWID;"
                       "CREATE INDEX IF NOT EXISTS programs_end ON programs(ends);"
                       "CREATE TABLE IF NOT EXISTS channels(id TEXT PRIMARY KEY, names TEXT NOT NULL) WITHOUT ROWID;"
                       "BEGIN IMMEDIATE; SELECT * FROM state WHERE id=1;");
    // Completes the transaction that the statements above began. On a fresh file there is nothing
    // to delete.
    ok = ok && execAt(db, "DELETE FROM programs WHERE ends<=?", now) && exec(db, "COMMIT");
    // The staged tables copy the columns but not the primary key, so filling them costs no key
    // upkeep and duplicates wait for the merge. In the direct way the transaction opened here
    // stays open for the whole download.
    if (staged)
        ok = ok && exec(db, "PRAGMA synchronous=NORMAL;"
                            "DROP TABLE IF EXISTS staged_programs; DROP TABLE IF EXISTS staged_channels;"
                            "CREATE TEMP TABLE staged_programs AS SELECT * FROM programs WHERE 0;"
                            "CREATE TEMP TABLE staged_channels AS SELECT * FROM channels WHERE 0;");
    else
        ok = ok && exec(db, "PRAGMA synchronous=FULL; PRAGMA cache_size=-4096; BEGIN IMMEDIATE; DROP INDEX programs_end;");

    Load l;
    l.db = db;
    l.now = now;
    l.batches = staged;
    // Preparing needs the tables to exist, so this comes after the staged ones are created. Both
    // ways take the same parameters in the same order, and the handlers need not know which is in
    // use.
    ok = ok
         && sqlite3_prepare_v2(db, staged ? "INSERT INTO staged_programs VALUES(?,?,?,?,?)"
                                          : "INSERT INTO programs VALUES(?,?,?,?,?) ON CONFLICT(channel,starts) DO UPDATE "
                                            "SET ends=excluded.ends,title=excluded.title,catchup=excluded.catchup",
                               -1, &l.programme, nullptr) == SQLITE_OK
         && sqlite3_prepare_v2(db, staged ? "INSERT INTO staged_channels VALUES(?,?)"
                                          : "INSERT INTO channels VALUES(?,?) ON CONFLICT(id) DO UPDATE SET names=excluded.names",
                               -1, &l.channel, nullptr) == SQLITE_OK;
    // The encoding given here overrides the one the document declares.
    l.parser = XML_ParserCreate("UTF-8");
    XML_SetUserData(l.parser, &l);
    XML_SetElementHandler(l.parser, onStart, onEnd);
    XML_SetCharacterDataHandler(l.parser, onText);

    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ok = ok && fd >= 0 && connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    char request[256];
    const int requestSize = std::snprintf(request, sizeof request,
                                          "GET %s HTTP/1.1\r\nHost: 127.0.0.1:%d\r\nAccept-Encoding: gzip, deflate\r\n"
                                          "Connection: close\r\n\r\n", path, port);
    // A request sent only in part counts as a failure; there is no second attempt.
    ok = ok && send(fd, request, std::size_t(requestSize), 0) == requestSize;

    // Static, to keep 320 KiB off the stack. Two calls at the same time would therefore overwrite
    // each other's data.
    static char in[64 * 1024];
    static unsigned char out[256 * 1024];
    // The zeroed fields make zlib use its default allocator.
    z_stream z{};
    bool gzip = false, decided = false, streamEnded = false;
    Utf8StreamValidator utf8; // the snapshot's own check: plain C++ already
    std::size_t head = 0;
    // A length of -1 means that the head of the response is not complete yet.
    long long length = -1, received = 0;
    char header[8192];
    while (ok) {
        const ssize_t got = recv(fd, in, sizeof in, 0);
        if (got <= 0)
            break;
        const char *body = in;
        std::size_t n = std::size_t(got);
        if (length < 0) {
            // The head: status line and Content-Length.
            const std::size_t take = std::min(n, sizeof header - 1 - head);
            std::memcpy(header + head, in, take);
            head += take;
            header[head] = 0;
            const char *end = std::strstr(header, "\r\n\r\n");
            if (!end) {
                // The end of the head may still come with the next piece. If not all bytes fitted,
                // the head is too long and the load fails.
                ok = take == n;
                continue;
            }
            const std::size_t headSize = std::size_t(end + 4 - header);
            ok = std::strncmp(header, "HTTP/1.1 200", 12) == 0;
            const char *field = strcasestr(header, "\r\nContent-Length:");
            // 17 is the length of the searched text, line break included; atoll skips the blank
            // after it. A response without the field fails, since the loop relies on the length to
            // know where the body ends.
            length = field ? std::atoll(field + 17) : -1;
            ok = ok && length >= 0;
            // head - take bytes of the head came in earlier pieces and are not in this buffer.
            // With 100 bytes from before and a head of 150, the body starts 50 bytes into this
            // piece.
            body = in + (headSize - (head - take));
            n = std::size_t(in + got - body);
        }
        received += static_cast<long long>(n);
        if (!decided && n > 0) {
            decided = true;
            // Goes by the first bytes of the body, not by the content type, and is decided once
            // for the whole download.
            gzip = n >= 2 && static_cast<unsigned char>(body[0]) == 0x1F && static_cast<unsigned char>(body[1]) == 0x8B;
            // Adding 16 to the window bits tells zlib to expect a gzip header and trailer.
            ok = !gzip || inflateInit2(&z, 16 + MAX_WBITS) == Z_OK;
        }
        const auto text = [&](const unsigned char *p, std::size_t size) {
            // Bytes reach the parser only after the UTF-8 check has accepted them. A handler may
            // have failed although the parser reports success, hence the look at failed.
            ok = ok && utf8.feed(reinterpret_cast<const char *>(p), size)
                 && XML_Parse(l.parser, reinterpret_cast<const char *>(p), int(size), XML_FALSE) == XML_STATUS_OK
                 && !l.failed;
        };
        if (!gzip) {
            text(reinterpret_cast<const unsigned char *>(body), n);
        } else {
            z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(body));
            z.avail_in = uInt(n);
            // One piece of input can inflate to far more than the output buffer, so each round
            // passes on what it got and starts again with an empty buffer.
            while (ok && z.avail_in > 0 && !streamEnded) {
                z.next_out = out;
                z.avail_out = sizeof out;
                const int rc = inflate(&z, Z_NO_FLUSH);
                // Z_BUF_ERROR only says that no progress was possible this time, so it is not an
                // error here.
                ok = rc == Z_OK || rc == Z_STREAM_END || rc == Z_BUF_ERROR;
                text(out, sizeof out - z.avail_out);
                if (rc == Z_STREAM_END) {
                    // A gzip file may consist of several members in a row. The reset keeps the
                    // input position, so inflating goes on with the next member's header.
                    if (z.avail_in >= 2 && z.next_in[0] == 0x1F && z.next_in[1] == 0x8B)
                        ok = ok && inflateReset(&z) == Z_OK; // another member
                    else
                        streamEnded = true;
                }
            }
        }
        // Stops by the byte count and does not wait for the server to close the connection.
        if (received >= length)
            break;
    }
    if (fd >= 0)
        close(fd);
    // A body cut short or an unfinished gzip stream fails even if all that came was well formed.
    // The last, empty XML_Parse call makes expat report elements that are still open.
    ok = ok && received == length && (!gzip || streamEnded) && utf8.finish()
         && XML_Parse(l.parser, nullptr, 0, XML_TRUE) == XML_STATUS_OK && !l.failed;
    if (gzip)
        inflateEnd(&z);
    XML_ParserFree(l.parser);
    // The statements have to be finalized before the connection can close. Null ones, after a
    // failed prepare, do no harm.
    sqlite3_finalize(l.programme);
    sqlite3_finalize(l.channel);
    // Commits the last, partly filled batch. With 86,000 programmes and 1,000 channels that is
    // 87,000 - 339 * 256 = 216 rows. A full last batch has been committed by row already.
    if (ok && staged && l.rows % 256 != 0)
        ok = exec(db, "COMMIT");

    // Staged: the snapshot's merge transaction. Both: the channels without programmes go, the index is
    // built again and the state marked, in the one transaction.
    if (staged)
        ok = ok && exec(db, "PRAGMA synchronous=FULL; PRAGMA cache_size=-4096; BEGIN IMMEDIATE; DROP INDEX programs_end;"
                            "INSERT INTO programs SELECT * FROM staged_programs WHERE true ON CONFLICT(channel,starts) "
                            "DO UPDATE SET ends=excluded.ends,title=excluded.title,catchup=excluded.catchup;"
                            "INSERT INTO channels SELECT * FROM staged_channels WHERE true ON CONFLICT(id) DO "
                            "UPDATE SET names=excluded.names;");
    // The index is built after all rows are in place, from one sorted pass instead of an update
    // per row. The state becomes valid in the same commit, so a reader never sees the mark without
    // the rows.
    ok = ok && exec(db, "DELETE FROM channels WHERE id NOT IN (SELECT channel FROM programs);"
                        "CREATE INDEX programs_end ON programs(ends);")
         && execAt(db, "UPDATE state SET etag=NULL,modified=NULL,valid=1,attempted=? WHERE id=1", now)
         && exec(db, "COMMIT; PRAGMA cache_size=-2048;");
    // Takes back the open transaction, the dropped index included. If none is open the statement
    // fails, and that result is ignored.
    if (!ok)
        exec(db, "ROLLBACK");
    if (staged)
        exec(db, "DROP TABLE IF EXISTS staged_programs; DROP TABLE IF EXISTS staged_channels");
    sqlite3_close(db);
    return ok ? l.programmes : -1;
}

} // namespace plain

// Rows of one snapshot's table that the other's lacks, both ways (-1: not comparable).
long long differingRows(const QString &a, const QString &b)
{
    sqlite3 *db = nullptr;
    // Opened without SQLITE_OPEN_CREATE, so a missing snapshot gives -1 and not an empty database.
    if (sqlite3_open_v2(QFile::encodeName(a).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return -1;
    }
    sqlite3_stmt *attach = nullptr;
    // The file name is bound as a parameter, so quotes in the path need no escaping.
    sqlite3_prepare_v2(db, "ATTACH DATABASE ? AS other", -1, &attach, nullptr);
    // Has to outlive the step below, because SQLite does not copy it.
    const QByteArray other = QFile::encodeName(b);
    sqlite3_bind_text(attach, 1, other.constData(), int(other.size()), SQLITE_STATIC);
    const bool attached = sqlite3_step(attach) == SQLITE_DONE;
    sqlite3_finalize(attach);
    long long differing = attached ? 0 : -1;
    // EXCEPT finds only rows missing on the right, so each table is compared both ways. It treats
    // two NULLs as equal, which suits the catchup column. A programme stored with another title
    // counts twice, once in each direction.
    for (const char *sql : {"SELECT count(*) FROM (SELECT * FROM programs EXCEPT SELECT * FROM other.programs)",
                            "SELECT count(*) FROM (SELECT * FROM other.programs EXCEPT SELECT * FROM programs)",
                            "SELECT count(*) FROM (SELECT * FROM channels EXCEPT SELECT * FROM other.channels)",
                            "SELECT count(*) FROM (SELECT * FROM other.channels EXCEPT SELECT * FROM channels)"}) {
        sqlite3_stmt *count = nullptr;
        // Once the result is -1 it stays so and the remaining queries are not run.
        if (differing < 0 || sqlite3_prepare_v2(db, sql, -1, &count, nullptr) != SQLITE_OK || sqlite3_step(count) != SQLITE_ROW)
            differing = -1;
        else
            differing += sqlite3_column_int64(count, 0);
        sqlite3_finalize(count);
    }
    sqlite3_close(db);
    return differing;
}

void removeSnapshot(const QString &path)
{
    // Files that don't exist are passed over. Leaving the side files behind would let the next
    // round start with remains of this one.
    for (const QString &suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral(".sync-lock")})
        QFile::remove(path + suffix);
}

// The whole guide download into a fresh snapshot (as BM_GuideSync, on the cores the process is given,
// not pinned) against the plain program above doing the same download into the same rows, one after
// the other in each iteration; the third argument picks the limit's way into the tables (1: staged). The first iteration also checks that both snapshots hold the same rows.
void BM_GuideSyncVsPlainC(benchmark::State &state)
{
    const int megabytes = static_cast<int>(state.range(0));
    const bool gzip = state.range(1) != 0;
    const bool staged = state.range(2) != 0;
    const testing::XmltvFixtureResult &guide = fixtures().guide(megabytes, gzip);

    testing::LoopbackServer server;
    testing::ScriptedResponse response;
    response.bodyFile = guide.path;
    response.contentType = gzip ? "application/gzip" : "application/xml";
    server.route("GET", "/guide", response);
    const QString address = server.url("/guide");
    // The plain program opens its own socket and needs only the port; both sides download from the
    // same server.
    const int port = QUrl(address).port();

    QTemporaryDir snapshots;
    const QString subjectPath = snapshots.filePath(QStringLiteral("subject.sqlite"));
    const QString limitPath = snapshots.filePath(QStringLiteral("limit.sqlite"));
    const QByteArray limitFile = QFile::encodeName(limitPath);
    PairedRatio times;
    bool checked = false;
    for (auto _ : state) {
        std::int64_t stored = 0;
        long long plainStored = 0;
        // Each closure covers one whole download and nothing else. Their counts are kept outside,
        // so that they can be checked afterwards.
        times.run(
            state, [&] { stored = syncGuideSnapshot(subjectPath, address, {}, kFirstStart - 1).programmes; },
            [&] { plainStored = plain::syncGuide(limitFile.constData(), port, "/guide", kFirstStart - 1, staged); });
        // Both sides must have stored the full guide, otherwise their times would compare
        // different work.
        if (stored != guide.programmes || plainStored != guide.programmes)
            state.SkipWithError("wrong count");
        if (!checked) {
            checked = true;
            // -1, for snapshots that could not be compared, counts as a failure here too.
            if (differingRows(subjectPath, limitPath) != 0)
                state.SkipWithError("the limit stored other rows");
        }
        // Both files go after each round, so that each side always fills a new database and never
        // updates existing rows.
        removeSnapshot(subjectPath);
        removeSnapshot(limitPath);
    }
    times.report(state);
    state.counters["programmes"] = double(guide.programmes);
}

} // namespace

// Manual time, so the row comparison and the removal of files between rounds don't enter the
// reported time.
BENCHMARK(BM_GuideSyncVsPlainC)
    ->ArgNames({"MB", "gzip", "staged"})
    ->Args({10, 1, 0})
    ->Args({115, 0, 0})
    ->Args({115, 1, 0})
    ->Args({115, 0, 1})
    ->Args({115, 1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);
