/*
 * Answers Action for each request without reading its texts or buttons.
 */
#include "foundation/AssertionPrompt.h"

PromptAnswer HeadlessPrompt::Ask(const PromptRequest&) { return PromptAnswer::Action; }
