/*
 * Catches only exceptions derived from std::exception and passes each one's message to
 * reportFailure.
 */
#include "app/GuardedConnect.h"

#include "app/Prompts.h"
#include "common/Failure.h"

void runGuarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &e) {
        reportFailure(failureMessage(e));
    }
}
