#pragma once

#include "app/effect/TreeData.h"

#include <cstdint>

namespace vy {

// An effect in the effect tree: its name, its path (the effect's position in
// its list, as a decimal number) and its effect kind.
class EffectPrj : public TrData {
public:
    EffectPrj(std::string name, std::string path, int32_t kind);

    std::string GetName() const override { return m_name; }
    void SetName(const std::string& name) override { m_name = name; }
    std::string GetPath() const override { return m_path; }
    void SetPath(const std::string& path) override { m_path = path; }
    bool IsSamePath(const TrData& other) const override;
    std::unique_ptr<TrData> Clone() const override;

    int32_t Kind() const { return m_kind; }
    // The path read as a position; -1 when it is none.
    int32_t Index() const;

private:
    std::string m_name;
    std::string m_path;
    int32_t m_kind;
};

} // namespace vy
