#pragma once

// How the client asks the user for another name when the server refuses one.
class RegistrationPrompt {
public:
    virtual ~RegistrationPrompt() = default;

    // Runs on the incoming thread: tells the user why (waiting until the
    // message is dismissed), then opens the registration form.
    virtual void AskForRegistration(const char* reason) = 0;
};
