/*
 * Runs a handler and turns any std::exception it throws into the central failure report.
 */
#include "widgets/GuardedConnect.h"

#include "common/Failure.h"
#include "widgets/Prompts.h"

void runGuarded(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const std::exception &e) {
        reportFailure(failureMessage(e));
    }
}
