#pragma once
// The modal question that a failed assertion or an unhandled error puts to the user. The library
// only describes the dialog; the application answers it with a real window, tests with a scripted
// fake, and a program without a user interface with HeadlessPrompt.

#include <string>

struct PromptButton {
    std::string caption;  // "&" marks the access key of the letter after it
    bool visible = false;
    bool cancelKey = false;  // chosen by the Escape key
};

struct PromptRequest {
    std::string message;
    std::string explanation;
    PromptButton action;     // the default button
    PromptButton cancel;
    PromptButton alternate;
};

// Which button the user pressed. Closing the dialog in any other way counts as Cancel.
enum class PromptAnswer { Action, Cancel, Alternate };

class AssertionPrompt {
public:
    virtual ~AssertionPrompt() = default;
    // Shows the request modally and answers which button was pressed.
    virtual PromptAnswer Ask(const PromptRequest& request) = 0;
};

// For programs without a user interface: nobody can be asked, so it always answers the default
// (action) button: "&Fail" for a failed assertion, which turns the broken invariant into an
// exception for the caller, and "&Quit" for an unhandled error.
class HeadlessPrompt : public AssertionPrompt {
public:
    PromptAnswer Ask(const PromptRequest& request) override;
};
