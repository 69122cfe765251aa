#pragma once
// The Qt face of the system's modal questions (a failed assertion, an unhandled error): a message
// box with the request's message, its explanation and up to three buttons. The application
// object installs it with Exceptions::SetPrompt.

#include "foundation/AssertionPrompt.h"

class MessageBoxPrompt : public AssertionPrompt {
public:
    // Shows the request in a modal message box and answers the button pressed. The action button
    // is always shown and is the default; the cancel and alternate buttons when visible. Escape
    // chooses the button that has the cancel key; with none it does nothing, unless the action
    // button is the only one (Qt lets a box's only button take Escape). Closing the box in any
    // other way, where the platform allows it, answers Cancel.
    PromptAnswer Ask(const PromptRequest& request) override;
};
