// SPDX-License-Identifier: GPL-3.0-or-later
// The minute as a line of InfluxDB's line protocol, the write requests of
// both kinds of server, what their replies mean, and the [InfluxDB] section.

#include "influx/InfluxLines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace ostrel {
namespace {

constexpr auto V1 = TInfluxApi::V1;
constexpr auto V2 = TInfluxApi::V2;

TEST(InfluxLinesTest, AMinuteIsOneLineWithItsTagsEscaped) {
    const struct {
        TInfluxTags Tags;
        std::int64_t Utc;
        std::int32_t Count;
        std::optional<double> DoseRate;
        const char* Line;
    } cases[] = {
        {{"gmc", "roof"},
         1765261380,
         31,
         0.0489,
         "ostrel,counter=gmc,station=roof cpm=31i,usvh=0.0489 1765261380"},
        {{"simulated counter", "Dach, Süd=1"},
         1765261440,
         0,
         std::nullopt,
         "ostrel,counter=simulated\\ counter,station=Dach\\,\\ Süd\\=1 cpm=0i 1765261440"},
        {{"gmc", "C:\\a\tb\n"},
         60,
         2147483647,
         2.0,
         "ostrel,counter=gmc,station=C:/a\\ b\\  cpm=2147483647i,usvh=2 60"},
        {{"", "roof"}, 0, 5, 1e-7, "ostrel,station=roof cpm=5i,usvh=1E-7 0"},
        {{"1330861388", ""},
         1765261380,
         7,
         std::numeric_limits<double>::quiet_NaN(),
         "ostrel,counter=1330861388 cpm=7i 1765261380"},
    };
    for (const auto& c : cases) {
        const std::string line = InfluxLine(c.Tags, c.Utc, c.Count, c.DoseRate);
        EXPECT_EQ(line, c.Line);
        EXPECT_TRUE(IsInfluxLine(line)) << line;
    }
}

TEST(InfluxLinesTest, TheQueueReadsOnlyLinesOfMinutes) {
    const struct {
        const char* Text;
        bool Line;
    } cases[] = {
        {"ostrel,counter=gmc cpm=31i 1765261380", true},
        {"ostrel cpm=31i,usvh=0.1 1765261380", true},
        {"ostrel,counter=gmc cpm=3", false},
        {"ostrel,counter=gmc cpm=31i 1234567890123", false},
        {"ostrelx,counter=gmc cpm=31i 1765261380", false},
        {"ostrel,counter=gmc usvh=0.1 1765261380", false},
        {"ostrel,counter=g\\rmc cpm=31i 1765261380", true},
        {"ostrel,counter=g\rmc cpm=31i 1765261380", false},
        {"sent", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsInfluxLine(c.Text), c.Line) << c.Text;
    }
    // As the line that tells of dropping it names the minute.
    EXPECT_EQ(InfluxLineStart("ostrel cpm=31i 1765261380"), "2025-12-09T06:23:00Z");
}

TEST(InfluxLinesTest, EachKindOfServerGetsItsEndpointAndCredentials) {
    TInfluxSettings v1;
    v1.Url = "https://db.example:8086";
    v1.Database = "radiation & more";
    TInfluxSettings v2;
    v2.Api = V2;
    v2.Url = "http://127.0.0.1:8428";
    v2.Org = "home lab";
    v2.Bucket = "ostrel/minutes";
    const auto with = [](TInfluxSettings s, const char* user, const char* password,
                         const char* token) {
        s.User = user;
        s.Password = password;
        s.Token = token;
        return s;
    };
    const std::string type = "Content-Type: text/plain; charset=utf-8";
    const struct {
        TInfluxSettings Settings;
        const char* Url;
        std::vector<std::string> Headers;
        std::vector<std::string> Secrets;
    } cases[] = {
        {v1,
         "https://db.example:8086/write?db=radiation%20%26%20more&precision=s",
         {type},
         {"", ""}},
        {with(v1, "station", "Pw-9f3K!x", ""),
         "https://db.example:8086/write?db=radiation%20%26%20more&precision=s",
         {type, "Authorization: Basic c3RhdGlvbjpQdy05ZjNLIXg="},
         {"Pw-9f3K!x", "", "c3RhdGlvbjpQdy05ZjNLIXg="}},
        {with(v1, "ab", "c", ""),
         "https://db.example:8086/write?db=radiation%20%26%20more&precision=s",
         {type, "Authorization: Basic YWI6Yw=="},
         {"c", "", "YWI6Yw=="}},
        {v2,
         "http://127.0.0.1:8428/api/v2/write?org=home%20lab&bucket=ostrel%2Fminutes&precision=s",
         {type},
         {"", ""}},
        {with(v2, "", "", "t0k=="),
         "http://127.0.0.1:8428/api/v2/write?org=home%20lab&bucket=ostrel%2Fminutes&precision=s",
         {type, "Authorization: Token t0k=="},
         {"", "t0k=="}},
    };
    for (const auto& c : cases) {
        const TMapsRequest request = InfluxWriteRequest(c.Settings, "ostrel cpm=1i 60\n");
        EXPECT_EQ(request.Url, c.Url);
        EXPECT_EQ(request.Body, "ostrel cpm=1i 60\n");
        EXPECT_EQ(request.Headers, c.Headers) << c.Url;
        EXPECT_EQ(InfluxSecrets(c.Settings), c.Secrets) << c.Url;
    }
}

TEST(InfluxLinesTest, OnlyNoAnswerA429OrA5xxIsTriedAgain) {
    constexpr auto Accepted = TReplyClass::Accepted;
    constexpr auto Transient = TReplyClass::Transient;
    constexpr auto Permanent = TReplyClass::Permanent;
    const char* json = "application/json";
    const char* conflict = R"({"error":"partial write: field type conflict: input field \"cpm\" )"
                           R"(on measurement \"ostrel\" is type float, already exists as type )"
                           R"(integer dropped=1"})";
    const struct {
        TInfluxApi Api;
        THttpReply Reply;
        TReplyClass Class;
        const char* Cause;
    } cases[] = {
        {V1, {"", 204, json, ""}, Accepted, ""},
        {V2, {"", 204, "", ""}, Accepted, ""},
        {V2, {"", 200, "text/plain", "ok"}, Accepted, ""},
        {V1,
         {"Failed to connect to 127.0.0.1 port 9: Connection refused", 0, "", ""},
         Transient,
         "no answer: Failed to connect to 127.0.0.1 port 9: Connection refused"},
        {V1,
         {"", 503, json, R"({"error":"timeout"})"},
         Transient,
         "HTTP 503, the server's own trouble"},
        {V2, {"", 429, json, ""}, Transient, "HTTP 429, the server's own trouble"},
        {V1,
         {"", 302, "text/html", ""},
         Transient,
         "HTTP 302, sent elsewhere (a network's login page does that)"},
        {V1,
         {"", 200, "text/html", "<html>Hotel Wi-Fi</html>"},
         Transient,
         "HTTP 200, a web page instead of the server's answer (a network's login page?)"},
        {V1,
         {"", 400, json, conflict},
         Permanent,
         "HTTP 400, a field is stored with another type: \"{\"error\":\"partial write: field type "
         "conflict: input field \\\"cpm\\\" on measurement \\\"ostrel\\\" is ty...\""},
        {V2,
         {"", 422, json,
          R"({"code":"unprocessable entity","message":"failure writing points to database: )"
          R"(partial write: field type conflict: input field \"cpm\" on measurement )"
          R"(\"ostrel\" is type float, already exists as type integer dropped=1"})"},
         Permanent,
         "HTTP 422, a field is stored with another type: \"{\"code\":\"unprocessable "
         "entity\",\"message\":\"failure writing points to database: partial write: fiel...\""},
        {V2,
         {"", 422, json, R"({"code":"unprocessable entity"})"},
         Permanent,
         "HTTP 422, refused: \"{\"code\":\"unprocessable entity\"}\""},
        {V1,
         {"", 400, json, R"({"error":"unable to parse 'x': missing fields"})"},
         Permanent,
         "HTTP 400, the lines are refused: \"{\"error\":\"unable to parse 'x': missing "
         "fields\"}\""},
        {V1,
         {"", 401, json, R"({"error":"authorization failed"})"},
         Permanent,
         "HTTP 401, the user or the password is not accepted: \"{\"error\":\"authorization "
         "failed\"}\""},
        {V2,
         {"", 401, json, R"({"code":"unauthorized"})"},
         Permanent,
         "HTTP 401, the token is not accepted: \"{\"code\":\"unauthorized\"}\""},
        {V2, {"", 403, json, ""}, Permanent, "HTTP 403, the token is not accepted: \"\""},
        {V1,
         {"", 404, json, R"({"error":"database not found: \"nope\""})"},
         Permanent,
         "HTTP 404, no such database: \"{\"error\":\"database not found: \\\"nope\\\"\"}\""},
        {V2,
         {"", 404, json, R"({"code":"not found","message":"bucket \"b\" not found"})"},
         Permanent,
         "HTTP 404, no such organization or bucket: \"{\"code\":\"not found\",\"message\":\"bucket "
         "\\\"b\\\" not found\"}\""},
        {V1,
         {"", 413, "", "Request Entity Too Large"},
         Permanent,
         "HTTP 413, refused: \"Request Entity Too Large\""},
    };
    for (const auto& c : cases) {
        const TVerdict verdict = ClassifyInfluxReply(c.Api, c.Reply);
        EXPECT_EQ(verdict.Class, c.Class) << c.Reply.Status << " " << c.Reply.Body;
        EXPECT_EQ(verdict.Cause, c.Cause);
    }
}

TEST(InfluxLinesTest, TheSectionNamesADatabaseOrABucket) {
    const std::filesystem::path file =
        std::filesystem::path(::testing::TempDir()) / "ostrel-influx-settings.ini";
    const std::string off = "; nothing is sent to InfluxDB\n";
    const struct {
        const char* File;
        const char* Read; // "off" for none
        std::string Diagnostics;
    } cases[] = {
        {"", "off", ""},
        {"[InfluxDB]\n", "off", ""},
        {"[influxdb]\ndatabase=ostrel\n", "1|http://localhost:8086|ostrel|||||", ""},
        {"[InfluxDB]\nURL=https://db:8086/\nDatabase=o\nUser=u\nPassword=p\nToken=t\n",
         "1|https://db:8086|o|u|p|||", ""},
        {"[InfluxDB]\nURL=http://127.0.0.1:8428\nOrg=home\nBucket=b\nToken=t\nUser=u\n",
         "2|http://127.0.0.1:8428||||home|b|t", ""},
        {"[InfluxDB]\nURL=http://db:8086\n", "off",
         "ostrel: [InfluxDB] Database= (InfluxDB 1.x) or Bucket= (2.x) is missing" + off},
        {"[InfluxDB]\nDatabase=o\nBucket=b\nOrg=h\n", "off",
         "ostrel: [InfluxDB] Database= (InfluxDB 1.x) and Bucket= (2.x) are both given" + off},
        {"[InfluxDB]\nBucket=b\nToken=t\n", "off", "ostrel: [InfluxDB] Org= is missing" + off},
        {"[InfluxDB]\nDatabase=o\nPassword=p\n", "off",
         "ostrel: [InfluxDB] User= is missing" + off},
        {"[InfluxDB]\nDatabase=o\nURL=ftp://u:p@db/\n", "1|http://localhost:8086|o|||||",
         "ostrel: [InfluxDB] URL=ftp://db/ is not usable; http://localhost:8086 is used instead\n"},
    };
    for (const auto& c : cases) {
        std::ofstream(file, std::ios::binary) << c.File;
        std::ostringstream diagnostics;
        const auto s = ReadInfluxSettings(TSettingsSection(file, "InfluxDB"), diagnostics);
        const std::string read = s ? std::string(s->Api == V1 ? "1|" : "2|") + s->Url + "|" +
                                         s->Database + "|" + s->User + "|" + s->Password + "|" +
                                         s->Org + "|" + s->Bucket + "|" + s->Token
                                   : "off";
        EXPECT_EQ(read, c.Read) << c.File;
        EXPECT_EQ(diagnostics.str(), c.Diagnostics) << c.File;
    }
    std::filesystem::remove(file);
}

} // namespace
} // namespace ostrel
