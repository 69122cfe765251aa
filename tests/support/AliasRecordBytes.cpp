/*
 * Builds an alias record in memory: a zero-filled fixed part of 150 bytes, patched at set offsets,
 * then one tagged entry for each optional field that is present, then an end entry. Numbers go in
 * high byte first. The size field is set last, because the length is known only once the end entry
 * is in place.
 */
#include "support/AliasRecordBytes.h"

namespace testsupport {

namespace {

void put16(std::string& r, size_t at, uint16_t v) {
    r[at] = static_cast<char>(v >> 8);
    r[at + 1] = static_cast<char>(v & 0xFF);
}

// The length of r, and with it every later offset, stays the same only while the text fits: a
// volume name at 10 has room for 31 bytes before the field at 42.
void pascal(std::string& r, size_t at, const std::string& s) {
    r[at] = static_cast<char>(s.size());
    r.replace(at + 1, s.size(), s);
}

void entry(std::string& r, int16_t tag, const std::string& data) {
    const size_t at = r.size();
    r.append(4, '\0');
    put16(r, at, static_cast<uint16_t>(tag));
    put16(r, at + 2, static_cast<uint16_t>(data.size()));
    r += data;
    // The stored length leaves out this pad byte: 3 bytes of data store 3 but take 4 + 3 + 1 = 8.
    if (data.size() % 2) r.push_back('\0');
}

std::string counted(const std::string& units) {
    std::string data(2, '\0');
    put16(data, 0, static_cast<uint16_t>(units.size() / 2));
    return data + units;
}

}  // namespace

std::string AliasRecordBytes(const AliasSpec& spec) {
    std::string r(150, '\0');
    put16(r, 6, spec.version);
    put16(r, 8, spec.kind);
    pascal(r, 10, spec.volumeName);
    put16(r, 42, 0x482B);
    pascal(r, 50, spec.fileName);
    put16(r, 130, static_cast<uint16_t>(spec.levelsFrom));
    put16(r, 132, static_cast<uint16_t>(spec.levelsTo));
    if (spec.parentName) entry(r, 0, *spec.parentName);
    if (spec.directoryIDs) entry(r, 1, *spec.directoryIDs);
    if (spec.colonPath) entry(r, 2, *spec.colonPath);
    if (spec.unicodeFileName) entry(r, 14, counted(*spec.unicodeFileName));
    if (spec.unicodeVolumeName) entry(r, 15, counted(*spec.unicodeVolumeName));
    if (spec.posixPath) entry(r, 18, *spec.posixPath);
    if (spec.mountPoint) entry(r, 19, *spec.mountPoint);
    entry(r, -1, "");
    put16(r, 4, static_cast<uint16_t>(r.size()));
    return r;
}

std::string Utf16Units(const std::string& ascii) {
    std::string units;
    for (char c : ascii) {
        units.push_back('\0');
        units.push_back(c);
    }
    return units;
}

}  // namespace testsupport
