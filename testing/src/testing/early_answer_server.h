#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <thread>

namespace kestro::testing {

// A server on one kept-alive connection that answers the second request before it is asked: the
// answer, announced whole but cut short, already waits when the request goes out, and the connection
// closes once the request has come. Qt reads an answer that waits when its request goes out by another
// road than one that comes later, and on that road it often ends the cut reply with no error at all,
// as a busy machine's timing makes it do now and then for an ordinary cut answer.
class EarlyAnswerServer {
public:
    struct Answer {
        QByteArray contentType;
        QByteArray body;
    };
    // `first` is answered whole; `second` is announced with its whole length and sent `cutBy` bytes short.
    EarlyAnswerServer(Answer first, Answer second, qsizetype cutBy);
    ~EarlyAnswerServer();
    EarlyAnswerServer(const EarlyAnswerServer &) = delete;
    EarlyAnswerServer &operator=(const EarlyAnswerServer &) = delete;

    QString url(const char *path) const;
    // Sends the cut answer now, before its request is made.
    void sendEarlyAnswer() { _release = true; }
    bool earlyAnswerSent() const { return _sent; }

private:
    void serve();

    Answer _first;
    Answer _second;
    qsizetype _cutBy;
    int _listener = -1;
    int _port = 0;
    std::atomic<bool> _release{false};
    std::atomic<bool> _sent{false};
    std::atomic<int> _connection{-1};
    std::thread _thread;
};

} // namespace kestro::testing
