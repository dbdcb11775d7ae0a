// NavActorProxy: the object behind a Python NavActor, a read-only handle on one extra agent.
#pragma once

#include "math/vector3.h"

#include <memory>

class NavAgent;

class NavActorProxy {
public:
    /// A handle that refers to no agent (what calling NavActor() directly gives).
    NavActorProxy() = default;
    /// A handle sharing the agent with its mesh and with every other handle on it.
    explicit NavActorProxy(std::shared_ptr<NavAgent> agent) : agent(std::move(agent)) {}

    /// The agent's position; throws std::runtime_error when the handle refers to no agent.
    vector3 getPos() const;

private:
    std::shared_ptr<NavAgent> agent;
};
