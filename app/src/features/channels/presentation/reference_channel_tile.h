#pragma once

#include <QPointer>
#include <QString>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>

namespace kestro {

class AppMarqueeText;
class KestroFavoriteButton;

// A row of the desktop channel list: position number, logo, name, now-playing line and favourite
// button, highlighted (accent fill, light border) when selected, hovered or focused.
class ReferenceChannelTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int highlightDurationMs = 100;

    explicit ReferenceChannelTile(QWidget *parent = nullptr);

    void setNumber(int number);
    void setName(const QString &name);
    // Empty: a single line with the name.
    void setSubtitle(const QString &subtitle);
    // The logo view (a ChannelLogo of 38 px), taken as a child.
    void setLogo(QWidget *logo);
    void setFavorite(bool isFavorite);
    void setSelected(bool selected);
    void setOnTap(std::function<void()> onTap) { _onTap = std::move(onTap); }
    void setOnToggleFavorite(std::function<void()> onToggle) { _onToggleFavorite = std::move(onToggle); }

    bool isHighlighted() const { return _selected || _hovered || _focused; }
    bool isSelected() const { return _selected; }
    // clamp(window width / 1200, 1.0, 1.3).
    double textScale() const;
    AppMarqueeText *nameLine() const { return _name; }
    AppMarqueeText *subtitleLine() const { return _subtitle; }
    QRect favoriteButtonRect() const;
    KestroFavoriteButton *favoriteButton() const { return _favorite; }
    // The favourite button's tooltip, the same in every language.
    QString favoriteTooltip() const;
    QSize sizeHint() const override;

signals:
    void tapped();
    void favoriteToggled();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void highlightChanged();
    void restyle();
    void relayout();

    int _number = 1;
    QString _subtitleText;
    QPointer<QWidget> _logo;
    AppMarqueeText *_name;
    AppMarqueeText *_subtitle;
    KestroFavoriteButton *_favorite;
    bool _isFavorite = false;
    bool _selected = false;
    bool _hovered = false;
    bool _focused = false;
    QVariantAnimation _highlight;
    double _t = 0;
    std::function<void()> _onTap;
    std::function<void()> _onToggleFavorite;
};

} // namespace kestro
