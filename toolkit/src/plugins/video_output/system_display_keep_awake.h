#pragma once

#include "plugins/video_output/display_keep_awake.h"

#include <QString>

#include <functional>
#include <memory>

namespace kestro {

// Where the desktop's screen saver answers on the session bus.
struct ScreenSaverService {
    QString service = QStringLiteral("org.freedesktop.ScreenSaver");
    QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
};

// The display keep-awake of the operating system: on Windows the thread's execution state, elsewhere
// an inhibition of the desktop's screen saver over the session bus (a cookie held from Inhibit to
// UnInhibit). Calls to the bus never block; a release asked while the inhibition is still on its way
// is carried out as soon as the cookie arrives.
class SystemDisplayKeepAwake final : public DisplayKeepAwake {
public:
    using Log = std::function<void(const QString &)>;

    // `log` receives failures (a warning by default), at most one per failing call.
    explicit SystemDisplayKeepAwake(ScreenSaverService service = {}, Log log = {});
    ~SystemDisplayKeepAwake() override;

    void setKeepAwake(bool keepAwake) override;
    bool keepsAwake() const override;
    // Whether the system currently holds the display on for us.
    bool holdsInhibition() const;

    struct Session;

private:
    std::shared_ptr<Session> _session;
};

} // namespace kestro
