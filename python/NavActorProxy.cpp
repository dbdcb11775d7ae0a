// NavActorProxy: reading an extra agent through its handle.
#include "python/NavActorProxy.h"

#include "agent/NavAgent.h"

#include <stdexcept>

vector3 NavActorProxy::getPos() const {
    if (!agent) throw std::runtime_error("this NavActor refers to no agent");
    return agent->position();
}
