#pragma once

#include <QEasingCurve>
#include <QList>
#include <QScrollArea>
#include <QStringList>

#include <functional>

namespace kestro {

class AppButton;
class Clock;

// A sideways-scrolling strip of choice chips (the days of the catch-up screen, the sections of a dialog):
// one button per label, the selected one in the primary look, 6 of space after each. A chip reached by
// the keyboard is scrolled into view (150 ms). When the chips do not fit, the mouse wheel moves the strip
// by exactly the wheel's delta (the vertical one, else the horizontal one, reversed in right-to-left
// layouts) and the strip keeps the event from the list around it; when they fit, the wheel is left alone.
class AppChoiceStrip : public QScrollArea {
    Q_OBJECT
public:
    static constexpr int chipSpacing = 6;
    static constexpr std::chrono::milliseconds chipScrollDuration{150};
    static constexpr std::chrono::milliseconds animatedScrollDuration{200};

    AppChoiceStrip(QStringList labels, int selectedIndex, std::function<void(int)> onSelected,
                   QWidget *parent = nullptr);

    void setLabels(const QStringList &labels);
    void setSelectedIndex(int index);
    int selectedIndex() const { return _selectedIndex; }
    QList<AppButton *> chips() const { return _chips; }

    bool isOverflowing() const { return _overflowing; }
    int offset() const;
    int maxScrollExtent() const;
    // Moves the strip to offset (kept within the extent) over 200 ms with an ease-out curve.
    void animateTo(int offset);

    void setClock(const Clock *clock) { _clock = clock; }
    void setFrameInterval(std::chrono::milliseconds interval) { _frameInterval = interval; }

    // The ease-out curve of the strip's animated moves.
    static QEasingCurve easeOut();

signals:
    void overflowChanged(bool overflowing);

protected:
    void wheelEvent(QWheelEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    void applySelection();
    void updateOverflow();

    QStringList _labels;
    int _selectedIndex;
    std::function<void(int)> _onSelected;
    QWidget *_row;
    QList<AppButton *> _chips;
    bool _overflowing = false;
    const Clock *_clock = nullptr;
    std::chrono::milliseconds _frameInterval{16};
};

} // namespace kestro
