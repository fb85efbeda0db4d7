// SPDX-License-Identifier: GPL-3.0-or-later
// The HTTP server on loopback, asked as browsers, Prometheus and scripts
// ask it, and as slow or hostile clients do.

#include "http/HttpServer.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace ostrel {
namespace {

using namespace std::chrono_literals;

THttpMinute Minute(std::int64_t utc, std::int32_t count) {
    return {utc, utc, "26/12/09, 15:04", count, 0.1027};
}

class HttpServerTest : public ::testing::Test {
protected:
    void Start(THttpSettings settings = {}, THttpLimits limits = {}) {
        settings.Listen = {"127.0.0.1", 0};
        Server = std::make_unique<THttpServer>(THttpServerSetup{settings, "1.4", "roof", limits},
                                               Board, Deliveries);
        ASSERT_EQ(Server->Start(), "");
        Client = std::make_unique<httplib::Client>("127.0.0.1", Server->Port());
        Client->set_read_timeout(30s);
    }
    // The raw answer to raw request bytes, up to the server's close.
    std::string Raw(const std::string& request) {
        const socket_t sock = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(Server->Port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::send(sock, request.data(), request.size(), MSG_NOSIGNAL);
        std::string answer;
        char buffer[4096];
        for (ssize_t got; (got = ::recv(sock, buffer, sizeof buffer, 0)) > 0;) {
            answer.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(sock);
        return answer;
    }

    std::shared_ptr<THttpBoard> Board = std::make_shared<THttpBoard>();
    std::shared_ptr<TDeliveryBoard> Deliveries = std::make_shared<TDeliveryBoard>();
    std::unique_ptr<THttpServer> Server;
    std::unique_ptr<httplib::Client> Client;
};

struct TRequestCase {
    const char* Method;
    const char* Path;
    httplib::Headers Headers;
    int Status;
    const char* Type;
    const char* Body; // a part of it; "": an empty body
};

TEST_F(HttpServerTest, AnswersEachEndpointAndOnlyGetAndHead) {
    std::vector<THttpMinute> minutes;
    for (int k = 0; k < 5; ++k) {
        minutes.push_back(Minute(1796828640 + 60 * k, 10 + k));
    }
    Board->Replace(minutes);
    Board->Finished(Minute(1796828940, 15), 0.5, {});
    Deliveries->Join("safecast")->Count(TDeliveryResult::Accepted);
    Start();
    const TRequestCase cases[] = {
        {"GET",
         "/",
         {{"Accept-Language", "en-GB,en;q=0.9"}},
         200,
         "text/html; charset=utf-8",
         "<title>roof — Ostrel</title>"},
        {"GET",
         "/",
         {{"Accept-Language", "en-GB,en;q=0.9"}},
         200,
         "text/html; charset=utf-8",
         "Newest minute"},
        {"GET",
         "/",
         {{"Accept-Language", "ja,en;q=0.9"}},
         200,
         "text/html; charset=utf-8",
         "最新の1分"},
        {"GET",
         "/metrics",
         {},
         200,
         "text/plain; version=0.0.4; charset=utf-8",
         "\nostrel_counts_per_minute 15\n"},
        {"GET",
         "/metrics",
         {},
         200,
         "text/plain; version=0.0.4; charset=utf-8",
         "ostrel_output_deliveries_total{output=\"safecast\",result=\"accepted\"} 1\n"},
        {"HEAD", "/metrics", {}, 200, "text/plain; version=0.0.4; charset=utf-8", ""},
        {"GET",
         "/api/minutes?from=1796828700&to=1796828880&limit=2",
         {},
         200,
         "application/json",
         "\"count\":11,"},
        {"GET",
         "/api/minutes?from=1796828700&to=1796828880&limit=2",
         {},
         200,
         "application/json",
         "\"next\":\"/api/minutes?from=1796828820&to=1796828880&limit=2\"}"},
        {"GET",
         "/api/minutes?from=1796828820&to=1796828880&format=csv",
         {},
         200,
         "text/csv; charset=utf-8",
         "\r\n2026-12-09T15:07:00Z,\"26/12/09, 15:04\",13,0.1027\r\n"},
        {"GET",
         "/api/minutes?format=xml",
         {},
         400,
         "text/plain; charset=utf-8",
         "format: json or csv\n"},
        {"GET", "/api/state", {}, 200, "application/json", "\"count\":15,"},
        {"GET", "/ostrel.ini", {}, 404, "text/plain; charset=utf-8", "404 Not Found\n"},
        {"GET", "/../ostrel.ini", {}, 404, "text/plain; charset=utf-8", "404 Not Found\n"},
        {"POST", "/metrics", {}, 405, "text/plain; charset=utf-8", "405 Method Not Allowed\n"},
        {"PUT", "/", {}, 405, "text/plain; charset=utf-8", "405 Method Not Allowed\n"},
        {"DELETE",
         "/api/minutes",
         {},
         405,
         "text/plain; charset=utf-8",
         "405 Method Not Allowed\n"},
    };
    for (const TRequestCase& c : cases) {
        httplib::Request request;
        request.method = c.Method;
        request.path = c.Path;
        request.headers = c.Headers;
        const httplib::Result result = Client->send(request);
        ASSERT_TRUE(result) << c.Method << " " << c.Path;
        EXPECT_EQ(result->status, c.Status) << c.Method << " " << c.Path;
        EXPECT_EQ(result->get_header_value("Content-Type"), c.Type) << c.Path;
        if (*c.Body == '\0') {
            EXPECT_EQ(result->body, "") << c.Path;
        } else {
            EXPECT_NE(result->body.find(c.Body), std::string::npos) << c.Path << "\n"
                                                                    << result->body;
        }
        if (c.Status == 405) {
            EXPECT_EQ(result->get_header_value("Allow"), "GET, HEAD");
        }
    }
    // What a browser accepts comes as gzip at most: the library's brotli
    // takes fifty times as long.
    const auto packed = Client->Get("/api/minutes?from=0&to=9999999999",
                                    {{"Accept-Encoding", "gzip, deflate, br"}});
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->get_header_value("Content-Encoding"), "gzip");
    EXPECT_NE(packed->body.find("\"count\":14"), std::string::npos) << packed->body;
}

TEST_F(HttpServerTest, AsksForThePasswordWhenTheSettingsSetOne) {
    Start({{}, "station", "s3cret:x"});
    const struct {
        httplib::Headers Headers;
        int Status;
    } cases[] = {
        {{}, 401},
        {{{"Authorization", "Basic c3RhdGlvbjpzM2NyZXQ6eQ=="}}, 401},
        {{{"Authorization", "Basic c3RhdGlvbjpzM2NyZXQ6eA=="}}, 200},
    };
    for (const auto& c : cases) {
        for (const char* path : {"/", "/metrics", "/api/minutes", "/nothing"}) {
            const auto result = Client->Get(path, c.Headers);
            ASSERT_TRUE(result);
            EXPECT_EQ(result->status, c.Status == 200 && path[1] == 'n' ? 404 : c.Status) << path;
            if (c.Status == 401) {
                EXPECT_EQ(result->get_header_value("WWW-Authenticate"),
                          "Basic realm=\"Ostrel\", charset=\"UTF-8\"");
                EXPECT_EQ(result->body.find("ostrel_"), std::string::npos);
            }
        }
    }
}

TEST_F(HttpServerTest, RefusesAHeadBeyondItsLimit) {
    Start({}, {.HeadBytes = 1024});
    const std::string small =
        "GET /api/state HTTP/1.1\r\nX-Pad: " + std::string(800, 'a') + "\r\n\r\n";
    EXPECT_EQ(Raw(small).rfind("HTTP/1.1 200 OK\r\n", 0), 0U);
    // Each header line is short; together they are too many.
    std::string many = "GET /api/state HTTP/1.1\r\n";
    for (int k = 0; k < 40; ++k) {
        many += "X-Pad-" + std::to_string(k) + ": " + std::string(40, 'a') + "\r\n";
    }
    EXPECT_EQ(Raw(many + "\r\n").rfind("HTTP/1.1 400 Bad Request\r\n", 0), 0U);
}

TEST_F(HttpServerTest, ClientsThatSendNothingAreCutOffAndOthersAnswered) {
    Start({}, {.Workers = 2, .RequestTime = 300ms});
    std::vector<socket_t> silent;
    for (int k = 0; k < 4; ++k) {
        const socket_t sock = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(Server->Port()));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        silent.push_back(sock);
    }
    const auto result = Client->Get("/api/state");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 200);
    for (const socket_t sock : silent) {
        char byte = 0;
        EXPECT_EQ(::recv(sock, &byte, 1, 0), 0) << "the server has closed it";
        ::close(sock);
    }
}

TEST_F(HttpServerTest, StreamsEachFinishedMinuteAndEndsWithTheServer) {
    Start({}, {.Streams = 1});
    std::string received;
    std::mutex mutex;
    httplib::Client streamClient("127.0.0.1", Server->Port());
    std::thread stream([&] {
        streamClient.Get("/events", [&](const char* data, std::size_t length) {
            std::lock_guard lock(mutex);
            received.append(data, length);
            return true;
        });
    });
    const auto seen = [&](const std::string& text) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard lock(mutex);
                if (received.find(text) != std::string::npos) {
                    return true;
                }
            }
            std::this_thread::sleep_for(10ms);
        }
        return false;
    };
    ASSERT_TRUE(seen("event: state\ndata: {\"connected\":false,\"alarm\":null,\"minute\":null}"));
    // The one stream allowed is taken.
    const auto second = Client->Get("/events");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->status, 503);
    Board->Finished(Minute(1796828640, 21), 0, {});
    EXPECT_TRUE(seen("event: minute\ndata: {\"connected\":false,\"alarm\":null,\"minute\":{\"utc\":"
                     "\"2026-12-09T15:04:00Z\",\"label\":\"26/12/09, 15:04\",\"count\":21,"));
    Server->Stop();
    stream.join();
    EXPECT_EQ(received.rfind("retry: 2000\n\n", 0), 0U);
}

} // namespace
} // namespace ostrel
