#pragma once

#include "ports/clock.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace kestro {

class KestroBackButton;
class QuickNavigationStrip;

// The playlist's expiry: a green or (once past) orange dot with "Expires On" or "Expired" and the date.
class ExpiryBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb fill = 0xFF10271F;
    static constexpr QRgb border = 0xFF204332;
    static constexpr QRgb activeDot = 0xFF42D99E;
    static constexpr QRgb expiredDot = 0xFFFFAB40; // the toolkit's orange accent
    static constexpr double radius = 22;
    static constexpr double dotSize = 7;

    explicit ExpiryBadge(QWidget *parent = nullptr);

    void setExpiresAt(Instant expiresAt, const Clock &clock);
    bool isExpired() const { return _expired; }
    QString text() const { return _text; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void refreshText();
    QFont textFont() const;

    Instant _expiresAt = 0;
    bool _expired = false;
    QString _text;
};

// The head of the browsing pages: the back button, the quick navigation strip (Home, Live TV,
// Movies, Series), the page's search control, the playlist's expiry, the clock and one action.
//
// The wide bar needs a section (selectedSection, or the title being one of the three section
// labels) and a window at least 700 wide; otherwise the compact bar shows. The wide bar shows the
// expiry and the clock from a window width of 1000; the compact bar puts the search control beside
// the title from 1500 and in a second row below that. Both keep their left-to-right order in every
// language.
class SectionTopBar : public QWidget {
    Q_OBJECT
public:
    static constexpr double wideMinWindowWidth = 700;
    static constexpr double clockMinWindowWidth = 1000;
    static constexpr double roomyMinWindowWidth = 1500;
    static constexpr double actionBox = 52;
    static constexpr double space = 12;
    static constexpr double bottomSpace = 10;

    struct Options {
        QString title;
        // 0 live TV, 1 movies, 2 series, -1 home.
        std::optional<int> selectedSection;
        std::optional<Instant> expiresAt;
        std::optional<double> categoryWidth;
        std::optional<double> contentWidth;
        std::function<void()> onBack;
        // Normally the page's search control; the bar takes it over.
        QWidget *trailing = nullptr;
        // An icon button; the bar takes it over.
        QWidget *action = nullptr;
        const Clock *clock = nullptr; // the system clock when none
    };

    explicit SectionTopBar(Options options, QWidget *parent = nullptr);
    ~SectionTopBar() override;

    // The section shown as selected: selectedSection, else the title's place among the section
    // labels, else none.
    std::optional<int> sectionIndex() const;
    bool isWide() const { return _wide; }
    // The width of the window the bar lays itself out for.
    double windowWidth() const;

    void setExpiresAt(std::optional<Instant> expiresAt);
    void setTitle(const QString &title);
    // The widths of the leading block and of the region that holds the search control (none: the
    // defaults), for pages whose columns move with the window.
    void setColumnWidths(std::optional<double> categoryWidth, std::optional<double> contentWidth);

    QuickNavigationStrip *strip() const { return _strip; }
    KestroBackButton *backButton() const { return _back; }
    ExpiryBadge *expiryBadge() const { return _badge; }
    QWidget *clock() const { return _clock; }
    QWidget *brand() const { return _brand; }
    QLabel *titleLabel() const { return _title; }
    QWidget *trailing() const { return _options.trailing; }
    QWidget *action() const { return _options.action; }

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    void layoutWide(double barHeight);
    void layoutCompact();
    void selectTab(int tab);
    double barHeight() const;

    Options _options;
    QWidget *_backBox = nullptr;
    KestroBackButton *_back = nullptr;
    QuickNavigationStrip *_strip = nullptr;
    QLabel *_title = nullptr;
    ExpiryBadge *_badge = nullptr;
    QWidget *_clock = nullptr;
    QWidget *_brand = nullptr;
    QWidget *_actionBox = nullptr;
    bool _wide = false;
    int _height = 0;
    bool _layingOut = false;
    // Whether the expiry has been set once (the constructor sets the one of the options).
    bool _expirySet = false;
};

} // namespace kestro
