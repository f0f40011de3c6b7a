// The definition documents (parameters, groups, effects, effect files, rules)
// on any text: every loader reads the input as its document.
#include "model/Definitions.h"
#include "model/EffectRecord.h"
#include "model/RuleSet.h"

#include "base/ResourceProvider.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Serves the fuzz input as every "DATA" document.
class CInputDocuments : public vy::IResourceProvider {
public:
    explicit CInputDocuments(std::string_view text)
        : m_text(text)
    {
    }
    bool Find(std::string_view type, std::string_view, std::string& content) const override
    {
        if (type != "DATA")
            return false;
        content.assign(m_text);
        return true;
    }

private:
    std::string_view m_text;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const CInputDocuments documents(text);
    vy::LoadReport report;
    vy::CDefinitions definitions;
    vy::EffectRecord current;
    definitions.LoadAll(documents, "effect", current, &report);
    for (size_t group = 0; group < definitions.GroupDefs().size(); ++group)
        (void)definitions.GroupParamNumbers(group);

    vy::RuleSet rules;
    rules.LoadText(text, &report);
    rules.ApplyModelOverride("PX40");
    return 0;
}
