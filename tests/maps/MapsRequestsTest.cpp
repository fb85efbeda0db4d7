// SPDX-License-Identifier: GPL-3.0-or-later
#include "maps/MapsRequests.h"
#include "records/MinuteInstants.h"
#include "support/TimeZone.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

using namespace ostrel;
using ostrel::test::TTimeZone;

namespace {

TDateTime Local(int year, int month, int day, int hour, int minute) {
    return EncodeDate(year, month, day) + EncodeTime(hour, minute, 0, 0);
}

} // namespace

TEST(MapsRequestsTest, TextsAreEncodedAndPrintedWithoutSecrets) {
    EXPECT_EQ(PercentEncode("aZ09-._~"), "aZ09-._~");
    EXPECT_EQ(PercentEncode("p w&=?/%+é"), "p%20w%26%3D%3F%2F%25%2B%C3%A9");
    EXPECT_EQ(PercentEncode("measurement[value]"), "measurement%5Bvalue%5D");

    const std::pair<const char*, const char*> urls[] = {
        {"https://radmon.org/radmon.php?function=submit&password=x",
         "https://radmon.org/radmon.php"},
        {"http://u:secret@127.0.0.1:8080/a/b?k=1#f", "http://127.0.0.1:8080/a/b"},
        {"https://user@host", "https://host"},
        {"https://host/path@x", "https://host/path@x"},
        {"host/log2.asp#top", "host/log2.asp"},
    };
    for (const auto& [url, printable] : urls) {
        EXPECT_EQ(PrintableUrl(url), printable) << url;
    }

    EXPECT_EQ(MaskSecrets("key s3cr&t or s3cr%26t; s3cr&ts3cr&t", {"", "s3cr&t"}),
              "key *** or ***; ******");
    EXPECT_EQ(MaskSecrets("nothing here", {}), "nothing here");
    EXPECT_EQ(MaskSecrets("abab*", {"ab*"}), "");
    EXPECT_EQ(MaskSecrets("x*y", {"x", "y"}), "*******");
}

TEST(MapsRequestsTest, AMinuteStartsInUtcAsTheTimeZoneHasIt) {
    const struct {
        const char* Zone;
        TDateTime Start;
        const char* Utc;
    } cases[] = {
        {"Asia/Tokyo", Local(2026, 12, 9, 15, 23), "2026-12-09T06:23:00Z"},
        {"Asia/Tokyo", Local(2027, 1, 1, 3, 0), "2026-12-31T18:00:00Z"},
        {"Asia/Tokyo", Local(2024, 3, 1, 8, 59), "2024-02-29T23:59:00Z"},
        {"Europe/Berlin", Local(2026, 1, 15, 12, 0), "2026-01-15T11:00:00Z"},
        {"Europe/Berlin", Local(2026, 7, 15, 12, 0), "2026-07-15T10:00:00Z"},
        {"America/New_York", Local(2026, 12, 31, 22, 30), "2027-01-01T03:30:00Z"},
        {"UTC", Local(1999, 12, 31, 23, 59), "1999-12-31T23:59:00Z"},
    };
    for (const auto& c : cases) {
        TTimeZone zone(c.Zone);
        const std::optional<std::int64_t> instant = TMinuteInstants{}.Next(c.Start);
        EXPECT_EQ(instant ? UtcText(*instant).value_or("none") : "none", c.Utc) << c.Zone;
    }
    EXPECT_EQ(TMinuteInstants{}.Next(-1e9), std::nullopt);
    EXPECT_EQ(UtcText(253402300800), std::nullopt); // 10000-01-01
}

// A log's minutes in order across both changes of the clocks: the repeated
// hour's labels go on from the minute before them, the skipped hour's name
// nothing, and no two minutes share an instant.
TEST(MapsRequestsTest, MinutesAcrossTheClockChangesKeepTheirRealInstants) {
    TTimeZone zone("Europe/Berlin");
    const struct {
        TDateTime Start;
        const char* Utc;
    } log[] = {
        {Local(2026, 3, 29, 1, 59), "2026-03-29T00:59:00Z"},
        {Local(2026, 3, 29, 2, 30), "none"}, // skipped in spring
        {Local(2026, 3, 29, 3, 0), "2026-03-29T01:00:00Z"},
        {Local(2026, 10, 25, 1, 59), "2026-10-24T23:59:00Z"},
        {Local(2026, 10, 25, 2, 0), "2026-10-25T00:00:00Z"},
        {Local(2026, 10, 25, 2, 59), "2026-10-25T00:59:00Z"},
        {Local(2026, 10, 25, 2, 0), "2026-10-25T01:00:00Z"}, // the same label again
        {Local(2026, 10, 25, 2, 1), "2026-10-25T01:01:00Z"},
        {Local(2026, 10, 25, 2, 59), "2026-10-25T01:59:00Z"},
        {Local(2026, 10, 25, 3, 0), "2026-10-25T02:00:00Z"},
    };
    TMinuteInstants instants;
    for (const auto& minute : log) {
        const std::optional<std::int64_t> instant = instants.Next(minute.Start);
        EXPECT_EQ(instant ? UtcText(*instant).value_or("none") : "none", minute.Utc) << minute.Utc;
    }
    // A log that begins inside the repeated hour takes its first instant.
    TMinuteInstants fresh;
    EXPECT_EQ(UtcText(fresh.Next(Local(2026, 10, 25, 2, 30)).value_or(0)), "2026-10-25T00:30:00Z");
}

TEST(MapsRequestsTest, EachServiceGetsItsDocumentedRequest) {
    TRadmonSettings radmon;
    radmon.User = "station one";
    radmon.Password = "p&w";
    radmon.Url = "http://127.0.0.1:8080";
    const TMapsRequest r = RadmonRequest(radmon, 31);
    EXPECT_EQ(r.Url, "http://127.0.0.1:8080/radmon.php?function=submit&user=station%20one"
                     "&password=p%26w&value=31&unit=CPM");
    EXPECT_EQ(r.Body, "");

    TGmcmapSettings gmcmap;
    gmcmap.AccountId = "01234";
    gmcmap.GeigerId = "56789012345";
    EXPECT_EQ(GmcmapRequest(gmcmap, 28, 27.333333, 0.048348).Url,
              "https://www.gmcmap.com/log2.asp?AID=01234&GID=56789012345&CPM=28&ACPM=27.33"
              "&uSV=0.048348");
    EXPECT_EQ(GmcmapRequest(gmcmap, 5, 5, std::nullopt).Url,
              "https://www.gmcmap.com/log2.asp?AID=01234&GID=56789012345&CPM=5&ACPM=5");

    TSafecastSettings safecast;
    safecast.ApiKey = "k/1";
    safecast.Latitude = 35.6812;
    safecast.Longitude = -139.7671;
    const TMapsRequest bare = SafecastRequest(safecast, "2026-12-09T06:23:00Z", 30);
    EXPECT_EQ(bare.Url, "https://api.safecast.org/measurements.json?api_key=k%2F1");
    EXPECT_EQ(bare.Body, "measurement%5Blatitude%5D=35.6812&measurement%5Blongitude%5D=-139.7671"
                         "&measurement%5Bvalue%5D=30&measurement%5Bunit%5D=cpm"
                         "&measurement%5Bcaptured_at%5D=2026-12-09T06%3A23%3A00Z");
    safecast.DeviceId = "47";
    safecast.LocationName = "Desk, 2F";
    EXPECT_EQ(SafecastRequest(safecast, "2026-12-09T06:23:00Z", 30).Body,
              bare.Body + "&measurement%5Bdevice_id%5D=47"
                          "&measurement%5Blocation_name%5D=Desk%2C%202F");
}
