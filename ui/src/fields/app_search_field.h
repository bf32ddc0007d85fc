#pragma once

#include "fields/kestro_search_field.h"

namespace kestro {

// The application's search box: the kit's search field with the localised "Clear search" tooltip,
// never focused on its own, and dense when forced or when the window's shortest side is below 600.
class AppSearchField : public KestroSearchField {
    Q_OBJECT
public:
    struct Options {
        KestroTextController *controller = nullptr;
        QString hint;
        std::function<void(const QString &)> onChanged;
        std::function<void()> onClear;
        QString fieldKey;
        double maxWidth = std::numeric_limits<double>::infinity();
        bool forceCompact = false;
    };

    explicit AppSearchField(Options options, QWidget *parent = nullptr);

    static QString clearSearchText(const QWidget *widget);
    // Dense whatever the window (as forceCompact at construction).
    void setForceCompact(bool forceCompact);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void follow();
    bool _forceCompact;
};

} // namespace kestro
