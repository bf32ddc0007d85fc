#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace kestro::testing {

// A temporary folder removed with the object; paths inside it are built with file().
class TempDir {
public:
    TempDir();
    const QString &path() const { return _path; }
    QString file(const QString &relative) const;
    // Writes bytes to a file inside the folder (creating parent folders) and returns its path.
    QString write(const QString &relative, const QByteArray &bytes) const;
    QByteArray read(const QString &relative) const;

private:
    QTemporaryDir _dir;
    QString _path;
};

// Sets an environment variable for the lifetime of the object, restoring the old value after.
class ScopedEnv {
public:
    ScopedEnv(const char *name, const QByteArray &value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    QByteArray _name;
    QByteArray _old;
    bool _had;
};

// Runs the test under a fixed local time zone, e.g. ScopedTimeZone tz("Europe/Paris").
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const QByteArray &zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    QByteArray _old;
    bool _had;
};

} // namespace kestro::testing
