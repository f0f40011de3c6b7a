/*
 * Holds an effect tree leaf's name, its list position written as a decimal path, and its kind.
 * Paths are compared without regard to case, and Index reads the path back as a position.
 */
#include "app/effect/EffectPrj.h"

#include <QString>

#include <charconv>

namespace vy {

EffectPrj::EffectPrj(std::string name, std::string path, int32_t kind)
    : m_name(std::move(name))
    , m_path(std::move(path))
    , m_kind(kind)
{
}

bool EffectPrj::IsSamePath(const TrData& other) const
{
    return QString::fromStdString(m_path).compare(QString::fromStdString(other.GetPath()), Qt::CaseInsensitive) == 0;
}

std::unique_ptr<TrData> EffectPrj::Clone() const
{
    return std::make_unique<EffectPrj>(*this);
}

int32_t EffectPrj::Index() const
{
    int32_t value = -1;
    const char* end = m_path.data() + m_path.size();
    const auto [ptr, error] = std::from_chars(m_path.data(), end, value);
    // The whole path must parse as a non-negative number: "12" gives 12, while "12a", "-3" or an
    // empty path give -1.
    return error == std::errc() && ptr == end && value >= 0 ? value : -1;
}

} // namespace vy
