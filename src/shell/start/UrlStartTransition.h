#pragma once

#include <QString>

#include <memory>

class UrlStartInfo;

// The screen transition used while a start URL is acted on: a slide of no duration, so
// screens change without animation. The navigation maps it onto its own transitions.
struct UrlStartTransition {
    QString kind = QStringLiteral("slide");
    int durationMs = 0;

    // None (the default transition applies) without a start URL or when it no longer
    // waits; otherwise the one zero-duration slide, the same object on every call.
    static const UrlStartTransition* urlStartTransition(const std::shared_ptr<UrlStartInfo>& info);
};
