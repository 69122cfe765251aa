#pragma once
// Puts a ScriptedPrompt in place for assertions during a test and restores the headless prompt,
// the default quit hook and a fresh assertion state afterwards. Tests queue the answers on
// prompt and read the questions asked from prompt->Requests().

#include <memory>
#include <string>
#include <vector>

#include "foundation/Exceptions.h"
#include "support/ScriptedPrompt.h"

class AssertionPromptScope {
public:
    AssertionPromptScope() {
        Exceptions::ResetState();
        Exceptions::SetPrompt(prompt);
    }
    ~AssertionPromptScope() {
        Exceptions::SetPrompt(nullptr);
        Exceptions::SetQuitHook({});
        Exceptions::ResetState();
    }
    AssertionPromptScope(const AssertionPromptScope&) = delete;
    AssertionPromptScope& operator=(const AssertionPromptScope&) = delete;

    // The messages of the assertions asked so far, in order.
    std::vector<std::string> Messages() const {
        std::vector<std::string> messages;
        for (const auto& request : prompt->Requests()) {
            messages.push_back(request.message);
        }
        return messages;
    }

    std::shared_ptr<ScriptedPrompt> prompt = std::make_shared<ScriptedPrompt>();
};
