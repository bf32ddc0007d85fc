#pragma once

#include "ports/clock.h"

#include <QFuture>
#include <QImage>
#include <QMap>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace kestro {

class KestroIdentityField;
class KestroWordmark;

// The About page's own words, by the language of the widget's locale.
enum class AboutWord { device, mac, key, playlist, selected, none, expires, unavailable, website, support, disclaimer };
QString aboutWord(const QWidget *context, AboutWord word);
QString aboutWordFor(QStringView languageCode, AboutWord word);

// Whether a web site or support address may become a link: it parses, its scheme is https, http or
// mailto, and a mailto address has an address part, any other a host.
bool aboutLinkIsUsable(const QString &address);

// The logo, the wordmark and "Version <app_version>" ("Unavailable" while the metadata is missing, when
// it failed, or when the version is unknown). The metadata is loaded once per view.
class AppBuildInfo : public QWidget {
    Q_OBJECT
public:
    using MetadataLoader = std::function<QFuture<QMap<QString, QString>>()>;

    AppBuildInfo(MetadataLoader metadataLoader, QImage logo, bool compact, double scale = 1,
                 QWidget *parent = nullptr);

    QString versionText() const;
    QLabel *versionLabel() const { return _version; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void showMetadata();

    QFuture<QMap<QString, QString>> _metadata;
    QLabel *_version;
};

// The body of the About dialog: build information, a card with the device identifier and key (each
// copyable), a card with the selected playlist, its expiry and the dialog's action, the web site and
// support links, and the disclaimer. It never scrolls: content taller than its box is shrunk to fit,
// anchored top centre. From 900 wide every text is enlarged by wideTextScale.
class AppAboutContent : public QWidget {
    Q_OBJECT
public:
    struct Identity {
        QString deviceIdentifier;
        QString deviceKey;
        QString websiteAddress;
        QString supportAddress;
    };
    struct Options {
        AppBuildInfo::MetadataLoader metadataLoader;
        QImage logo;
        std::optional<Identity> identity;
        std::optional<QString> playlistName;
        std::optional<Instant> playlistExpiry;
        // Placed at the foot of the playlist card; the content takes ownership.
        QWidget *action = nullptr;
        double wideTextScale = 1.4;
        std::function<void(const QString &)> onOpenLink;
    };

    explicit AppAboutContent(Options options, QWidget *parent = nullptr);

    // What the current size gives: compact (lower than 680 or narrower than 360), the text factor, the
    // shrink factor of the fit, and whether the cards stand side by side (from 620 wide).
    bool isCompact() const { return _compact; }
    double textScale() const { return _textScale; }
    double fitScale() const { return _fitScale; }
    bool cardsSideBySide() const { return _sideBySide; }
    // The rows' values as shown, and the links kept.
    QStringList linkLabels() const;
    QWidget *column() const { return _column; }
    AppBuildInfo *buildInfo() const { return _buildInfo; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void rebuild();
    QWidget *buildColumn(double scale, int width);

    Options _options;
    QWidget *_column = nullptr;
    AppBuildInfo *_buildInfo = nullptr;
    QPointer<QWidget> _action;
    QList<QPair<QString, QString>> _links;
    QSize _builtFor;
    int _natural = 0;
    bool _compact = false;
    bool _sideBySide = false;
    double _textScale = 1;
    double _fitScale = 1;
};

} // namespace kestro
