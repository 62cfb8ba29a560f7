#pragma once

#include <QString>

// Version comparison for notification ranges. Not Semantic Versioning's precedence: a
// build part ("-" and digits) ranks above the same version without one, tags compare as
// whole texts, and a text that does not parse compares equal to every version.
class SemVer
{
public:
    SemVer() = delete;

    // 1, 0 or -1.
    static int compare(const QString& a, const QString& b);
    static bool eq(const QString& a, const QString& b);
    static bool gt(const QString& a, const QString& b);
    static bool gte(const QString& a, const QString& b);
    static bool lt(const QString& a, const QString& b);
    static bool lte(const QString& a, const QString& b);

    // Whether the text has the accepted form.
    static bool parses(const QString& text);
};
