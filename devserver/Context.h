#pragma once

// What the route files share: the store, the accounts, the photos and the job queue.

#include <QString>

namespace plocktorn::devserver {

class Auth;
class DevServer;
class ImageFactory;
class JobSimulator;
class Router;
class Store;

struct Context {
    Store &store;
    Auth &auth;
    ImageFactory &images;
    JobSimulator &jobs;
    DevServer &server;
};

void registerFindRoutes(Router &router, Context &context);
void registerSalesRoutes(Router &router, Context &context);
void registerMarketplaceRoutes(Router &router, Context &context);
void registerAdminRoutes(Router &router, Context &context);
void registerSystemRoutes(Router &router, Context &context);
void registerUpdateRoutes(Router &router);

} // namespace plocktorn::devserver
