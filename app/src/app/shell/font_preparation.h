#pragma once

#include <QFont>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <vector>

namespace kestro {

// Lays out and draws a line of sample text in each of a list of fonts, one font per event-loop turn,
// so that a page opened later finds its fonts' engines, fallbacks and glyphs ready instead of making
// them all in its own first turn. Runs on the interface thread (fonts are per thread); each turn does
// one font, a millisecond or two. While it runs, FontReadiness says so.
class FontPreparation : public QObject {
    Q_OBJECT
public:
    using Prepare = std::function<void(const QFont &)>;

    explicit FontPreparation(std::vector<QFont> fonts, QObject *parent = nullptr);
    ~FontPreparation() override;

    // Starts after delay; every following font comes interval after the previous one. Starting again
    // while running, or once done, does nothing.
    void start(std::chrono::milliseconds delay, std::chrono::milliseconds interval);
    bool isDone() const { return _next >= _fonts.size(); }
    std::size_t preparedCount() const { return _next; }

    // What is done with each font (drawSample by default).
    void setPrepare(Prepare prepare) { _prepare = std::move(prepare); }

    // Shapes the sample text in font and draws it into a small image, which makes its engine and its
    // glyphs the way a widget's painting would.
    static void drawSample(const QFont &font);

signals:
    void finished();

private:
    void step();
    void end();

    std::vector<QFont> _fonts;
    std::size_t _next = 0;
    Prepare _prepare;
    QTimer _timer;
    bool _started = false;
    bool _running = false;
    std::chrono::milliseconds _interval{0};
};

} // namespace kestro
