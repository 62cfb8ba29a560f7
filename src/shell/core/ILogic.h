#pragma once

// Marks the classes that talk to the server side (service list, login, downloads, menus,
// lesson). It carries no operation; nothing tests for it.
class ILogic
{
public:
    virtual ~ILogic();

protected:
    ILogic() = default;
    ILogic(const ILogic&) = default;
    ILogic& operator=(const ILogic&) = default;
};
