#pragma once

// The lesson side of the sample service on a loopback port of its own ("LESSON_PORT=<n>"):
// the lecturer's upload address and the upload receiver of image participations. The
// sample lessons themselves (setup configurations, board pictures, lecture log, start-time
// files, the usage-log receiver "usagelog/access.txt") are files of the served tree.
//
//   POST /uploadCast          form `sorvantiid` -> Shift-JIS text
//                             <uri>"http://127.0.0.1:<port>/upload/receive"</uri>
//                             <connectKey>"ck-<sorvantiid>-<n>"</connectKey>
//                             (400 without a lesson id). Any path ending in "/uploadCast".
//   POST /upload/receive      multipart: form field `connectkey` (a key handed out) and the
//                             archive in the file field "mplqfiles"; 200 "OK", 400 when a
//                             part is missing, 403 for an unknown key.
//   GET  /__control/uploads   JSON array, oldest first, of {connectkey, sorvantiid,
//                             filename, size, archiveBase64, entries: [{name, method, crc32,
//                             compressedSize, size, hostSystem, mode}]} (entries from the
//                             archive's central directory, in its order; [] when the archive
//                             cannot be read)
//   POST /__control/uploads/reset  forgets keys and uploads

#include <QByteArray>
#include <QJsonArray>

#include <memory>

class SampleLessons
{
public:
    SampleLessons();
    ~SampleLessons();

    // Binds 127.0.0.1 on a free port and serves in a thread of its own.
    bool start();
    int port() const;

    // The entries of a ZIP archive's central directory; empty when it cannot be read.
    static QJsonArray zipEntries(const QByteArray& archive);

private:
    struct State;
    std::unique_ptr<State> m_state;
};
