#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <memory>

namespace kestro {

class NativeChannel;

// Text keys to text values in a fixed order: app_version, app_build, app_variant, os_version, model.
using InstalledAppMetadataMap = QList<QPair<QString, QString>>;

// Describes the running installation for the maker's service and the About page.
class InstalledAppMetadata {
public:
    // Never fails: without version information the map is app_version "unknown" and the variant;
    // model is left out when the host does not answer deviceModel. windowChannel may be null (no host).
    static QCoro::Task<InstalledAppMetadataMap> read(std::shared_ptr<NativeChannel> windowChannel);

    // The same from given version texts; an empty version means it could not be read.
    static QCoro::Task<InstalledAppMetadataMap> read(std::shared_ptr<NativeChannel> windowChannel, QString version,
                                                     QString build);
};

QString metadataValue(const InstalledAppMetadataMap &map, const QString &key);

} // namespace kestro
