#include "FixedNetworkInfo.h"

#include "models/Errors.h"

QCoro::Task<QStringList> FixedNetworkInfo::activeConnectionTypes()
{
    ++calls;
    if (failure)
        throw NetworkError(*failure);
    // A copy: GCC 12 moves a member named in co_return.
    const QStringList reported = types;
    co_return reported;
}
