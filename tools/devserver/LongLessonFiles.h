#pragma once

// The 120-minute recorded lesson of LongLesson.h as files of a served tree, written at run
// time (devserver --long-lesson DIR): its lecture log, start-time files and board library
// under contents/long120/, and its setup configurations "od120" (video by RTMP, stream
// "mp4:od120") and "od121" (the same by HLS, "od120.m3u8"). The video is made from the log
// by tools/devserver/recorded-video (NAME od120). A lesson of other minutes M goes under
// contents/longM/ with "odM" and "odM+1" (devserver --long-lesson-minutes M), with
// strokes strokes (--long-lesson-strokes N; negative: as many a minute as the two hours).

#include <QString>

namespace longlesson {

// Writes the files below root; false with *error when one cannot be written.
bool writeFiles(const QString& root, QString* error, int minutes = 120, int strokes = -1);

} // namespace longlesson
