/*
 * Records each question before looking for its answer, so that one beyond the script still shows
 * up in Requests().
 */
#include "support/ScriptedPrompt.h"

#include <gtest/gtest.h>

PromptAnswer ScriptedPrompt::Ask(const PromptRequest& request) {
    mRequests.push_back(request);
    if (mAnswers.empty()) {
        ADD_FAILURE() << "unexpected prompt: " << request.message;
        return PromptAnswer::Cancel;
    }
    const PromptAnswer answer = mAnswers.front();
    mAnswers.pop_front();
    return answer;
}
