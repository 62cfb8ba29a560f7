#pragma once

#include <memory>

class UrlStartInfo;

// The start URL of the launch, held for the whole run (the login road sets and drops it;
// the menu screen clears its `enabled` flag once it has acted on it).
class UrlStartHolder
{
public:
    UrlStartHolder() = delete;

    static std::shared_ptr<UrlStartInfo> urlStartInfo();
    static void setUrlStartInfo(std::shared_ptr<UrlStartInfo> info);
    // True when a start URL is held and still waits to be carried out.
    static bool hasUrlStartInfo();
};
