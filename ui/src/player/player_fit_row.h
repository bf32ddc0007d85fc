#pragma once

#include "player/reference_playback_action.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace kestro {

// Groups of controls laid out in one row, groups at least `groupGap` apart, the first at the start and
// the last at the end of the row when it is wider than its content. When the content is wider than the
// width it may take, every player action and badge in it is scaled down together (through the action
// scope's fit) until the row fits. Right to left the groups are mirrored.
class PlayerFitRow : public QWidget {
    Q_OBJECT
public:
    explicit PlayerFitRow(QWidget *parent = nullptr);

    // The widgets are re-parented into the row; widgets no longer named are hidden and left to their owner.
    void setGroups(const QList<QList<QWidget *>> &groups);
    void setSpacing(double spacing) { _spacing = spacing; relayout(); }
    void setGroupGap(double gap) { _groupGap = gap; relayout(); }
    // The widest the row may be, and whether it stretches to exactly that width.
    void setAvailableWidth(double width, bool fill = false);
    // Defaults for the actions of the row (the fit is the row's own).
    void setScopeDefaults(ReferencePlaybackActionScope::Values values);

    double fit() const { return _scope->values().fit; }
    double naturalWidth() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    bool isEmpty() const;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    void refit();
    double contentWidth() const;

    QList<QList<QPointer<QWidget>>> _groups;
    ReferencePlaybackActionScope *_scope;
    double _spacing = 8;
    double _groupGap = 16;
    double _available = 0;
    bool _fill = false;
    bool _laying = false;
    bool _fitting = false;
};

// Places widgets in centred lines no wider than width, spacing apart, in their reading order; answers
// the height used.
double layoutCentredLines(const QList<QWidget *> &widgets, QRect box, double spacing);

} // namespace kestro
