#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

class QAbstractScrollArea;
class QWidget;

namespace kestro {

// Small values a page keeps across the rebuilds of its views and across tab switches: scroll offsets,
// how many items a list has grown to. Every route of a navigator owns one; views find it with
// `PageStorage::of(this)` and use the fixed keys their screen defines (composite keys, such as a
// key text and a shelf title, through `key({...})`).
//
//   if (auto *storage = PageStorage::of(this))
//       _visibleCount = std::max(_visibleCount, storage->read(PageStorage::key({"channel-shelf-count", title})).toInt());
class PageStorage : public QObject {
    Q_OBJECT
public:
    explicit PageStorage(QObject *parent = nullptr);

    static QString key(const QStringList &parts);

    void write(const QString &key, const QVariant &value);
    // An invalid QVariant when nothing was written under the key.
    QVariant read(const QString &key) const;
    bool contains(const QString &key) const { return _values.contains(key); }

    // Makes this storage the one that views below `widget` find.
    void attachTo(QWidget *widget);
    // The storage of the nearest ancestor that has one (normally the route the view lies in).
    static PageStorage *of(const QWidget *widget);

    // Keeps the vertical scroll offset of `area` under `key`: restored as soon as the content is long
    // enough to reach it, written on every scroll.
    static void keepScrollOffset(QAbstractScrollArea *area, const QString &key);

private:
    QHash<QString, QVariant> _values;
};

} // namespace kestro
