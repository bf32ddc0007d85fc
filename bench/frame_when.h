#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

// Lets the interface thread run until `done` (or the limit), then paints one frame of `window` into
// `frame`; whether `done` holds. It sleeps between events rather than spinning, so that waiting for a
// background job costs the interface thread (almost) nothing; the tick bounds each wait. One frame
// image serves the whole run, as a window keeps its backing store between frames.
template <typename Done>
bool frameWhen(QWidget &window, QImage &frame, Done done, qint64 limitMs = 60000)
{
    QElapsedTimer limit;
    limit.start();
    QTimer tick;
    tick.start(5);
    while (!done() && limit.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
    if (frame.size() != window.size())
        frame = QImage(window.size(), QImage::Format_ARGB32_Premultiplied);
    window.render(&frame);
    benchmark::DoNotOptimize(frame.bits());
    return done();
}
