/*
 * Holds the service list and walks it in creation order at start and end.
 */
#include "game/framework/service.h"

#include <vector>

namespace
{

std::vector<Service*>& ServiceList()
{
    // Built on first use, so a service constructed before main still finds it.
    static std::vector<Service*> list;
    return list;
}

} // namespace

Service::Service()
{
    ServiceList().push_back(this);
}

void InitAllServices()
{
    for (Service* s : ServiceList())
        s->Init();
}

void ShutdownAllServices()
{
    std::vector<Service*>& list = ServiceList();
    for (Service* s : list)
        s->Shutdown();
    for (Service* s : list)
        delete s;
    list.clear();
}
