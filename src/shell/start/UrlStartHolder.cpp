/*
 * Keeps one shared start-URL object in a function-local static, built on first use; the setter
 * replaces it through the returned reference, and null drops it.
 */
#include "shell/start/UrlStartHolder.h"

#include "shell/start/UrlStartInfo.h"

namespace {
std::shared_ptr<UrlStartInfo>& held()
{
    static std::shared_ptr<UrlStartInfo> info;
    return info;
}
} // namespace

std::shared_ptr<UrlStartInfo> UrlStartHolder::urlStartInfo() { return held(); }

void UrlStartHolder::setUrlStartInfo(std::shared_ptr<UrlStartInfo> info) { held() = std::move(info); }

bool UrlStartHolder::hasUrlStartInfo() { return held() && held()->enabled(); }
