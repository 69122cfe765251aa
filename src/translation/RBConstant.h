#pragma once
// The records the constant collector makes of a project's constants: plain copies of what the
// export needs, independent of the item tree they were read from. Texts are UTF-8.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One value of a constant for one language and one platform; never changes once made.
class RBConstInstance {
public:
    // platform: the project platform code (0: any platform); language: the language number
    // (0: no language).
    RBConstInstance(int32_t platform, int32_t language, std::string value)
        : mPlat(platform), mLang(language), mValue(std::move(value)) {}
    virtual ~RBConstInstance() = default;

    virtual int32_t LangCode() const { return mLang; }
    virtual int32_t PlatformCode() const { return mPlat; }
    virtual const std::string& Value() const { return mValue; }

private:
    int32_t mPlat;
    int32_t mLang;
    std::string mValue;
};

struct RBConstant {
    // The bit of a constant's 'flag' that makes it dynamic: only dynamic constants are exported.
    static constexpr int32_t DynamicFlag = 0x40;

    std::string Name;                  // the constant's 'name', trimmed
    bool IsDynamic = false;            // its 'flag' has DynamicFlag
    std::vector<RBConstInstance> Values;  // one per 'CIns' child, in their order
    std::string DefaultValue;          // its own 'defn'
    std::string Path;                  // the 'Name' of the item holding it, trimmed
    int32_t Type = 0;                  // its declared 'type'; the export does not use it
};
