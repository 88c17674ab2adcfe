#include "app/GuardedConnect.h"

#include "app/Prompts.h"
#include "store/Failure.h"

void runGuarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &e) {
        reportFailure(failureMessage(e));
    }
}
