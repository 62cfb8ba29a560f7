#pragma once

#include <QString>

#include <memory>

// The HTTP side of the sample service: a tree of files, form posts accepted on any other
// path, replies scripted by tests and a record of every request, all on loopback.
//
// A path ending in "/" serves that folder's "index.kvf".
// Texts (.kvf, .txt) are kept as UTF-8 and served as Shift-JIS with CR line ends, with
// "{{HTTP_BASE}}" replaced by "http://127.0.0.1:<port>/", "{{RTMP_BASE}}" by
// "rtmp://127.0.0.1:<command channel port>/" and "{{MEDIA_BASE}}" by the video server's
// "rtmp://127.0.0.1:<media port>/"; other files go out as they are.
// Every reply carries a Date header unless a script says otherwise.
//
// Control API (not recorded):
//   POST /__control/script    JSON object or array of objects:
//     path (required, without query), method ("" = any), status (200), body (text),
//     bodyEncoding ("shift-jis" default, "utf-8", "base64"), contentType, headers {},
//     delayMs (before the reply), date (literal Date header), dateOffsetMs (Date = now +
//     offset), noDate, truncateAfterBytes (send that much of the body, then close),
//     closeMidBody (the same at half the body), pauseAfterBytes + pauseMs (stall mid-body),
//     times (answer that many requests, 0 = until reset), serve (after delayMs the request
//     is served as if unscripted: a hung server that comes back; the other fields then
//     do nothing). The newest script for a path wins.
//   GET  /__control/requests  JSON array of {method, path (decoded), target (the request
//     target as it came on the wire), query, queryFields, headers, body, form, files,
//     receivedMs}, oldest first
//   POST /__control/reset     forgets scripts and recorded requests
class HttpService
{
public:
    struct Options {
        int port = 0; // 0 picks a free port
        QString root; // served file tree; empty serves no files
        QString extraRoot; // a second tree, whose files go before root's (empty: none)
        int rtmpPort = -1; // the media server's port that texts name; -1: the usual 1935
        int mediaPort = -1; // the video server's (nginx-rtmp) port that texts name; -1: 1935
        int mediaHttpPort = -1; // the video server's HTTP port (HLS) that texts name; -1: 80
    };

    explicit HttpService(Options options);
    ~HttpService();

    // Binds to 127.0.0.1 and starts serving in a thread of its own; false when the port
    // cannot be bound.
    bool start();
    void stop();
    int port() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};
