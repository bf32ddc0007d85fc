#pragma once

#include "controls/kestro_pressable.h"
#include "kit/kestro_icons.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace kestro {

class HeaderBrandIdentity;
class KestroCopyButton;

// A count with "," before every group of three digits from the right: 1234567 reads "1,234,567",
// -1234 reads "-1,234".
QString referenceCount(qint64 n);

// The home header's text button: the icon alone (a 40 × 40 target) or the label on one line (at least
// 40 × 44, 18 × 12 inner space), in the kit's button look with corner radius 12. The label is always
// the tooltip, so an icon-only action is still named. Without an action it is disabled.
class ReferenceAction : public KestroPressable {
    Q_OBJECT
public:
    struct Options {
        QString label;
        std::function<void()> onTap;
        KestroIcon icon;
        bool iconOnly = false;
    };

    static constexpr QRgb foreground = 0xFFF2F3F7;
    static constexpr double radius = 12;

    explicit ReferenceAction(Options options, QWidget *parent = nullptr);

    const Options &options() const { return _options; }
    void setLabel(const QString &label);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;
    Options _options;
};

// The identity values the header shows as chips: the device identifier ("MAC") and the device key.
struct ReferenceIdentity {
    QString deviceIdentifier;
    QString deviceKey;
};

// One identity chip: the icon (wide headers only), the label over the value (always left to right,
// shrunk to fit) and a compact copy button ("Copy " + label).
class ReferenceIdentityChip : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb fill = 0xFF161A26;
    static constexpr QRgb border = 0xFF30364A;
    static constexpr QRgb iconColor = 0xFFB6A6FF;
    static constexpr QRgb labelColor = 0xFF989FAF;
    static constexpr QRgb valueColor = 0xFFF2F3F7;

    ReferenceIdentityChip(const QString &label, const QString &value, KestroIcon icon, QWidget *parent = nullptr);

    void setShowsIcon(bool shows);
    bool showsIcon() const { return _showsIcon; }
    // The chip's name ("MAC", "Device key"); shownLabel() is what it shows in the window's language.
    QString label() const { return _label; }
    QString shownLabel() const;
    QString value() const { return _value; }
    KestroCopyButton *copyButton() const { return _copy; }

    // The chip at full size; narrower widths shrink the value.
    QSize naturalSize() const;
    QSize sizeHint() const override { return naturalSize(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    double textWidth() const;
    QString copyTooltip() const;

    QString _label;
    QString _value;
    KestroIcon _icon;
    bool _showsIcon = true;
    KestroCopyButton *_copy;
};

// The home page's header. It lays itself out from its own width: wide from 1000, the identity chips in
// the first row from 1500 (or, in a landscape window that is not wide, beside the brand), otherwise on
// a line of their own; the playlist surface framed in the first row when wide, else plain on a line below.
class ReferenceHomeHeader : public QWidget {
    Q_OBJECT
public:
    static constexpr double wideMinWidth = 1000;
    static constexpr double roomyMinWidth = 1500;

    struct Options {
        QString playlistText;
        QString playlistTooltip;
        std::optional<ReferenceIdentity> identity;
        std::function<void()> onPlaylistTap;
        ReferenceAction::Options searchAction;
        ReferenceAction::Options accountAction;
        std::function<void()> onBrandTap;
        // The application's logo for the brand block (taken over); none leaves the square empty.
        QWidget *logo = nullptr;
    };

    explicit ReferenceHomeHeader(Options options, QWidget *parent = nullptr);

    void setPlaylistText(const QString &text, const QString &tooltip);
    void setIdentity(std::optional<ReferenceIdentity> identity);

    bool isWide() const { return width() >= wideMinWidth; }
    // Where the chips sit now: none, in the first row, or on their own line below it.
    enum class ChipsPlace { none, firstRow, ownLine };
    ChipsPlace chipsPlace() const { return _chipsPlace; }
    bool playlistFramed() const { return _playlistFramed; }

    HeaderBrandIdentity *brand() const { return _brand; }
    QWidget *brandArea() const { return _brandArea; }
    ReferenceAction *searchAction() const { return _search; }
    ReferenceAction *accountAction() const { return _account; }
    QWidget *playlistSurface() const;
    ReferenceIdentityChip *identityChip(const QString &label) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    class PlaylistSurface;
    class BrandArea;
    struct Placement;
    Placement place(int width) const;
    void relayout();
    bool narrowLandscape(int width) const;
    void rebuildChips();

    Options _options;
    QWidget *_brandArea = nullptr;
    HeaderBrandIdentity *_brand = nullptr;
    QWidget *_logoBox = nullptr;
    QWidget *_chips = nullptr;
    PlaylistSurface *_playlist = nullptr;
    ReferenceAction *_search = nullptr;
    ReferenceAction *_account = nullptr;
    ChipsPlace _chipsPlace = ChipsPlace::none;
    bool _playlistFramed = false;
};

} // namespace kestro
