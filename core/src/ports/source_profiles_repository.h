#pragma once

#include "features/sources/domain/source_profile.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

namespace kestro {

// The playlist sources kept on this device, with their secrets, and the onboarding flag.
class SourceProfilesRepository {
public:
    virtual ~SourceProfilesRepository() = default;
    virtual QCoro::Task<QList<SourceProfile>> loadProfiles() = 0;
    virtual QCoro::Task<void> saveProfile(SourceProfile profile) = 0;
    virtual QCoro::Task<void> deleteProfile(QString id) = 0;
    virtual QCoro::Task<void> completeOnboarding() = 0;
    virtual QCoro::Task<bool> isOnboardingComplete() = 0;
};

} // namespace kestro
