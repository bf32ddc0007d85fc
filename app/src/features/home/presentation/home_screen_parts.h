/*
 * Gives the page's source files their common icons, log category and prompt pieces, and a bridge
 * that turns the coroutine reading the app's metadata into a QFuture. The functions are inline so
 * that several source files can include them.
 */
#pragma once

// What the source files of HomeScreen share. home_screen.cpp builds the page, its tiles and footer and
// follows the providers; home_screen_sections.cpp opens, downloads and reloads the catalogue sections;
// home_screen_actions.cpp holds the header's and footer's actions (closing, the language, About, search).

#include "features/home/presentation/home_screen.h"

#include "core/device/installed_app_metadata.h"
#include "core/theme/app_theme.h"
#include "kit/kestro_icons.h"
#include "core/async/detach.h"

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QLabel>
#include <QLoggingCategory>
#include <QMap>
#include <QPromise>

#include <memory>

namespace kestro {

// Only declares the category; Qt needs one matching Q_LOGGING_CATEGORY definition in a source
// file.
Q_DECLARE_LOGGING_CATEGORY(homeLog)

constexpr KestroIcon liveTvIcon{0xe639};
constexpr KestroIcon movieIcon{0xe02c};
constexpr KestroIcon videoCollectionIcon{0xe04a};
constexpr KestroIcon playlistIcon{0xe05f};
constexpr KestroIcon refreshIcon{0xe5d5};
constexpr KestroIcon downloadIcon{0xe2c4};
constexpr KestroIcon personOutlineIcon{0xe7ff};
constexpr KestroIcon powerIcon{0xe8ac};
constexpr KestroIcon languageIcon{0xe894};
constexpr KestroIcon infoIcon{0xe88e};

// Returns at once with a future that a detached coroutine completes later, with either the map or
// the exception.
inline QFuture<QMap<QString, QString>> installedMetadata(std::shared_ptr<NativeChannel> channel)
{
    auto promise = std::make_shared<QPromise<QMap<QString, QString>>>();
    promise->start();
    QFuture<QMap<QString, QString>> future = promise->future();
    // Promise and channel are passed as parameters, so the coroutine frame owns them after this
    // function has returned.
    auto run = [](std::shared_ptr<QPromise<QMap<QString, QString>>> promise,
                  std::shared_ptr<NativeChannel> channel) -> QCoro::Task<void> {
        try {
            const InstalledAppMetadataMap pairs = co_await InstalledAppMetadata::read(std::move(channel));
            QMap<QString, QString> map;
            for (const auto &[key, value] : pairs)
                map.insert(key, value);
            promise->addResult(map);
        } catch (...) {
            promise->setException(std::current_exception());
        }
        promise->finish();
    };
    detach(run(promise, std::move(channel)), homeLog, "reading the app's information");
    return future;
}

// The label has no parent yet; the callers hand it to the modal as its body.
inline QLabel *messageBody(const QString &text)
{
    auto *body = new QLabel(text);
    body->setObjectName(QStringLiteral("home-prompt-message"));
    // Plain text keeps Qt from reading markup in the message: "<b>" would appear as typed.
    body->setTextFormat(Qt::PlainText);
    body->setWordWrap(true);
    QPalette palette = body->palette();
    palette.setColor(QPalette::WindowText, QColor::fromRgba(0xFFB8BDCB));
    body->setPalette(palette);
    AppTextStyle style;
    style.size = 15;
    body->setFont(style.font());
    return body;
}

// Answers of a prompt that has an alternate button, popped as int: confirm is 0 and alternate is
// 1. A prompt without that button pops a bool instead.
enum class PromptAction { confirm, alternate };

} // namespace kestro
