/*
 * The list order is what loadProfiles returns, and saves and deletes edit that list by profile id.
 * The onboarding flag is separate: saving or deleting a source does not touch it. The failure
 * check comes first throughout, so failed calls neither change state nor count as loads.
 */
#pragma once

#include "ports/source_profiles_repository.h"
#include "testing/fakes/fake_failure.h"

#include <utility>

#include <algorithm>

namespace kestro::testing {

// Keeps the sources in memory, newest saved first; saving an existing id replaces it in place.
class FakeSourceProfilesRepository final : public SourceProfilesRepository {
public:
    QList<SourceProfile> profiles;
    bool onboardingComplete = false;
    FakeFailure failure;
    int loadCount = 0;

    QCoro::Task<QList<SourceProfile>> loadProfiles() override
    {
        failure.raiseIfSet();
        ++loadCount;
        co_return std::as_const(profiles);
    }
    QCoro::Task<void> saveProfile(SourceProfile profile) override
    {
        failure.raiseIfSet();
        // The search finishes before the profile is moved below, as the lambda reads its id by
        // reference. Saving a and then b gives b, a; saving a again keeps that order with a's new
        // content.
        auto existing = std::find_if(profiles.begin(), profiles.end(),
                                     [&](const SourceProfile &known) { return known.id == profile.id; });
        if (existing != profiles.end())
            *existing = std::move(profile);
        else
            profiles.prepend(std::move(profile));
        co_return;
    }
    QCoro::Task<void> deleteProfile(QString id) override
    {
        failure.raiseIfSet();
        const QString removed = id;
        // An unknown id removes nothing and is no error.
        profiles.removeIf([removed](const SourceProfile &known) { return known.id == removed; });
        co_return;
    }
    QCoro::Task<void> completeOnboarding() override
    {
        failure.raiseIfSet();
        onboardingComplete = true;
        co_return;
    }
    QCoro::Task<bool> isOnboardingComplete() override
    {
        failure.raiseIfSet();
        co_return onboardingComplete;
    }
};

} // namespace kestro::testing
