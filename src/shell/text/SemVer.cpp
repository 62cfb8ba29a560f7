#include "shell/text/SemVer.h"

#include <optional>

namespace {

struct Version {
    QString major, minor, patch;  // digits, leading zeros stripped
    std::optional<QString> build; // digits of the build part
    std::optional<QString> tag;
};

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isSpace(QChar c) { return c.isSpace(); }

QString digitsAt(const QString& s, qsizetype& i)
{
    const qsizetype start = i;
    while (i < s.size() && isDigit(s.at(i)))
        ++i;
    return s.mid(start, i - start);
}

QString stripZeros(const QString& digits)
{
    qsizetype k = 0;
    while (k + 1 < digits.size() && digits.at(k) == u'0')
        ++k;
    return digits.mid(k);
}

// Numbers of any length compare by value.
int compareDigits(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return a.size() > b.size() ? 1 : -1;
    const int c = a.compare(b);
    return c > 0 ? 1 : (c < 0 ? -1 : 0);
}

// The optional tag and trailing white space from i to the end.
bool tail(const QString& s, qsizetype i, std::optional<QString>& tag)
{
    tag.reset();
    if (i < s.size() && (isLetter(s.at(i)) || s.at(i) == u'-' || s.at(i) == u'+')) {
        const qsizetype start = i++;
        while (i < s.size()) {
            const QChar c = s.at(i);
            if (!(isLetter(c) || isDigit(c) || c == u'-' || c == u'.' || c == u':'))
                break;
            ++i;
        }
        tag = s.mid(start, i - start);
    }
    while (i < s.size() && isSpace(s.at(i)))
        ++i;
    return i == s.size();
}

std::optional<Version> parse(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && isSpace(s.at(i)))
        ++i;
    while (i < s.size() && (s.at(i) == u'v' || s.at(i) == u'='))
        ++i;
    while (i < s.size() && isSpace(s.at(i)))
        ++i;
    Version v;
    QString* parts[] = {&v.major, &v.minor, &v.patch};
    for (int p = 0; p < 3; ++p) {
        if (p > 0) {
            if (i >= s.size() || s.at(i) != u'.')
                return std::nullopt;
            ++i;
        }
        const QString d = digitsAt(s, i);
        if (d.isEmpty())
            return std::nullopt;
        *parts[p] = stripZeros(d);
    }
    // Build part: "-" digits, optionally one more "-". When taking it (or its final "-")
    // leaves a rest that cannot end the text, the "-" belongs to the tag instead.
    if (i + 1 < s.size() && s.at(i) == u'-' && isDigit(s.at(i + 1))) {
        qsizetype j = i + 1;
        const QString build = stripZeros(digitsAt(s, j));
        if (j < s.size() && s.at(j) == u'-' && tail(s, j + 1, v.tag)) {
            v.build = build;
            return v;
        }
        if (tail(s, j, v.tag)) {
            v.build = build;
            return v;
        }
    }
    if (tail(s, i, v.tag))
        return v;
    return std::nullopt;
}

} // namespace

bool SemVer::parses(const QString& text) { return parse(text).has_value(); }

int SemVer::compare(const QString& a, const QString& b)
{
    const auto va = parse(a);
    const auto vb = parse(b);
    if (!va || !vb)
        return 0;
    for (auto field : {&Version::major, &Version::minor, &Version::patch}) {
        if (const int c = compareDigits((*va).*field, (*vb).*field))
            return c;
    }
    if (va->build != vb->build) {
        if (!va->build)
            return -1;
        if (!vb->build)
            return 1;
        return compareDigits(*va->build, *vb->build);
    }
    if (va->tag == vb->tag)
        return 0;
    if (!va->tag)
        return 1;
    if (!vb->tag)
        return -1;
    return *va->tag > *vb->tag ? 1 : -1;
}

bool SemVer::eq(const QString& a, const QString& b) { return compare(a, b) == 0; }
bool SemVer::gt(const QString& a, const QString& b) { return compare(a, b) == 1; }
bool SemVer::lt(const QString& a, const QString& b) { return gt(b, a); }
bool SemVer::gte(const QString& a, const QString& b) { return !lt(a, b); }
bool SemVer::lte(const QString& a, const QString& b) { return !gt(a, b); }
