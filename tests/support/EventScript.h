#pragma once
// A parse-event stream written out by hand for tests of processors: events are appended in order
// with the calls below and sent to any processor, as often as wanted, exactly as written (the
// answers of BlockEnter change nothing). Every event's data view is made when the event is
// scripted, so all sends hand the same views.
//
//   EventScript script;
//   script.Header().Block("pObj", 7).Text("Name", "App").Group("Meth", 8).Int("flag", 1)
//         .EndGroup().EndBlock().Finish();
//   script.SendTo(builder);
//
// Tags are four-character texts; a text of another length raises KeltoException.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class FolderItem;
class KeltoDataRef;
class KeltoParseResults;
class KeltoProcessing;
class TextEncoding;
namespace KeltoHelper {
class ParseEnvironment;
}

class EventScript {
public:
    // The 20-byte project header that readers of text formats send: 'ZeRE', 1, 0, 0, 20.
    static std::string SimulatedHeader();
    // A 32-byte block header: 'Blok', tag, ID, then the given words at 12, 16, 20, 24 and 28.
    static std::string BlockHeader(std::string_view tag, int32_t id, uint32_t encryption = 0, uint32_t length = 0,
                                   uint32_t word24 = 0, uint32_t word28 = 0, uint32_t word12 = 0);

    EventScript& Header(std::string bytes = SimulatedHeader(), std::shared_ptr<FolderItem> file = nullptr,
                        int32_t format = 1);
    // BlockEnter with BlockHeader(tag, id) and no payload.
    EventScript& Block(std::string_view tag, int32_t id, uint32_t encryption = 0);
    // BlockEnter with the header bytes given (any length) and no payload.
    EventScript& BlockWithHeader(std::string_view tag, int32_t id, std::string header);
    // BlockLeave with the tag and ID of the innermost open block.
    EventScript& EndBlock(std::string name = "", std::shared_ptr<FolderItem> file = nullptr);
    EventScript& Group(std::string_view tag, int32_t id);
    // GroupLeave with the tag and ID of the innermost open group.
    EventScript& EndGroup();
    // GroupLeave with any tag and ID, for streams that break the nesting.
    EventScript& EndGroupAs(std::string_view tag, int32_t id);
    EventScript& Text(std::string_view tag, std::string_view bytes, const TextEncoding* encoding = nullptr);
    EventScript& Int(std::string_view tag, int32_t value);
    EventScript& Item(int32_t itemType, std::string_view tag, std::string_view bytes,
                      const TextEncoding* encoding = nullptr);
    EventScript& Finish();

    // Sends the events in order. `results` and `environment` go to ProcessHeader; a new empty
    // results object when none is given.
    void SendTo(KeltoProcessing& processor, std::shared_ptr<KeltoParseResults> results = nullptr,
                std::shared_ptr<const KeltoHelper::ParseEnvironment> environment = nullptr) const;

    // The view handed with the last scripted event that had one.
    const std::shared_ptr<KeltoDataRef>& LastData() const { return mLastData; }

private:
    struct Context {
        KeltoProcessing& processor;
        const std::shared_ptr<KeltoParseResults>& results;
        const std::shared_ptr<const KeltoHelper::ParseEnvironment>& environment;
    };
    struct Open {
        uint32_t tag;
        int32_t id;
    };
    EventScript& add(std::function<void(const Context&)> event);

    std::vector<std::function<void(const Context&)>> mEvents;
    std::vector<Open> mOpenBlocks;
    std::vector<Open> mOpenGroups;
    std::shared_ptr<KeltoDataRef> mLastData;
};
