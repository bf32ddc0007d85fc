#pragma once

#include <QPointer>
#include <QString>
#include <QThread>

#include <any>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <vector>

namespace kestro {

class Clock;
class SqliteMetadataBackend;

// One request to the metadata database: its id, the operation's name and its arguments, in the order
// of the backend operation. Values are moved, never deep-copied, between the threads.
struct MetadataRequest {
    std::int64_t id = 0;
    QString operation;
    std::vector<std::any> arguments;
};

// What the worker tells its store; delivered on the store's thread, in the order sent.
struct MetadataWorkerMessage {
    enum class Kind { Ready, Reply, Ended };
    Kind kind = Kind::Reply;
    std::int64_t id = 0;
    bool ok = false;
    std::any result;
};

// The thread named "metadata-database" that alone owns the SQLite connection. It opens the database,
// then runs the requests strictly one at a time in arrival order and replies to each before taking
// the next; after the request "close" it stops.
class MetadataDatabaseWorker final : public QThread {
public:
    using Sink = std::function<void(MetadataWorkerMessage)>;

    // `sink` is called on the worker thread; it must hand the message to the store's thread.
    MetadataDatabaseWorker(QString path, const Clock &clock, Sink sink);
    ~MetadataDatabaseWorker() override;

    void enqueue(MetadataRequest request);
    // Makes the worker end at once without answering what is queued, as a crashed worker would.
    void abortForTesting();

protected:
    void run() override;

private:
    bool takeNext(MetadataRequest &request);

    QString _path;
    const Clock &_clock;
    Sink _sink;
    std::mutex _mutex;
    std::condition_variable _wake;
    std::deque<MetadataRequest> _queue;
    bool _aborted = false;
};

// Runs one request on the backend; throws on failure, also for an unknown name or a wrong argument.
std::any dispatchMetadataRequest(SqliteMetadataBackend &backend, const QString &operation,
                                 std::vector<std::any> &arguments);

} // namespace kestro
