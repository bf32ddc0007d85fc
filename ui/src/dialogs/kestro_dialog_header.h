#pragma once

#include "kit/kestro_icons.h"

#include <QWidget>

#include <optional>

namespace kestro {

class AppMarqueeText;

// The header row of dialogs: optional back button, icon, the title on one scrolling line, an optional
// count badge ("version-count") and an optional close button. The row is laid out left to right in
// every language; the title keeps the language's own direction.
class KestroDialogHeader : public QWidget {
    Q_OBJECT
public:
    KestroDialogHeader(const QString &title, KestroIcon icon = {}, bool showClose = false,
                       std::optional<int> count = std::nullopt, QWidget *backButton = nullptr,
                       QWidget *parent = nullptr);

    AppMarqueeText *titleText() const { return _title; }

protected:
    void changeEvent(QEvent *event) override;

private:
    AppMarqueeText *_title;
};

// The small count badge of a dialog header.
class KestroCountBadge : public QWidget {
    Q_OBJECT
public:
    explicit KestroCountBadge(int count, QWidget *parent = nullptr);
    QString text() const { return _text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont badgeFont() const;
    QString _text;
};

} // namespace kestro
