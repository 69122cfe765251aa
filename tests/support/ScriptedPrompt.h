#pragma once
// A prompt that answers from a script and records what it was asked, for tests of code that
// asserts or handles unhandled errors. Install it with Exceptions::SetPrompt.

#include <deque>
#include <vector>

#include "foundation/AssertionPrompt.h"

class ScriptedPrompt : public AssertionPrompt {
public:
    ScriptedPrompt() = default;
    explicit ScriptedPrompt(std::vector<PromptAnswer> answers) : mAnswers(answers.begin(), answers.end()) {}

    // Queues the answer to one more question.
    void Answer(PromptAnswer answer) { mAnswers.push_back(answer); }

    // Answers the next scripted answer; a question beyond the script fails the test and is
    // answered Cancel.
    PromptAnswer Ask(const PromptRequest& request) override;

    const std::vector<PromptRequest>& Requests() const { return mRequests; }

private:
    std::deque<PromptAnswer> mAnswers;
    std::vector<PromptRequest> mRequests;
};
