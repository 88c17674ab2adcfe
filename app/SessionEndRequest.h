#pragma once

// The desktop's request to end the session (log-off, shutdown), as the
// session guard needs it: the session manager's interface, kept apart so
// that the guard's answer can be driven without a desktop.
class SessionEndRequest {
public:
    virtual ~SessionEndRequest() = default;

    // True when the program may ask the user now.
    virtual bool allowsInteraction() = 0;
    // The user has answered and the session may end.
    virtual void release() = 0;
    // The user refused: the session is not to end.
    virtual void cancel() = 0;
};
