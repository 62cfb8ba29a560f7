#include "engine/ICommandChannel.h"

namespace {

ICommandChannel::Factory& defaultFactoryStorage()
{
    static ICommandChannel::Factory factory;
    return factory;
}

} // namespace

void ICommandChannel::setDefaultFactory(Factory factory)
{
    defaultFactoryStorage() = std::move(factory);
}

ICommandChannel::Factory ICommandChannel::defaultFactory()
{
    return defaultFactoryStorage();
}
