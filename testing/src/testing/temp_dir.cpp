/*
 * Gives tests a folder, an environment variable or a time zone of their own and undoes the change
 * in the destructor. Reading and writing in the folder both resolve their relative paths through
 * file().
 */
#include "testing/temp_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <ctime>
#include <stdexcept>

namespace kestro::testing {

TempDir::TempDir()
{
    if (!_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder");
    // The system's temporary folder can lie behind a symbolic link; resolving it here lets paths
    // compare equal to those from code that resolves links.
    _path = QDir(_dir.path()).canonicalPath();
}

QString TempDir::file(const QString &relative) const
{
    return _path + QLatin1Char('/') + relative;
}

QString TempDir::write(const QString &relative, const QByteArray &bytes) const
{
    const QString target = file(relative);
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile f(target);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write test file");
    f.write(bytes);
    return target;
}

// A file that is missing or cannot be opened gives the same empty result as an empty file.
QByteArray TempDir::read(const QString &relative) const
{
    QFile f(file(relative));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// qgetenv gives empty bytes both for an unset and for an empty variable, so _had keeps the two
// apart for the destructor.
ScopedEnv::ScopedEnv(const char *name, const QByteArray &value)
    : _name(name), _old(qgetenv(name)), _had(qEnvironmentVariableIsSet(name))
{
    qputenv(name, value);
}

ScopedEnv::~ScopedEnv()
{
    if (_had)
        qputenv(_name.constData(), _old);
    else
        qunsetenv(_name.constData());
}

ScopedTimeZone::ScopedTimeZone(const QByteArray &zone)
    : _old(qgetenv("TZ")), _had(qEnvironmentVariableIsSet("TZ"))
{
    qputenv("TZ", zone);
    // Makes the C library read TZ again.
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (_had)
        qputenv("TZ", _old);
    else
        qunsetenv("TZ");
    tzset();
}

} // namespace kestro::testing
