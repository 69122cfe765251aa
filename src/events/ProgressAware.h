#pragma once
// The progress sink of a parse. Readers call it synchronously from inside the parse, only when
// the parse results have a sink.

#include <cstdint>
#include <string>

class ProgressAware {
public:
    virtual ~ProgressAware() = default;

    // current: the position reached, total: the size of the whole. The binary reader passes the
    // byte offset and the file size; the text and vault readers pass (0, 0) at their start and
    // (-1, 0) at their end, so a sink must accept a total of 0 and a current of -1.
    // notMainFile: the file is not a main project file (an external item's file, say); the
    // progress bar is left alone for such calls. message: the external item's name, empty for
    // the main file.
    // Answers True to go on, False to stop: the reader then raises KeltoException
    // "Process stopped by user". A sink asked to stop answers False on every later call.
    virtual bool ProgressUpdate(int64_t current, int64_t total, bool notMainFile, const std::string& message) = 0;
};
