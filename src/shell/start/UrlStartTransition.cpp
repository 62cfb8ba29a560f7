#include "shell/start/UrlStartTransition.h"

#include "shell/start/UrlStartInfo.h"

const UrlStartTransition* UrlStartTransition::urlStartTransition(const std::shared_ptr<UrlStartInfo>& info)
{
    if (!info || !info->enabled())
        return nullptr;
    static const UrlStartTransition slide;
    return &slide;
}
