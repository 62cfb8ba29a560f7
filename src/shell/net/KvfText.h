#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

// Plain scanners for the shapes of KVF text that several readers share. None of them
// recurses or backtracks; every one is linear in the text.
class KvfText
{
public:
    KvfText() = delete;

    // True when pos starts a line: the start of the text or just behind CR, LF, U+2028
    // or U+2029.
    static bool isLineStart(const QString& text, qsizetype pos);

    // The blocks "<name>" ... "</name>" in text order, each from its opening tag to the
    // first closing tag of the same name after it, both tags included; tags in any
    // letter case. With openAtLineStart an opening tag counts only where a line starts.
    // An opening tag without a closing tag gives no block.
    static QStringList blocks(const QString& text, const QString& name, bool openAtLineStart = false);
    // The same blocks as (position, length) pairs.
    static QList<QPair<qsizetype, qsizetype>> blockSpans(const QString& text, const QString& name,
                                                         bool openAtLineStart = false);

    // The quoted value of a key line "#key : "value"" (the key in any case, at a line
    // start): everything from the first to the last double quote on that line. The last
    // such line wins, or the first with firstWins; "" when none holds a value.
    static QString quotedValue(const QString& text, const QString& key, bool firstWins = false);
};
