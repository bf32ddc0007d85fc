// The main of every test executable: one QApplication for the whole run, then GoogleTest.
#include <gtest/gtest.h>

#include <QApplication>
#include <clocale>
#include <cstdlib>

int main(int argc, char **argv)
{
    // Tests never need a real display unless they ask for one (widget tests run under Xvfb).
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    // As in the program: on a display, OpenGL contexts share their objects (the texture video path).
    if (qEnvironmentVariable("QT_QPA_PLATFORM") == QLatin1String("xcb"))
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("KestroTests"));
    QCoreApplication::setApplicationName(QStringLiteral("kestro-tests"));
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
