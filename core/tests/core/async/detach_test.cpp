#include "core/async/detach.h"

#include "testing/await.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QLoggingCategory>
#include <QPromise>
#include <QStringList>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

using namespace kestro;
using kestro::testing::waitUntil;

namespace {

Q_LOGGING_CATEGORY(detachTestLog, "kestro.test.detach")

QStringList *seen = nullptr;

void record(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if (seen && type == QtWarningMsg && qstrcmp(context.category, "kestro.test.detach") == 0)
        seen->append(message);
}

// Waits for the hold, then ends as `how` says.
QCoro::Task<int> afterHold(QFuture<void> hold, int how)
{
    co_await hold;
    if (how == 1)
        throw std::runtime_error("disk full");
    if (how == 2)
        throw 7;
    co_return 1;
}

} // namespace

// A task nobody awaits ends on its own after the caller has gone on; its failure, of any kind, is
// logged under the caller's category as "<what> failed", and nothing reaches the caller.
TEST(Detach, LogsAFailureThatArrivesLaterAndNeverThrows)
{
    QStringList messages;
    seen = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(record);
    struct Case {
        int how;
        QString logged;
    };
    const Case cases[] = {
        {0, QString()},
        {1, QStringLiteral("saving a playlist failed: disk full")},
        {2, QStringLiteral("saving a playlist failed")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        messages.clear();
        QPromise<void> hold;
        hold.start();
        EXPECT_NO_THROW(detach(afterHold(hold.future(), c.how), detachTestLog, "saving a playlist"));
        EXPECT_TRUE(messages.isEmpty()) << "nothing has failed yet";
        bool ended = false;
        // The end of the task is seen through a second task queued behind it on the same hold.
        auto after = [](QFuture<void> h, bool *flag) -> QCoro::Task<void> {
            co_await h;
            *flag = true;
        };
        detach(after(hold.future(), &ended), detachTestLog, "waiting");
        hold.finish();
        EXPECT_TRUE(waitUntil([&] { return ended && messages.size() == (c.logged.isEmpty() ? 0 : 1); },
                              std::chrono::seconds(20)));
        EXPECT_EQ(messages, c.logged.isEmpty() ? QStringList() : QStringList{c.logged});
    }
    qInstallMessageHandler(previous);
    seen = nullptr;
}
