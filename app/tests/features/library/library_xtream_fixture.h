#pragma once

// The library views over the real container and store: an Xtream Codes account on a loopback
// provider that lists one series and a few movies and answers the series' details, the service
// stand-in for TMDB, and a themed window with a navigator that the container is attached to.
#include "../../app/app_container_fixture.h"
#include "library_test_support.h"

#include "testing/xtream_stand_in.h"

#include <memory>

namespace kestro::testing {

class LibraryXtreamTest : public AppContainerTest {
protected:
    void SetUp() override
    {
        AppContainerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        xtream.reply("get_series", ScriptedResponse::json(
                                       R"([{"series_id":20,"name":"Night Shift","category_id":"3","rating":"8.1"}])"));
        xtream.reply("get_series_categories", ScriptedResponse::json(R"([{"category_id":"3","category_name":"Drama"}])"));
        xtream.reply("get_vod_streams", ScriptedResponse::json(
                                            R"([{"stream_id":10,"name":"Heat","category_id":"1","container_extension":"mp4","year":"1995"},)"
                                            R"({"stream_id":11,"name":"Heat 4K","category_id":"1","container_extension":"mkv","year":"1995"},)"
                                            R"({"stream_id":12,"name":"Arrival","category_id":"1","container_extension":"mp4","year":"2016"}])"));
        xtream.reply("get_vod_categories", ScriptedResponse::json(R"([{"category_id":"1","category_name":"Cinema"}])"));
        // Season 1's second episode has no id, so no stream address.
        xtream.reply("get_series_info", ScriptedResponse::json(R"J({
            "info": {"name": "Night Shift", "genre": "Drama"},
            "episodes": {
                "1": [{"id": "101", "episode_num": 1, "title": "Pilot", "container_extension": "mp4",
                       "info": {"duration_secs": 2700, "rating": "7.4"}},
                      {"title": "Lost tape"},
                      {"id": "103", "episode_num": 3, "title": "Third shift", "container_extension": "mp4"}],
                "2": [{"id": "201", "episode_num": 1, "title": "Return", "container_extension": "mp4"},
                      {"id": "202", "episode_num": 2, "title": "Dawn", "container_extension": "mp4"}]
            }})J"));
        account = m3uProfile(QStringLiteral("x"), xtream.playlistLink(QStringLiteral("u"), QStringLiteral("p")));
        account.username = QStringLiteral("u");
        account.password = QStringLiteral("p");
        saveProfile(account);
        select(account.id);
    }
    void TearDown() override
    {
        window.reset();
        AppContainerTest::TearDown();
    }

    void download(HomeCatalogSection section) { await(container->read(catalogSyncControllerProvider)->downloadSection(section)); }

    // The series of the catalog and its details as the provider gives them.
    MediaItem series()
    {
        download(HomeCatalogSection::series);
        return value(seriesCatalogProvider).value(0);
    }
    MediaDetails detailsOf(const MediaItem &item)
    {
        const std::optional<MediaDetails> details = value(mediaDetailsProvider(item));
        EXPECT_TRUE(details);
        return details.value_or(MediaDetails{});
    }

    Navigator &showWindow(QSize size = {1280, 800}, AppLanguage language = AppLanguage::en)
    {
        window = std::make_unique<NavigatorWindow>(size, language);
        container->attachTo(&window->navigator);
        return window->navigator;
    }

    XtreamStandIn xtream;
    SourceProfile account;
    std::unique_ptr<NavigatorWindow> window;
};

} // namespace kestro::testing
