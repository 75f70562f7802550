// The client against a scripted peer: what real CouchDB answers in situations the test server
// cannot produce (status codes, dropped connections, silence), and the exact failure mapping.
#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>
#include <vector>

#include "couchdb/couchdb.h"
#include "couchdb/plain_http.h"
#include "couchdb/url_encoding.h"
#include "scripted_http_peer.h"

namespace qx::test {
namespace {

using namespace std::chrono_literals;

// Client settings for the given root: the user name, its password, and the password given to users
// created without one, which is the one CreateUser fills in below.
TCouchSettings Account(const std::string& root) {
  return {root, "ostrel", "secret-1", "new-user-default"};
}

// A scripted answer with the given status and body; the body defaults to an empty JSON object.
TPeerReply Reply(int status, std::string body = "{}") {
  TPeerReply r;
  r.status = status;
  r.body = std::move(body);
  return r;
}

// Runs the call and returns the message of an E it throws. Any other std::exception comes back
// prefixed, and a call that does not throw gives "no exception", so a wrong outcome shows as a
// differing string in the assertion instead of an exception escaping the test. E is caught first,
// so it wins over its base classes.
template <class E>
std::string MessageOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const E& e) {
    return e.what();
  } catch (const std::exception& e) {
    return std::string("other exception: ") + e.what();
  }
  return "no exception";
}

struct StatusCase {
  int status;
  std::string expected;
};

TEST(CouchFailureMapping, StatusesBecomeTheirExceptionsWithExactMessages) {
  // The peer reads the status from the three digits after "status-" in the target, so the database
  // name chooses each answer.
  TScriptedHttpPeer peer([](const TPeerRequest& r) {
    int status = std::stoi(r.target.substr(r.target.find("status-") + 7, 3));
    return Reply(status, R"({"error":"forbidden","reason":"Only admins may do that."})");
  });
  TCouchDBIndy client(peer.RootURL(), Account(peer.RootURL()));
  JsonValue doc = ParseJson(R"({"_id":"a","x":"\u00e4"})");

  // The 400 message names the database and id, while the 403 message takes the "reason" from the
  // body.
  EXPECT_EQ(MessageOf<ECouchError_BadRequest>([&] { client.GetDocument("status-400", "d"); }),
            "Bad request: status-400/d");
  EXPECT_EQ(MessageOf<ECouchError_Forbidden>([&] { client.GetDocument("status-403", "d"); }),
            "Only admins may do that.");
  // The 404 message shows the id encoded as a path segment, with the space as %20.
  EXPECT_EQ(MessageOf<ECouchError_NotFound>([&] { client.GetDocument("status-404", "a b"); }),
            "Resource not found: status-404/a%20b");
  // The 409 message carries the document as sent, with the non-ASCII character still escaped.
  EXPECT_EQ(MessageOf<ECouchError_Conflict>([&] { client.SaveDocument("status-409", doc); }),
            R"(Conflict: status-409 {"_id":"a","x":"\u00e4"})");
  EXPECT_EQ(MessageOf<ECouchError_DbExists>([&] { client.CreateDatabase("status-412"); }),
            "Database exists: status-412");
  // 401 has no exception of its own and falls through to the generic HTTP error carrying the
  // status line.
  EXPECT_EQ(MessageOf<EHttpError>([&] { client.GetDocument("status-401", "d"); }),
            "HTTP/1.1 401 Unauthorized");
}

TEST(CouchFailureMapping, Status500IsRepeatedOnceForGetAndPostOnly) {
  std::atomic<int> calls{0};
  TScriptedHttpPeer peer([&](const TPeerRequest&) {
    // Odd-numbered calls get 500 and even-numbered ones get 200, so each first attempt fails and
    // its single repeat succeeds.
    return ++calls % 2 == 1 ? Reply(500) : Reply(200, R"({"_id":"doc","n":2})");
  });
  TCouchDBIndy client(peer.RootURL(), Account(peer.RootURL()));

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(GetInteger(client.GetDocument("db", "doc"), "n"), 2);
  // The repeat is sent no sooner than 100 ms after the failure.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 100ms);
  EXPECT_EQ(peer.Requests().size(), 2u);

  // Resetting the counter makes the next request odd again, so each operation meets a 500 on its
  // first attempt.
  calls = 0;
  // Saving a document without an id is repeated like the GET: two more requests, and the 200
  // answer is returned.
  EXPECT_NO_THROW(client.SaveDocument("db", ParseJson(R"({"a":1})")));
  EXPECT_EQ(peer.Requests().size(), 4u);

  calls = 0;
  EXPECT_EQ(MessageOf<EHttpError>([&] { client.CreateDatabase("db"); }),
            "HTTP/1.1 500 Internal Server Error");
  // CreateDatabase is a PUT, so its 500 surfaces at once after a single request.
  EXPECT_EQ(peer.Requests().size(), 5u);  // PUT: no repeat
}

TEST(CouchFailureMapping, A500RepeatThatFailsAgainPropagatesAsItIs) {
  // Both attempts get the same 500; the second one's exception reaches the caller with that status
  // and body.
  TScriptedHttpPeer peer([](const TPeerRequest&) { return Reply(500, "{\"error\":\"x\"}"); });
  TCouchDBIndy client(peer.RootURL(), Account(peer.RootURL()));
  try {
    client.GetDocument("db", "doc");
    FAIL();
  } catch (const EHttpError& e) {
    EXPECT_EQ(e.Status(), 500);
    EXPECT_EQ(e.Body(), "{\"error\":\"x\"}");
  }
  EXPECT_EQ(peer.Requests().size(), 2u);
}

// Its own exception type, so a caller can tell an answer that cannot be read from a server that
// failed; still a std::runtime_error for the callers that catch that.
TEST(CouchFailureMapping, UnparsableAnswerIsAnUnknownDataError) {
  // The bodies are an HTML page, a lone surrogate escape, and arrays nested 600 deep. Each must be
  // reported as unreadable data carrying the parser's message.
  const std::string deep = "{\"d\":" + std::string(600, '[') + std::string(600, ']') + "}";
  for (const std::string& body :
       {std::string("<html>proxy</html>"), std::string(R"({"s":"\ud800"})"), deep}) {
    TScriptedHttpPeer peer([&](const TPeerRequest&) { return Reply(200, body); });
    TCouchDBIndy client(peer.RootURL(), Account(peer.RootURL()));
    std::string message = MessageOf<ECouchError_BadData>([&] { client.GetDocument("db", "d"); });
    EXPECT_TRUE(message.starts_with("Unknown data error: Invalid JSON: parse error at line 1"))
        << body.substr(0, 20) << ": " << message;
    // Catching as std::runtime_error yields the same message, so nothing is rewrapped for that
    // base.
    EXPECT_EQ(MessageOf<std::runtime_error>([&] { client.GetDocument("db", "d"); }), message);
  }
}

TEST(CouchConnection, DroppedConnectionIsServerOffAndTheNextRequestKeepsTheAccount) {
  std::atomic<int> calls{0};
  TScriptedHttpPeer peer([&](const TPeerRequest&) {
    TPeerReply r = Reply(200, R"({"ok":true})");
    // libcurl silently repeats a request once when a reused connection closes without an
    // answer (a stale keep-alive), so the server drops both.
    int n = ++calls;
    // Call 2 is the client's second GetDatabaseInfo and call 3 is libcurl's silent repeat of it;
    // both are dropped, and call 4, the third GetDatabaseInfo, is answered normally.
    r.drop = n == 2 || n == 3;
    return r;
  });
  TCouchDBIndy client(peer.RootURL(), Account(peer.RootURL()));
  // With an empty root the client keeps its root and changes only the account.
  client.SetNewCredentials("", "operator", "changed-pw");
  client.GetDatabaseInfo("db");
  std::string message = MessageOf<ECouchError_ServerOff>([&] { client.GetDatabaseInfo("db"); });
  EXPECT_TRUE(message.starts_with("Database server is stopped: ")) << message;
  // The server-off message must stay on one line, with no line breaks or tabs.
  EXPECT_EQ(message.find_first_of("\r\n\t"), std::string::npos);
  client.GetDatabaseInfo("db");

  auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 4u);
  // After a dropped connection the next request goes out on a new connection rather than the dead
  // one.
  EXPECT_NE(requests.back().connection, requests[0].connection);  // a fresh connection
  // Basic authentication sent without a challenge, with the same account before and after.
  const std::string expected = "Basic b3BlcmF0b3I6Y2hhbmdlZC1wdw==";  // operator:changed-pw
  for (const auto& r : requests)
    EXPECT_EQ(r.headers.at("authorization"), expected);
}

TEST(CouchConnection, UnreachableServerGivesAOneLineServerOffForEveryOperation) {
  // Nothing listens on this loopback port, so every connection attempt fails.
  std::string root = "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/";
  TCouchDBIndy client(root, Account(root));
  const std::vector<std::function<void()>> calls = {
      [&] { client.GetDocument("db", "d"); },
      [&] { client.SaveDocument("db", ParseJson("{}")); },
      [&] { client.CreateDatabase("db"); },
      [&] { client.IsDocumentAvailable("db", "d"); },
      [&] { client.DeleteDocument("db", "d", "1-a"); },
  };
  for (const auto& call : calls) {
    std::string message = MessageOf<ECouchError_ServerOff>(call);
    EXPECT_TRUE(message.starts_with("Database server is stopped: ")) << message;
    EXPECT_EQ(message.find_first_of("\r\n\t"), std::string::npos);
  }
  // These turn every failure into their own answer.
  EXPECT_TRUE(client.GetAllDBs().empty());
  EXPECT_EQ(client.GetDocumentRevision("db", "d"), "");
}

// A redirect is never followed, so the account's credentials never go where it points and its
// answer is never taken as the document: the request fails naming where it led.
TEST(CouchTransportRules, RedirectsAreRefusedNamingWhereTheyLead) {
  // Any target other than /moved/ is answered with the status given by its first three characters
  // and a Location pointing elsewhere. The /moved/ answer would only be reached if a redirect were
  // followed.
  TScriptedHttpPeer peer([](const TPeerRequest& r) {
    if (r.target.starts_with("/moved/")) return Reply(200, R"({"_id":"d","from":"elsewhere"})");
    TPeerReply reply = Reply(std::stoi(r.target.substr(1, 3)));
    reply.headers.emplace_back("Location", "http://127.0.0.1:1/moved/d");
    return reply;
  });
  // The root without its final slash, in the form the refusal message names the server.
  const std::string origin = peer.RootURL().substr(0, peer.RootURL().size() - 1);
  struct Case {
    int status;
    const char* line;
  };
  for (const Case c : {Case{301, "HTTP/1.1 301 Moved Permanently"}, Case{302, "HTTP/1.1 302 Found"},
                       Case{307, "HTTP/1.1 307 Temporary Redirect"}}) {
    const std::string db = std::to_string(c.status);
    const std::string expected = "the server at " + origin + " answers " + c.line +
                                 " towards http://127.0.0.1:1: redirects are not followed; give "
                                 "the server's own address";
    TCouchDBIndy cockpit(peer.RootURL(), Account(peer.RootURL()));
    // The maintenance build refuses redirects in the same way. Even its IsDocumentAvailable raises
    // here, though it answers false for an unreachable server.
    TCouchDBIndy maintenance(peer.RootURL(), Account(peer.RootURL()), TCouchBuild::Maintenance);
    const std::size_t before = peer.Requests().size();
    EXPECT_EQ(MessageOf<ECouchError_Refused>([&] { cockpit.GetDocument(db, "d"); }), expected);
    EXPECT_EQ(MessageOf<ECouchError_Refused>([&] { maintenance.GetDocument(db, "d"); }), expected);
    EXPECT_EQ(MessageOf<ECouchError_Refused>([&] { maintenance.IsDocumentAvailable(db, "d"); }),
              expected);
    // One request per call, and none to the Location target.
    EXPECT_EQ(peer.Requests().size(), before + 3);  // nothing followed
  }
}

// Plain http to another machine would carry the password unencrypted: refused, before anything
// is sent, unless the setting allows it. 0.0.0.0 is no loopback address, yet Linux delivers a
// connection to it on this machine, so the allowed request reaches the peer.
TEST(CouchTransportRules, PlainHttpToAnotherMachineOnlyWhenTheSettingAllowsIt) {
  TScriptedHttpPeer peer([](const TPeerRequest&) { return Reply(200, R"({"_id":"d"})"); });
  // The port is the text after the last colon of the peer's root.
  std::string port = peer.RootURL().substr(peer.RootURL().rfind(':') + 1);
  port.pop_back();  // the final "/"
  const std::string outside = "http://0.0.0.0:" + port;
  ::unsetenv("QXCOCKPIT_COUCHDB_ALLOW_PLAIN_HTTP");
  // Each of these roots is refused before anything is sent, whatever the letter case of the scheme
  // and including an IPv6 literal. Each refusal names the setting that would allow it.
  for (const std::string& root :
       std::vector<std::string>{outside + "/", "http://192.0.2.7:5984/", "HTTP://db.example/",
                                "http://[2001:db8::7]/"}) {
    TCouchDBIndy client(root, Account(root));
    const std::string message =
        MessageOf<ECouchError_Refused>([&] { client.GetDocument("db", "d"); });
    EXPECT_TRUE(message.starts_with("plain http to ")) << message;
    EXPECT_NE(message.find("QXCOCKPIT_COUCHDB_ALLOW_PLAIN_HTTP=1"), std::string::npos) << message;
  }
  EXPECT_TRUE(peer.Requests().empty());
  // The name localhost and the loopback address need no setting.
  for (const std::string& root :
       std::vector<std::string>{"http://localhost:" + port + "/", peer.RootURL()}) {
    TCouchDBIndy client(root, Account(root));
    EXPECT_EQ(GetText(client.GetDocument("db", "d"), "_id"), "d") << root;
  }
  ::setenv("QXCOCKPIT_COUCHDB_ALLOW_PLAIN_HTTP", "1", 1);
  TCouchDBIndy allowed(outside + "/", Account(outside + "/"));
  EXPECT_EQ(GetText(allowed.GetDocument("db", "d"), "_id"), "d");
  // The warning names only scheme, host and port, and mentions the setting. A loopback root gets
  // no warning.
  EXPECT_EQ(PlainHttpWarning(outside + "/"),
            "warning: the database server " + outside +
                " is reached over plain http: its password and the documents cross the network "
                "unencrypted (QXCOCKPIT_COUCHDB_ALLOW_PLAIN_HTTP=1); use https:// instead");
  EXPECT_EQ(PlainHttpWarning(peer.RootURL()), "");
  ::unsetenv("QXCOCKPIT_COUCHDB_ALLOW_PLAIN_HTTP");
}

TEST(CouchChanges, ReadTimeoutClosesTheConnectionAndRaisesATimeout) {
  std::atomic<int> calls{0};
  TScriptedHttpPeer peer([&](const TPeerRequest&) {
    TPeerReply r = Reply(200, R"({"results":[],"last_seq":7})");
    // Only the first request is held back for 3 s, longer than the 300 ms read timeout passed with
    // it.
    if (++calls == 1) r.delay = 3000ms;
    return r;
  });
  TCouchDBIndy client(peer.RootURL(), Account(peer.RootURL()));
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(client.WatchChangesFeedExtended("ostrel-commands", "5", "longpoll",
                                               "commands/by_app&app=QXCockpit", false, 300),
               EReadTimeout);
  // The timeout fires well before the peer's delay ends.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms);
  // The next call works, on a new connection (checked below), without a filter and with documents
  // included.
  JsonValue answer =
      client.WatchChangesFeedExtended("ostrel-commands", "5", "longpoll", "", true, 2000);
  EXPECT_EQ(GetText(answer, "last_seq"), "7");
  auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 2u);
  // The filter argument is appended as it stands, so the extra "app" parameter it carries reaches
  // the server. include_docs follows the boolean argument.
  EXPECT_EQ(requests[0].target,
            "/ostrel-commands/_changes?feed=longpoll&since=5&include_docs=false"
            "&filter=commands/by_app&app=QXCockpit");
  EXPECT_EQ(requests[1].target,
            "/ostrel-commands/_changes?feed=longpoll&since=5&include_docs=true");
  EXPECT_NE(requests[1].connection, requests[0].connection);
}

TEST(CouchChanges, AStopRequestEndsALongPollAtOnce) {
  std::atomic<int> calls{0};
  TScriptedHttpPeer peer([&](const TPeerRequest&) {
    TPeerReply r = Reply(200, R"({"results":[],"last_seq":3})");
    // The first answer is delayed 5 s; the stop is requested after 200 ms, while the long poll is
    // waiting.
    if (++calls == 1) r.delay = 5000ms;
    return r;
  });
  TCouchDBIndy client(peer.RootURL(), Account(peer.RootURL()));
  std::stop_source stop;
  client.SetStopToken(stop.get_token());
  std::thread stopper([&] {
    std::this_thread::sleep_for(200ms);
    stop.request_stop();
  });
  auto start = std::chrono::steady_clock::now();
  EXPECT_THROW(
      client.WatchChangesFeedExtended("ostrel-commands", "3", "longpoll", "", false, 60000),
      ETransferCancelled);
  stopper.join();
  // Stopping cuts the wait short instead of letting the poll run until the peer answers.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3000ms);  // not the peer's 5 s
  // Once stopped, the client sends nothing more; a new token lets it work again.
  EXPECT_THROW(client.GetDatabaseInfo("db"), ETransferCancelled);
  // A default-constructed token can never be stopped, so the client sends requests again.
  client.SetStopToken({});
  EXPECT_EQ(GetText(client.GetDatabaseInfo("db"), "last_seq"), "3");
}

TEST(CouchChanges, HttpErrorOfAChangesRequestCarriesTheBody) {
  TScriptedHttpPeer peer([](const TPeerRequest&) {
    return Reply(404, R"({"error":"not_found","reason":"missing json key: filters"})");
  });
  TCouchDBIndy client(peer.RootURL(), Account(peer.RootURL()));
  // For changes requests the message is the server's raw body, for both the extended and the plain
  // form.
  EXPECT_EQ(MessageOf<std::runtime_error>([&] {
              client.WatchChangesFeedExtended("db", "0", "longpoll", "x/y", false, 1000);
            }),
            R"({"error":"not_found","reason":"missing json key: filters"})");
  EXPECT_EQ(MessageOf<std::runtime_error>([&] { client.WatchChangesFeed("db", "0"); }),
            R"({"error":"not_found","reason":"missing json key: filters"})");
}

TEST(CouchRequests, QueryParametersGoWithTheirCallOnly) {
  TScriptedHttpPeer peer(
      [](const TPeerRequest&) { return Reply(200, R"({"rows":[{"id":"a"}]})"); });
  TCouchDBIndy client(peer.RootURL(), Account(peer.RootURL()));
  TQuery query;
  query.AddQueryParam("startkey", "\"a b/ä\"").AddQueryParam("include_docs", "true");
  // The space is encoded as +, the slash as %2F, and the non-ASCII character as its UTF-8 bytes in
  // percent form.
  EXPECT_EQ(query.GetQueryParams(), "startkey=%22a+b%2F%C3%A4%22&include_docs=true");
  EXPECT_EQ(client.GetAllDocs("db", query).size(), 1u);
  // Called without a query, the request has no query string at all, so the earlier call left
  // nothing behind.
  client.GetAllDocs("db");
  auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].target, "/db/_all_docs?startkey=%22a+b%2F%C3%A4%22&include_docs=true");
  EXPECT_EQ(requests[1].target, "/db/_all_docs");
  // The content type is sent as JSON even on a GET.
  EXPECT_EQ(requests[0].headers.at("content-type"), "application/json");
}

// The client's older surface: parameters queued with AddQueryParam go with the next request
// through the common path only, once; a call's own TQuery replaces them, and they are gone after.
TEST(CouchRequests, QueuedQueryParametersGoWithTheNextRequestOnce) {
  TScriptedHttpPeer peer(
      [](const TPeerRequest&) { return Reply(200, R"({"rows":[{"id":"a"}]})"); });
  TCouchDBIndy client(peer.RootURL(), Account(peer.RootURL()));
  client.StartQuery();
  client.AddQueryParam("startkey", "\"a b\"");
  client.AddQueryParam("limit", "1");
  // The queued parameters are encoded the same way as those of a TQuery.
  EXPECT_EQ(client.GetQueryParams(), "startkey=%22a+b%22&limit=1");
  client.GetAllDocs("db");
  // Sending the request emptied the queue.
  EXPECT_EQ(client.GetQueryParams(), "");
  client.GetAllDocs("db");
  client.AddQueryParam("limit", "1");
  // The call's own TQuery is sent instead of the queued "limit", and the request after it shows
  // the queue was dropped as well.
  client.GetAllDocs("db", TQuery{{"key", "2"}});
  client.GetAllDocs("db");
  client.AddQueryParam("limit", "1");
  // StartQuery empties a queue that was filled before it.
  client.StartQuery();
  client.GetAllDocs("db");
  auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 5u);
  EXPECT_EQ(requests[0].target, "/db/_all_docs?startkey=%22a+b%22&limit=1");
  EXPECT_EQ(requests[1].target, "/db/_all_docs");
  EXPECT_EQ(requests[2].target, "/db/_all_docs?key=2");
  EXPECT_EQ(requests[3].target, "/db/_all_docs");
  EXPECT_EQ(requests[4].target, "/db/_all_docs");
}

// Each call sends the parameters it is given and its own, never those of an earlier call: not a
// call that sends no request, not one that looks a revision up first, not the one after.
TEST(CouchRequests, NoRequestCarriesTheParametersOfAnotherCall) {
  TScriptedHttpPeer peer([](const TPeerRequest& r) {
    TPeerReply reply = Reply(200, R"({"rows":[],"ok":true})");
    // HEAD answers carry the revision as an ETag, so a delete without a revision looks it up with
    // a HEAD first and sends the result as "rev".
    if (r.method == "HEAD") reply.headers = {{"ETag", "\"1-a1\""}};
    return reply;
  });
  TCouchDBIndy client(peer.RootURL(), Account(peer.RootURL()));
  const TQuery byKey{{"key", "2"}};
  struct Step {
    std::string call;
    std::function<void()> run;
    std::vector<std::string> sent;  // method and target of each request
  };
  const std::vector<Step> steps = {
      {"GetView with a key",
       [&] { client.GetView("db", "job", "by_sheet", byKey); },
       {"GET /db/_design/job/_view/by_sheet?key=2"}},
      {"IsDocumentAvailable without an id", [&] { client.IsDocumentAvailable("db", ""); }, {}},
      {"GetAllDocs", [&] { client.GetAllDocs("db"); }, {"GET /db/_all_docs"}},
      {"PostAllDocs with a key",
       [&] { client.PostAllDocs("db", JsonValue::object(), byKey); },
       {"POST /db/_all_docs?key=2"}},
      {"DeleteDocument without a revision",
       [&] { client.DeleteDocument("db", "m 1"); },
       {"HEAD /db/m%201", "DELETE /db/m%201?rev=1-a1"}},
      {"WatchChangesFeed",
       [&] { client.WatchChangesFeed("db", "0"); },
       {"GET /db/_changes?feed=longpoll&since=0"}},
      {"GetAllUsers",
       [&] { client.GetAllUsers(); },
       {"GET /_users/_all_docs?startkey=%22org.couchdb.user%22&include_docs=true"}},
      {"RefreshStaleView",
       [&] { client.RefreshStaleView("db", "job", "by_sheet"); },
       {"GET /db/_design/job/_view/by_sheet?stale=update_after&limit=1"}},
      {"GetView",
       [&] { client.GetView("db", "job", "by_sheet"); },
       {"GET /db/_design/job/_view/by_sheet"}},
  };
  // Position in the peer's request log, carried across steps so each step is checked only against
  // the requests it added.
  std::size_t seen = 0;
  for (const Step& step : steps) {
    step.run();
    auto requests = peer.Requests();
    std::vector<std::string> sent;
    for (; seen < requests.size(); ++seen)
      sent.push_back(requests[seen].method + " " + requests[seen].target);
    EXPECT_EQ(sent, step.sent) << step.call;
  }
}

TEST(CouchRequests, RootGetsAFinalSlashAndEmptyNewRootKeepsIt) {
  TScriptedHttpPeer peer([](const TPeerRequest&) { return Reply(200); });
  std::string root = peer.RootURL();
  TCouchDBIndy client(root.substr(0, root.size() - 1), Account(root));
  // A root given without a final slash gets one.
  EXPECT_EQ(client.RootURL(), root);
  client.SetNewCredentials("", "none", "none");
  EXPECT_EQ(client.RootURL(), root);
  // A new root also gets the final slash, and later requests go under its path.
  client.SetNewCredentials(root + "sub", "none", "");
  EXPECT_EQ(client.RootURL(), root + "sub/");
  client.GetDatabaseInfo("db");
  auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/sub/db");
  EXPECT_EQ(requests[0].headers.at("authorization"), "Basic b3N0cmVsOg==");  // ostrel, empty
}

TEST(CouchRequests, SavingDropsEmptyRevisionAndInlineAttachmentsEmptyBulkSendsNothing) {
  TScriptedHttpPeer peer(
      [](const TPeerRequest&) { return Reply(201, R"({"ok":true,"rev":"1-a"})"); });
  TCouchDBIndy client(peer.RootURL(), Account(peer.RootURL()));
  // The empty _rev and the attachment carrying inline data are removed from the body, and the
  // revision is taken from the answer.
  EXPECT_EQ(
      client.SaveDocumentRev(
          "db",
          ParseJson(R"({"_id":"x","_rev":"","_attachments":{"a.png":{"data":"AAAA"}},"v":1})")),
      "1-a");
  // A real revision and the stub attachment are kept; only the attachment with inline data is
  // removed.
  client.SaveDocument(
      "db",
      ParseJson(
          R"({"_id":"y","_rev":"2-b","_attachments":{"a.png":{"data":"AA"},"b.png":{"stub":true}}})"));
  // An empty bulk sends no request at all, hence two requests in total.
  client.SaveBulk("db", JsonValue::array());
  auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].body, R"({"_id":"x","v":1})");
  EXPECT_EQ(requests[1].body, R"({"_id":"y","_rev":"2-b","_attachments":{"b.png":{"stub":true}}})");
}

TEST(CouchRequests, HeadOutcomesAndRevisionFromTheETag) {
  TScriptedHttpPeer peer([](const TPeerRequest& r) {
    if (r.target.ends_with("/missing")) return Reply(404);
    TPeerReply reply = Reply(200, R"({"ok":true})");
    reply.headers.push_back({"ETag", "\"3-a1b2c3\""});
    return reply;
  });
  TCouchDBIndy client(peer.RootURL(), Account(peer.RootURL()));
  EXPECT_FALSE(client.IsDocumentAvailable("db", ""));
  EXPECT_TRUE(peer.Requests().empty());  // empty id: no request
  EXPECT_FALSE(client.IsDocumentAvailable("db", "missing"));
  // A missing document has the empty revision rather than raising an error.
  EXPECT_EQ(client.GetDocumentRevision("db", "missing"), "");
  EXPECT_TRUE(client.IsDocumentAvailable("db", "doc"));
  // The revision is the ETag with its quotes removed.
  EXPECT_EQ(client.GetDocumentRevision("db", "doc"), "3-a1b2c3");
  // Without a revision, the delete first reads it with a HEAD (request 4) and sends it with the
  // DELETE (request 5).
  EXPECT_TRUE(client.DeleteDocument("db", "doc"));
  auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 6u);
  EXPECT_EQ(requests[4].method, "HEAD");
  EXPECT_EQ(requests[5].method, "DELETE");
  EXPECT_EQ(requests[5].target, "/db/doc?rev=3-a1b2c3");
}

TEST(CouchRequests, ReplicateWithNoRetriesOnlyCancels) {
  TScriptedHttpPeer peer([](const TPeerRequest&) { return Reply(200, R"({"ok":true})"); });
  TCouchDBIndy client(peer.RootURL(), Account(peer.RootURL()));
  // With no retries, the call only sends one cancelling request for the replication and reports
  // false.
  EXPECT_FALSE(client.Replicate("a", "b", true, false, 0));
  auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "/_replicate");
  EXPECT_EQ(requests[0].body,
            R"({"source":"a","target":"b","continuous":true,"create_target":false,"cancel":true})");
}

TEST(CouchRequests, CancelReplicationsPutsThePasswordBackIntoMaskedUrls) {
  // The active-tasks list shows a replication whose source URL has the password masked.
  TScriptedHttpPeer peer([](const TPeerRequest& r) {
    if (r.target == "/_active_tasks")
      return Reply(200,
                   R"([{"type":"replication","source":"http://ostrel:*****@h/a","target":"b"}])");
    return Reply(200, R"({"ok":true})");
  });
  TCouchDBIndy client(peer.RootURL(), Account(peer.RootURL()));
  // The cancel request repeats the task with the account's password put back in place of the mask.
  // Its body keys come out in name order.
  client.CancelReplications();
  auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].body, R"({"cancel":true,"continuous":true,"create_target":true,)"
                              R"("source":"http://ostrel:secret-1@h/a","target":"b"})");
}

TEST(CouchRequests, UsersAreCompletedBeforeSaving) {
  TScriptedHttpPeer peer([](const TPeerRequest&) { return Reply(201, R"({"ok":true})"); });
  TCouchDBIndy client(peer.RootURL(), Account(peer.RootURL()));
  // CreateUser fills in roles, the _users id, the type and the default password, and PUTs to an id
  // encoded as a path segment (colon as %3A, space as %20).
  client.CreateUser(ParseJson(R"({"name":"press 1"})"));
  EXPECT_TRUE(client.AuthenticateUser("press 1", ""));
  auto requests = peer.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "PUT");
  EXPECT_EQ(requests[0].target, "/_users/org.couchdb.user%3Apress%201");
  EXPECT_EQ(requests[0].body,
            R"({"name":"press 1","roles":[],"_id":"org.couchdb.user:press 1","type":"user",)"
            R"("password":"new-user-default"})");
  // The empty password given to AuthenticateUser is sent as the default password.
  EXPECT_EQ(requests[1].body, R"({"name":"press 1","password":"new-user-default"})");
}

TEST(CouchStatics, EncodeURIComponentAndNumericRevision) {
  const std::pair<const char*, const char*> encodings[] = {
      {"a b", "a+b"},       {"a/b", "a%2Fb"}, {"\xc3\xa4", "%C3%A4"},
      {"~!*'()", "~!*'()"}, {"-._", "-._"},   {"a:b?c=d&e#f%", "a%3Ab%3Fc%3Dd%26e%23f%25"},
  };
  // Unreserved characters and ~!*'() stay as they are; a space becomes +, and other bytes become
  // percent escapes.
  for (const auto& [in, out] : encodings)
    EXPECT_EQ(TCouchDBIndy::EncodeURIComponent(in), out);
  // As a path segment a space becomes %20, and + and / are escaped.
  EXPECT_EQ(TCouchDBIndy::EncodePathSegment("a b+c/d"), "a%20b%2Bc%2Fd");
  // The number before the dash is returned; without a dash the whole text is the number; text that
  // is not a number, or empty text, gives 0.
  EXPECT_EQ(TCouchDBIndy::ReturnNumericRevision("3-a1b2"), 3);
  EXPECT_EQ(TCouchDBIndy::ReturnNumericRevision("12"), 12);
  EXPECT_EQ(TCouchDBIndy::ReturnNumericRevision("x-1"), 0);
  EXPECT_EQ(TCouchDBIndy::ReturnNumericRevision(""), 0);
}

// Apache CouchDB answers a GET of "db/_design%2Fname" with 301 to "db/_design/name", which the
// client does not follow: design and local documents are asked for by the documented path.
TEST(CouchDocumentPaths, DesignAndLocalDocumentsKeepTheirSlash) {
  TScriptedHttpPeer peer([](const TPeerRequest& r) {
    // Every target holding an encoded slash is answered with 301, which is never followed, so each
    // call passes only if its slash was kept.
    if (r.target.find("%2F") != std::string::npos) return Reply(301, "");
    return Reply(200, R"({"_id":"x","_rev":"1-a"})");
  });
  TCouchDBIndy client(peer.RootURL(), Account(peer.RootURL()));
  EXPECT_NO_THROW(client.GetDocument("db", "_design/job"));
  EXPECT_NO_THROW(client.GetDocument("db", "_local/qxcockpit-archive"));
  EXPECT_NO_THROW(client.DeleteDocument("db", "_design/job", "1-a"));
  EXPECT_TRUE(client.IsDocumentAvailable("db", "_design/job"));
  std::vector<std::string> targets;
  for (const TPeerRequest& r : peer.Requests())
    targets.push_back(r.method + " " + r.target);
  EXPECT_EQ(targets,
            (std::vector<std::string>{"GET /db/_design/job", "GET /db/_local/qxcockpit-archive",
                                      "DELETE /db/_design/job?rev=1-a", "HEAD /db/_design/job"}));
  // Any other slash, also one after the prefix, is a part of the id.
  EXPECT_EQ(EncodeDocumentId("_design/a/b c"), "_design/a%2Fb%20c");
  // The prefix counts only at the start of the id.
  EXPECT_EQ(EncodeDocumentId("x/_design/y"), "x%2F_design%2Fy");
  // "_designer" is not the "_design" prefix, so its slash is encoded.
  EXPECT_EQ(EncodeDocumentId("_designer/y"), "_designer%2Fy");
}

// The maintenance library's build of the same client.
TEST(CouchMaintenanceBuild, NoRepeatRawServerOffAndHeadNeverRaises) {
  std::atomic<int> calls{0};
  TScriptedHttpPeer peer([&](const TPeerRequest& r) {
    ++calls;
    if (r.target.starts_with("/err")) return Reply(500);
    if (r.target.starts_with("/html")) return Reply(200, "<html/>");
    return Reply(200, R"({"ok":true})");
  });
  TCouchDBIndy client(peer.RootURL(), Account(peer.RootURL()), TCouchBuild::Maintenance);
  ICouchDBMaint& maint = client;
  // This build does not repeat a 500: exactly one call reached the peer.
  EXPECT_THROW(maint.GetDocument("err", "d"), EHttpError);
  EXPECT_EQ(calls, 1);  // no repeat
  // Unreadable answers raise the parse error itself instead of the unknown-data error.
  EXPECT_THROW(maint.GetDocument("html", "d"), EJsonParseError);
  // An empty id makes the HEAD go to the database itself, and an answered HEAD reports true.
  EXPECT_TRUE(maint.IsDocumentAvailable("db", ""));  // HEAD on the database itself
  EXPECT_EQ(peer.Requests().back().target, "/db");
  EXPECT_TRUE(maint.SetRevsLimit("db", 10));
  // The revision limit is sent as a bare number in the body.
  EXPECT_EQ(peer.Requests().back().body, "10");
  EXPECT_TRUE(maint.Replicate("a", "b", false));
  auto requests = peer.Requests();
  // Without the extra arguments, replication creates the target and sends no cancel member.
  EXPECT_EQ(requests.back().body,
            R"({"source":"a","target":"b","continuous":false,"create_target":true})");

  std::string root = "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/";
  TCouchDBIndy offline(root, Account(root), TCouchBuild::Maintenance);
  // An unreachable server makes this build's HEAD answer false instead of raising.
  EXPECT_FALSE(offline.IsDocumentAvailable("db", "d"));
  std::string message = MessageOf<ECouchError_ServerOff>([&] { offline.GetDocument("db", "d"); });
  // This build's message follows the prefix with a period, not a colon.
  EXPECT_TRUE(message.starts_with("Database server is stopped. ")) << message;
}

}  // namespace
}  // namespace qx::test
