// Services: the game's long-lived singletons. Every service enters one global
// list when it is constructed, so the game's main function can initialise all
// of them once they exist and shut them down and delete them at the end,
// always in creation order.
#pragma once

class Service
{
public:
    // Appends the service to the list.
    Service();
    // Does not leave the list: services are deleted only by ShutdownAllServices.
    virtual ~Service() = default;
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Called once after all services exist.
    virtual void Init() {}
    // Called once before any service is deleted.
    virtual void Shutdown() {}
};

// Init on every service in list order.
void InitAllServices();
// Shutdown on every service in list order, then deletes every one in list
// order, then empties the list.
void ShutdownAllServices();
