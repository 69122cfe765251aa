#pragma once
// How much one file, and one load, may hold before the library refuses it: the same rule for
// every form of project file (binary, XML, text, each file of a vault) and for translation files,
// so that no input can cost memory or time out of proportion to what a real project needs.
// Readers refuse a larger file before they read it, with a message that names the limit (the
// exception or error message names the file); writers refuse to write a file that their own
// reader would refuse, with the same message, before the file replaces anything.
//
// The limits are settings of the process, with these defaults:
// - projectFileBytes, 2 GiB: the length of one project file; also what one load may parse in all
//   (the main file and every external item's file, counted each time it is named).
// - projectFileLines, 128 Mi: the lines of one text project or vault file (a line costs memory
//   of its own beyond its bytes; real files average far more than 16 bytes a line).
// - translationFileBytes, 256 MiB: the length of one translation file.

#include <cstdint>
#include <string>

struct KeltoReadLimits {
    uint64_t projectFileBytes = uint64_t{2} << 30;
    uint64_t projectFileLines = uint64_t{128} << 20;
    uint64_t translationFileBytes = uint64_t{256} << 20;

    // The limits in force; the defaults until Set is called.
    static const KeltoReadLimits& Current();
    static void Set(const KeltoReadLimits& limits);

    // The refusals' messages, one wording for readers and writers:
    // "file too large (<length> bytes; the limit is 2 GiB)",
    // "too many lines (<count>; the limit is 134217728)",
    // "project too large (its files and external items come to more than the limit of 2 GiB)".
    static std::string FileTooLarge(uint64_t length, uint64_t limit);
    static std::string TooManyLines(uint64_t count, uint64_t limit);
    static std::string LoadTooLarge(uint64_t limit);
    // A byte count as "2 GiB", "256 MiB", "64 KiB" when it is a whole number of them, else "<n> bytes".
    static std::string Size(uint64_t bytes);
};
