#pragma once

// The programme guide of the selected playlist: its programmes, their timeline, and its synchronisation.

#include "features/epg/domain/epg_program.h"
#include "features/epg/domain/epg_timeline.h"
#include "features/sources/domain/source_profile.h"
#include "state/providers.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>

namespace kestro {

extern const FutureProvider<QList<EpgProgram>> availableProgramsProvider;
// Synchronises a playlist's guide (the selected one's) keeping the ended programmes of its channels'
// catch-up windows; forced when the user asked for the guide, else only when it is due.
QCoro::Task<void> refreshPlaylistGuide(ProviderContainer &container, SourceProfile profile, bool force);
// The timeline of the selected guide, built off the interface thread.
extern const FutureProvider<std::shared_ptr<EpgTimeline>> indexedProgramsProvider;
extern const FutureProvider<void> epgPreparationProvider;
extern const Provider<std::shared_ptr<EpgTimeline>> epgTimelineProvider;
// The shared empty timeline, made once.
std::shared_ptr<EpgTimeline> emptyTimeline();

} // namespace kestro
