/*
 * Runs the current test program again as a child process, limited to one test, and turns its exit
 * code and output into a result: nothing on success, otherwise the text to show.
 */
#include "testing/child_test.h"

#include <QCoreApplication>
#include <QProcess>

namespace kestro::testing {

std::optional<std::string> runTestInChild(const char *test, const QList<QPair<QString, QString>> &variables,
                                          const TempDir &home)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.file(QStringLiteral(".config")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.file(QStringLiteral(".local/share")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Inserted last, so the caller's values win over the inherited ones and those set above.
    for (const auto &[name, value] : variables)
        environment.insert(name, value);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + QLatin1String(test)});
    if (!child.waitForFinished(60000))
        return "the child did not end";
    const QString output = QString::fromLocal8Bit(child.readAll());
    // The exit code alone is not enough: a filter that matches no test also ends with 0, but its
    // summary says 0 tests.
    if (child.exitCode() != 0 || !output.contains(QLatin1String("[  PASSED  ] 1 test")))
        return output.toStdString();
    return std::nullopt;
}

} // namespace kestro::testing
