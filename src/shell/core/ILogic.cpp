#include "shell/core/ILogic.h"

// Out of line so that the vtable has one home.
ILogic::~ILogic() = default;
